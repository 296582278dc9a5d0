/*
 * Builds and reads the gene lists of the cascade, where a gene is the number of an option within
 * its area's list. The option lists are first filtered to the kinds the cascade can lay out, and
 * genes count within those filtered lists. Other functions then make genes from a bit mask, at
 * random or from two parents, and collect_child_genes turns genes back into options. The gene
 * functions check their whole range before picking anything, so a bad range gives an error and no
 * partial list.
 */
#include "solver/ga_cascade/gene_lists.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "json/result.hpp"

namespace korva::ga_cascade {

namespace {

constexpr std::string_view kEmptyRange = "cannot sample empty range";

// A reversed range counts as empty; a plain subtraction would wrap to a huge size and be passed to
// reserve.
std::size_t range_size(IndexRange range) {
    return range.end > range.begin ? range.end - range.begin : 0;
}

// Every area of the range exists and has an option to pick.
Result<void> check_option_lists(IndexRange range, const OptionLists& options) {
    for (std::size_t i = range.begin; i < range.end; ++i) {
        if (i >= options.size()) {
            return std::unexpected(
                fmt::format("area index {} out of range for {} areas", i, options.size()));
        }
        if (options[i].empty()) return std::unexpected(std::string(kEmptyRange));
    }
    return {};
}

// Names the first missing gene in its error: range 2 to 5 over 3 genes reports index 3. An empty
// or reversed range passes.
Result<void> check_genes(IndexRange range, const GeneList& genes) {
    if (range.end > range.begin && range.end > genes.size()) {
        return std::unexpected(fmt::format("gene index {} out of range for {} genes",
                                           std::max(range.begin, genes.size()), genes.size()));
    }
    return {};
}

// A tree option is accepted as it is; a layout only without notched pieces and without course
// alignment.
bool usable_by_cascade(const panelizer::AreaOption& option) {
    if (option.as_tree() != nullptr) return true;
    const auto* layout = option.as_layout();
    return layout != nullptr && layout->notched_pieces.empty() && !layout->course_aligned;
}

}  // namespace

// Leaves out offcuts whose width, height or quantity is not positive and keeps the order of the
// rest.
std::vector<OffcutPoolEntry> offcut_pool(const std::vector<OffcutSheet>& offcuts) {
    std::vector<OffcutPoolEntry> out;
    for (const OffcutSheet& o : offcuts) {
        if (o.width > 0 && o.height > 0 && o.quantity > 0) {
            out.push_back(OffcutPoolEntry{o, o.quantity});
        }
    }
    return out;
}

// An area with no usable option still gets its empty list, so that positions stay equal to area
// indices. The caller has to check for empty lists.
OptionLists collect_index_list(const OptionLists& options) {
    OptionLists out;
    out.reserve(options.size());
    for (const auto& area_options : options) {
        std::vector<panelizer::AreaOption> usable;
        for (const auto& option : area_options) {
            if (usable_by_cascade(option)) usable.push_back(option);
        }
        out.push_back(std::move(usable));
    }
    return out;
}

// Bit i of the mask picks option 1 or 0 for area i, and areas from k on get 0. Mask 5 with k = 3
// gives 1, 0, 1; an area with a single option gets 0 whatever its bit, through the modulo.
Result<GeneList> collect_selected_indices(IndexRange range, std::uint64_t mask,
                                                              std::size_t k,
                                                              const OptionLists& options) {
    if (auto ok = check_option_lists(range, options); !ok) return std::unexpected(ok.error());
    GeneList genes;
    genes.reserve(range_size(range));
    for (std::size_t i = range.begin; i < range.end; ++i) {
        const std::uint64_t b = (i < k && ((mask >> (i % 64)) & 1) != 0) ? 1 : 0;
        genes.push_back(b % options[i].size());
    }
    return genes;
}

Result<GeneList> collect_initial_population(IndexRange range,
                                                                const OptionLists& options,
                                                                solver::Xoshiro256pp& rng) {
    if (auto ok = check_option_lists(range, options); !ok) return std::unexpected(ok.error());
    GeneList genes;
    genes.reserve(range_size(range));
    for (std::size_t i = range.begin; i < range.end; ++i) {
        // Never empty: every list was checked above.
        genes.push_back(rng.index_below(options[i].size()).value_or(0));
    }
    return genes;
}

// Tosses one coin per area, so each gene comes unchanged from one parent at the same index. Both
// parents must cover the range.
Result<GeneList> collect_offspring(IndexRange range, const GeneList& first,
                                                       const GeneList& second,
                                                       solver::Xoshiro256pp& rng) {
    if (auto ok = check_genes(range, first); !ok) return std::unexpected(ok.error());
    if (auto ok = check_genes(range, second); !ok) return std::unexpected(ok.error());
    GeneList genes;
    genes.reserve(range_size(range));
    for (std::size_t i = range.begin; i < range.end; ++i) {
        genes.push_back(rng.coin() ? second[i] : first[i]);
    }
    return genes;
}

Result<std::vector<panelizer::AreaOption>> collect_child_genes(
    IndexRange range, const GeneList& genes, const OptionLists& options) {
    if (auto ok = check_option_lists(range, options); !ok) return std::unexpected(ok.error());
    if (auto ok = check_genes(range, genes); !ok) return std::unexpected(ok.error());
    std::vector<panelizer::AreaOption> out;
    out.reserve(range_size(range));
    for (std::size_t i = range.begin; i < range.end; ++i) {
        const auto& area_options = options[i];
        // Cannot wrap below zero, since empty lists were refused above. A gene past the end takes
        // the last option: gene 7 with three options gives number 2.
        const std::uint64_t last = area_options.size() - 1;
        out.push_back(area_options[std::min(genes[i], last)]);
    }
    return out;
}

}  // namespace korva::ga_cascade
