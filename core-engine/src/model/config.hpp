/*
 * Gathers the settings of one run into a value that owns its score weights and its lists of
 * offcuts and extra sheets. Field tables tie each member to its JSON key and mark those that have
 * a default, so the initialisers of those members are part of the input format. The enum settings
 * get their spellings from the EnumNames specialisations at the end, which have to stay in step
 * with the enumerators.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/field_table.hpp"
#include "model/stock.hpp"

namespace korva {

enum class CuttingMode : std::uint8_t { GUILLOTINE, FREE_CUT };
// The values run 0, 1, 2 in the same order as the strings in EnumNames below. Put a new enumerator
// at the same position in both arrays there and raise their sizes.
enum class StockUsageOrder : std::uint8_t {
    FULL_THEN_OFFCUTS_THEN_CUT,
    OFFCUTS_FIRST,
    PLATES_FIRST_TAIL_OFFCUTS
};
enum class CourseAlignmentMode : std::uint8_t { NONE, FROM_BOTTOM, FROM_TOP };

// The weights of a plan's score; a lower score is better.
struct ScoreWeights {
    double sheet_count = 0.0;
    double waste_ratio = 0.0;
    double unique_panel_count = 0.0;
    double unique_template_count = 0.0;
    double usable_offcut_area = 0.0;
    // This weight and the next are the two tagged as defaulted in the table, with 0.0 as their
    // initial value; the other five carry no such tag.
    double cut_count = 0.0;
    double uncut_sheet_bonus = 0.0;

    // Exact comparison of doubles: a weight that is NaN makes the record unequal even to itself.
    friend bool operator==(const ScoreWeights&, const ScoreWeights&) = default;

    static constexpr std::string_view json_name = "ScoreWeights";
    static constexpr auto json_fields() {
        using S = ScoreWeights;
        return std::tuple{
            json::field("sheet_count", &S::sheet_count),
            json::field("waste_ratio", &S::waste_ratio),
            json::field("unique_panel_count", &S::unique_panel_count),
            json::field("unique_template_count", &S::unique_template_count),
            json::field("usable_offcut_area", &S::usable_offcut_area),
            json::field("cut_count", &S::cut_count, json::defaulted),
            json::field("uncut_sheet_bonus", &S::uncut_sheet_bonus, json::defaulted),
        };
    }
    KORVA_JSON_RECORD(ScoreWeights)
};

// Every setting of one run besides the main plate and the areas.
struct OptimizationConfig {
    CuttingMode cutting_mode = CuttingMode::GUILLOTINE;
    std::uint64_t max_time_ms = 0;
    // none is distinct from a seed of 0, so test for presence rather than for a non-zero value.
    std::optional<std::uint64_t> seed;
    ScoreWeights weights;
    std::vector<OffcutSheet> available_offcuts;
    std::vector<StockSheet> extra_sheets;
    // The only plain bool here, and it starts as true: changing this initialiser changes the
    // meaning of a configuration that leaves it unset.
    bool apply_edge_trim = true;
    // none is a setting of its own, distinct from false.
    std::optional<bool> allow_notched_panels;
    StockUsageOrder stock_usage_order = StockUsageOrder::FULL_THEN_OFFCUTS_THEN_CUT;
    CourseAlignmentMode course_alignment = CourseAlignmentMode::NONE;

    friend bool operator==(const OptimizationConfig&, const OptimizationConfig&) = default;

    static constexpr std::string_view json_name = "OptimizationConfig";
    // Both seed and allow_notched_panels are std::optional, but their tags differ: seed has
    // json::optional, like joist_spacing of TargetArea, and allow_notched_panels has
    // json::defaulted. Keep the tag when moving an entry.
    static constexpr auto json_fields() {
        using S = OptimizationConfig;
        return std::tuple{
            json::field("cutting_mode", &S::cutting_mode),
            json::field("max_time_ms", &S::max_time_ms),
            json::field("seed", &S::seed, json::optional),
            json::field("weights", &S::weights),
            json::field("available_offcuts", &S::available_offcuts, json::defaulted),
            json::field("extra_sheets", &S::extra_sheets, json::defaulted),
            json::field("apply_edge_trim", &S::apply_edge_trim, json::defaulted),
            json::field("allow_notched_panels", &S::allow_notched_panels, json::defaulted),
            json::field("stock_usage_order", &S::stock_usage_order, json::defaulted),
            json::field("course_alignment", &S::course_alignment, json::defaulted),
        };
    }
    KORVA_JSON_RECORD(OptimizationConfig)
    KORVA_JSON_ARGUMENT(OptimizationConfig)
};

}  // namespace korva

// A specialisation has to be declared before anything instantiates EnumNames for its enum, so code
// placed above this point must not use one.
template <>
struct korva::json::EnumNames<korva::CuttingMode> {
    static constexpr std::array<std::string_view, 2> names{"GUILLOTINE", "FREE_CUT"};
    static constexpr std::array<std::string_view, 2> texts{"Guillotine", "FreeCut"};
};
template <>
struct korva::json::EnumNames<korva::StockUsageOrder> {
    // The array size is fixed by hand: a surplus string fails to compile, but a missing one
    // silently leaves an empty view at the end.
    static constexpr std::array<std::string_view, 3> names{
        "FULL_THEN_OFFCUTS_THEN_CUT", "OFFCUTS_FIRST", "PLATES_FIRST_TAIL_OFFCUTS"};
    static constexpr std::array<std::string_view, 3> texts{
        "FullThenOffcutsThenCut", "OffcutsFirst", "PlatesFirstTailOffcuts"};
};
template <>
struct korva::json::EnumNames<korva::CourseAlignmentMode> {
    // Both arrays follow the enumerator order: FROM_TOP has value 2 and stands at index 2, as
    // "FROM_TOP" here and as "FromTop" in texts.
    static constexpr std::array<std::string_view, 3> names{"NONE", "FROM_BOTTOM", "FROM_TOP"};
    static constexpr std::array<std::string_view, 3> texts{"None", "FromBottom", "FromTop"};
};
