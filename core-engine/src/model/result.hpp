/*
 * Holds the plan an optimisation request ends with and the progress payload sent while it runs,
 * both as plain values with JSON field tables. Each struct pairs its members with JSON keys in
 * json_fields(), and the macros at its end declare the conversion code that the matching source
 * file defines. Neither struct computes or checks anything, so keeping the totals consistent with
 * the lists is up to whoever fills them.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "json/field_table.hpp"
#include "model/assembly.hpp"
#include "model/labels.hpp"
#include "model/layout.hpp"
#include "model/stock.hpp"

namespace korva {

// The engine's answer to one optimisation request.
struct OptimizationResult {
    Count total_sheets = 0;
    double total_waste_percent = 0.0;
    std::vector<PanelSpec> panels;
    std::vector<CuttingTemplate> templates;
    std::vector<AssemblyMap> assembly_maps;
    Count used_offcuts_count = 0;
    std::vector<OffcutSheet> generated_offcuts;
    double total_cost = 0.0;
    std::vector<SheetUsageSummary> sheet_usage;
    Mm uncut_full_sheets = 0;
    Mm total_cuts = 0;
    double total_cut_length_m = 0.0;
    double true_scrap_percent = 0.0;
    double cutting_waste_percent = 0.0;
    // Held in 64 bits because square millimetres outgrow 32 bits at about 4,295 square metres.
    Mm2 cutting_waste_area_mm2 = 0;
    Mm total_installed_panels = 0;
    std::vector<PartLabel> part_labels;
    // Only on a plan whose first plan came after the whole budget: the budget was too small.
    std::optional<std::string> budget_note;

    // Compares every member in turn, the doubles exactly: two plans that differ only by rounding
    // in a percentage or a cost are unequal, and a NaN makes a result unequal even to itself.
    friend bool operator==(const OptimizationResult&, const OptimizationResult&) = default;

    static constexpr std::string_view json_name = "OptimizationResult";
    static constexpr auto json_fields() {
        using S = OptimizationResult;
        // Pairs each JSON key with a member pointer. A new member takes part in equality at once,
        // but reaches this table only through an entry of its own. Only part_labels and
        // budget_note carry an omit tag.
        return std::tuple{
            json::field("total_sheets", &S::total_sheets),
            json::field("total_waste_percent", &S::total_waste_percent),
            json::field("panels", &S::panels),
            json::field("templates", &S::templates),
            json::field("assembly_maps", &S::assembly_maps),
            json::field("used_offcuts_count", &S::used_offcuts_count, json::defaulted),
            json::field("generated_offcuts", &S::generated_offcuts, json::defaulted),
            json::field("total_cost", &S::total_cost, json::defaulted),
            json::field("sheet_usage", &S::sheet_usage, json::defaulted),
            json::field("uncut_full_sheets", &S::uncut_full_sheets, json::defaulted),
            json::field("total_cuts", &S::total_cuts, json::defaulted),
            json::field("total_cut_length_m", &S::total_cut_length_m, json::defaulted),
            json::field("true_scrap_percent", &S::true_scrap_percent, json::defaulted),
            json::field("cutting_waste_percent", &S::cutting_waste_percent, json::defaulted),
            json::field("cutting_waste_area_mm2", &S::cutting_waste_area_mm2, json::defaulted),
            json::field("total_installed_panels", &S::total_installed_panels, json::defaulted),
            json::field("part_labels", &S::part_labels, json::defaulted, json::omit_when_empty),
            json::field("budget_note", &S::budget_note, json::defaulted, json::omit_when_none),
        };
    }
    KORVA_JSON_RECORD(OptimizationResult)
    KORVA_JSON_ARGUMENT(OptimizationResult)
};

// The payload of "optimization-progress"; every key is always written but the budget note.
struct OptimizationProgress {
    std::string phase;
    Count completed_units = 0;
    Count total_units = 0;
    // Starts as none, which keeps "no plan yet" distinct from a real figure of zero; the same
    // holds for the two optionals below.
    std::optional<Count> best_sheets;
    std::optional<double> best_waste_percent;
    std::optional<std::uint64_t> unique_templates;
    // From the first plan on, when it came after the whole budget (as the plan's own note).
    std::optional<std::string> budget_note;

    friend bool operator==(const OptimizationProgress&, const OptimizationProgress&) = default;

    static constexpr std::string_view json_name = "OptimizationProgress";
    static constexpr auto json_fields() {
        using S = OptimizationProgress;
        // The three best-so-far entries use json::optional instead of an omit tag, so their keys
        // are written even while the values are none; budget_note alone disappears.
        return std::tuple{
            json::field("phase", &S::phase),
            json::field("completed_units", &S::completed_units),
            json::field("total_units", &S::total_units),
            json::field("best_sheets", &S::best_sheets, json::optional),
            json::field("best_waste_percent", &S::best_waste_percent, json::optional),
            json::field("unique_templates", &S::unique_templates, json::optional),
            json::field("budget_note", &S::budget_note, json::defaulted, json::omit_when_none),
        };
    }
    KORVA_JSON_RECORD(OptimizationProgress)
};

}  // namespace korva
