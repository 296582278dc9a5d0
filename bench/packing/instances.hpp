#pragma once

// The two-dimensional bin packing instances of the benchmark: classes of 50 instances, each a
// bin size and a list of items, in abstract units.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "json/result.hpp"

namespace korva::bench {

struct Item {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct Instance {
    unsigned problem_class = 0;
    unsigned relative_number = 0;
    // The instance's number over all classes; names it in the results ("Class_01.2bp#7").
    unsigned absolute_number = 0;
    std::uint32_t bin_width = 0;
    std::uint32_t bin_height = 0;
    std::vector<Item> items;
};

// Guards against a damaged file: more items than this in one instance is refused.
inline constexpr std::uint32_t kMaxItemsPerInstance = 100000;
// Sides above this are refused, so that sides scaled to millimetres and summed areas stay in
// range.
inline constexpr std::uint32_t kMaxSide = 1000000;

// Parses one class file: per instance a header of four lines (class; number of items; relative
// and absolute number; bin height and width) and one "height width" line per item. Text after
// the numbers of a line is ignored; blank lines separate instances. `file_name` names the file
// in error texts.
Result<std::vector<Instance>> parse_instances(std::string_view text,
                                                                  std::string_view file_name);

// Reads and parses Class_NN.2bp from `folder`.
Result<std::vector<Instance>> read_class_file(
    const std::filesystem::path& folder, unsigned problem_class);

// "Class_NN.2bp".
std::string class_file_name(unsigned problem_class);

// Ceiling of the total item area over the bin area: no layout can use fewer bins.
std::uint64_t area_bound(const Instance& instance);

}  // namespace korva::bench
