/*
 * Turns the text of a class file into Instance records and gives the area bound that packing
 * results are compared with. The whole file is read into memory, a line cursor hands on its lines
 * that are not blank, and the numbers at the start of each line fill the header fields or an item.
 * The first line that does not fit ends the parse with an error naming the file and line, and the
 * instances read before it are dropped. Side limits are enforced while parsing, so later code can
 * scale sides and sum areas without overflow.
 */
#include "instances.hpp"

#include <charconv>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "json/result.hpp"

namespace korva::bench {

namespace {

// The unsigned numbers at the start of a line, up to `wanted` of them; stops at the first
// token that is not a number (the trailing description of a header line).
std::vector<std::uint64_t> leading_numbers(std::string_view line, std::size_t wanted) {
    std::vector<std::uint64_t> out;
    std::size_t pos = 0;
    while (out.size() < wanted) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
        if (pos >= line.size()) break;
        std::uint64_t v = 0;
        const auto [end, ec] = std::from_chars(line.data() + pos, line.data() + line.size(), v);
        // A number must end at a space, a tab or the end of the line, so "12abc" is refused
        // instead of being read as 12. A value too large for 64 bits stops the scan in the same
        // way.
        if (ec != std::errc{} || (end != line.data() + line.size() && *end != ' ' && *end != '\t')) {
            break;
        }
        out.push_back(v);
        pos = static_cast<std::size_t>(end - line.data());
    }
    return out;
}

// A cursor over text it does not own. `number` counts blank lines too, so it matches the line
// number an editor shows.
struct LineReader {
    std::string_view text;
    std::size_t pos = 0;
    std::size_t number = 0;

    // The next line that is not blank, without its line ending; false at the end.
    bool next(std::string_view& line) {
        while (pos < text.size()) {
            std::size_t end = text.find('\n', pos);
            if (end == std::string_view::npos) end = text.size();
            line = text.substr(pos, end - pos);
            // On a last line without a newline this lands one past the size, which still ends the
            // loop.
            pos = end + 1;
            ++number;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (line.find_first_not_of(" \t") != std::string_view::npos) return true;
        }
        return false;
    }
};

}  // namespace

// The text may end only before a new instance; an end inside a header or item list is an error.
// Empty text gives an empty list.
Result<std::vector<Instance>> parse_instances(std::string_view text,
                                                                  std::string_view file_name) {
    std::vector<Instance> instances;
    LineReader reader{text};
    std::string_view line;
    auto fail = [&](std::string_view what) {
        return std::unexpected(fmt::format("{} line {}: {}", file_name, reader.number, what));
    };
    auto numbers = [&](std::size_t wanted, std::vector<std::uint64_t>& out) {
        out = leading_numbers(line, wanted);
        return out.size() == wanted;
    };
    auto side_ok = [](std::uint64_t v) { return v > 0 && v <= kMaxSide; };

    std::vector<std::uint64_t> v;
    while (reader.next(line)) {
        Instance inst;
        if (!numbers(1, v)) return fail("expected the problem class");
        inst.problem_class = static_cast<unsigned>(v[0]);
        if (!reader.next(line) || !numbers(1, v)) return fail("expected the number of items");
        // Checked before the reserve below, so a damaged count cannot ask for a huge allocation.
        if (v[0] > kMaxItemsPerInstance) return fail("too many items");
        const std::size_t n = v[0];
        if (!reader.next(line) || !numbers(2, v)) return fail("expected the instance numbers");
        inst.relative_number = static_cast<unsigned>(v[0]);
        inst.absolute_number = static_cast<unsigned>(v[1]);
        if (!reader.next(line) || !numbers(2, v)) return fail("expected the bin height and width");
        if (!side_ok(v[0]) || !side_ok(v[1])) return fail("bin sides must be between 1 and 1000000");
        inst.bin_height = static_cast<std::uint32_t>(v[0]);
        inst.bin_width = static_cast<std::uint32_t>(v[1]);
        inst.items.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            if (!reader.next(line) || !numbers(2, v)) return fail("expected an item's height and width");
            if (!side_ok(v[0]) || !side_ok(v[1])) return fail("item sides must be between 1 and 1000000");
            // The file gives height first, Item takes width first: the line "20 30" becomes width
            // 30, height 20.
            inst.items.push_back(
                Item{static_cast<std::uint32_t>(v[1]), static_cast<std::uint32_t>(v[0])});
        }
        instances.push_back(std::move(inst));
    }
    return instances;
}

std::string class_file_name(unsigned problem_class) {
    return fmt::format("Class_{:02}.2bp", problem_class);
}

Result<std::vector<Instance>> read_class_file(
    const std::filesystem::path& folder, unsigned problem_class) {
    const std::string name = class_file_name(problem_class);
    std::ifstream in(folder / name, std::ios::binary);
    if (!in) return std::unexpected(fmt::format("cannot read {}", (folder / name).string()));
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // The temporary string lives until the parse returns, and an Instance keeps no view into it.
    return parse_instances(buffer.str(), name);
}

std::uint64_t area_bound(const Instance& instance) {
    std::uint64_t items = 0;
    for (const Item& it : instance.items) {
        // Widened before multiplying: two sides of 1000000 give 10^12, too much for 32 bits.
        items += static_cast<std::uint64_t>(it.width) * it.height;
    }
    const std::uint64_t bin = static_cast<std::uint64_t>(instance.bin_width) * instance.bin_height;
    // Adding bin - 1 rounds up: items of area 250 in bins of 100 give 349 / 100 = 3. A default
    // Instance has no bin area and gets 0.
    return bin == 0 ? 0 : (items + bin - 1) / bin;
}

}  // namespace korva::bench
