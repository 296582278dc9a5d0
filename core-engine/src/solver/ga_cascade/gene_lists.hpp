#pragma once

// The genetic cascade's list steps. A member of the population is a gene list: for every target
// area, in area order, the index of the option it uses. Index ranges run from `begin` up to, not
// including, `end`; the option lists are indexed by area.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "json/result.hpp"
#include "model/stock.hpp"
#include "model/units.hpp"
#include "panelizer/area_option.hpp"
#include "solver/random.hpp"

namespace korva::ga_cascade {

using GeneList = std::vector<std::uint64_t>;
using OptionLists = std::vector<std::vector<panelizer::AreaOption>>;

struct IndexRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// An offcut a child may still cut from, with how many are left.
struct OffcutPoolEntry {
    OffcutSheet offcut;
    Count remaining = 0;

    friend bool operator==(const OffcutPoolEntry&, const OffcutPoolEntry&) = default;
};

// The offcuts with a non-zero size and quantity, each with all of its quantity left.
std::vector<OffcutPoolEntry> offcut_pool(const std::vector<OffcutSheet>& offcuts);

// Per area, the options the cascade can use: the tree options and the fixed layouts without
// explicit pieces and not course-aligned, in order.
OptionLists collect_index_list(const OptionLists& options);

// Gene i is b mod n_i, with b = 1 when i < k and bit (i mod 64) of the mask is set, else 0.
Result<GeneList> collect_selected_indices(IndexRange range, std::uint64_t mask,
                                                              std::size_t k,
                                                              const OptionLists& options);

// One uniform index below n_i per area, drawn in area order. Nothing is drawn when the range
// holds an area without options.
Result<GeneList> collect_initial_population(IndexRange range,
                                                                const OptionLists& options,
                                                                solver::Xoshiro256pp& rng);

// Uniform crossover: per gene one coin, true takes the second parent's gene.
Result<GeneList> collect_offspring(IndexRange range, const GeneList& first,
                                                       const GeneList& second,
                                                       solver::Xoshiro256pp& rng);

// The option each gene picks, a gene past the end of its list taking the last option.
Result<std::vector<panelizer::AreaOption>> collect_child_genes(
    IndexRange range, const GeneList& genes, const OptionLists& options);

}  // namespace korva::ga_cascade
