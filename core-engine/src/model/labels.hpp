/*
 * Holds the data behind a label export: one record per cut part, a smaller record with just the
 * area's share of it, and the options that choose format, order, units and language. Each JSON
 * record lists its keys next to member pointers in a constexpr tuple, and the define macros in
 * labels.cpp complete that support. The enums take their spellings from the EnumNames
 * specialisations at the end, whose arrays run parallel to the enumerators, so an enum and its two
 * arrays must change together.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/field_table.hpp"
#include "model/area.hpp"
#include "model/directions.hpp"
#include "model/units.hpp"

namespace korva {

// The values run from 0 without gaps, so each one is also its position in the EnumNames arrays:
// ISO_A4_AVERY_L7160 is 3 and has the fourth entry.
enum class LabelFormatPreset : std::uint8_t {
    THERMAL100X50,
    THERMAL100X70,
    US_LETTER_AVERY5160,
    ISO_A4_AVERY_L7160
};
enum class LabelSortOrder : std::uint8_t { CUTTING_ORDER, ASSEMBLY_ORDER };
enum class LabelUnitSystem : std::uint8_t { MM, MM_AND_INCH, INCH_FRACTIONAL };
enum class LabelLanguage : std::uint8_t { EN, TR, DE, FR, RU, AR };

// The label of one cut part.
struct PartLabel {
    // Last tie-break of labels::by_area_code, compared byte by byte, so "S10" comes before "S2".
    std::string serial_code;
    std::string mount_code;
    // First sort key of labels::by_area_code, which reads the number after a leading 'A': "A2"
    // comes before "A10", and a code without such a number follows both.
    std::string area_code;
    std::string area_id;
    std::string area_name;
    Mm area_copy = 0;
    Mm area_total_copies = 0;
    // Within one area copy, labels sort by area_y before area_x, that is row by row.
    Mm area_x = 0;
    Mm area_y = 0;
    std::string template_id;
    Count sheet_copy = 0;
    Count sheet_repeat_count = 0;
    Mm cut_order = 0;
    bool is_offcut = false;
    Mm sheet_width = 0;
    Mm sheet_height = 0;
    std::string panel_id;
    Mm width = 0;
    Mm height = 0;
    bool rotated = false;
    GrainDirection grain_direction = GrainDirection::NONE;
    // Compared separately from `cutouts`: a label with a rectangle here is not equal to one that
    // has the same rectangle in the list.
    std::optional<VoidRect> cutout;
    std::vector<VoidRect> cutouts;

    // Memberwise, so a new member joins the comparison by itself, but it reaches the JSON only
    // once json_fields names it too.
    friend bool operator==(const PartLabel&, const PartLabel&) = default;

    static constexpr std::string_view json_name = "PartLabel";
    static constexpr auto json_fields() {
        using S = PartLabel;
        // Only the two cut-out fields may be missing on input, and they are left out of the output
        // when there is nothing in them.
        return std::tuple{
            json::field("serial_code", &S::serial_code),
            json::field("mount_code", &S::mount_code),
            json::field("area_code", &S::area_code),
            json::field("area_id", &S::area_id),
            json::field("area_name", &S::area_name),
            json::field("area_copy", &S::area_copy),
            json::field("area_total_copies", &S::area_total_copies),
            json::field("area_x", &S::area_x),
            json::field("area_y", &S::area_y),
            json::field("template_id", &S::template_id),
            json::field("sheet_copy", &S::sheet_copy),
            json::field("sheet_repeat_count", &S::sheet_repeat_count),
            json::field("cut_order", &S::cut_order),
            json::field("is_offcut", &S::is_offcut),
            json::field("sheet_width", &S::sheet_width),
            json::field("sheet_height", &S::sheet_height),
            json::field("panel_id", &S::panel_id),
            json::field("width", &S::width),
            json::field("height", &S::height),
            json::field("rotated", &S::rotated),
            json::field("grain_direction", &S::grain_direction),
            json::field("cutout", &S::cutout, json::defaulted, json::omit_when_none),
            json::field("cutouts", &S::cutouts, json::defaulted, json::omit_when_empty),
        };
    }
    KORVA_JSON_RECORD(PartLabel)
};

// The area half of a label, queued per panel id while the label builder matches positions to
// cut pieces.
struct AreaLabelSlot {
    // The members here repeat names and types of PartLabel, so a change to one of them has to be
    // made in both structs.
    std::string serial_code;
    std::string mount_code;
    std::string area_code;
    std::string area_id;
    std::string area_name;
    std::vector<VoidRect> cutouts;
    std::optional<VoidRect> cutout;
    Mm area_copy = 0;
    Mm area_total_copies = 0;
    Mm area_x = 0;
    Mm area_y = 0;

    friend bool operator==(const AreaLabelSlot&, const AreaLabelSlot&) = default;
};

// How a label export lays out and words its labels; `{}` is a valid options object.
struct LabelExportOptions {
    // These initialisers are what `{}` yields: 100x50 thermal labels in cutting order,
    // millimetres, English, with a barcode and an empty title.
    LabelFormatPreset preset = LabelFormatPreset::THERMAL100X50;
    LabelSortOrder sort_order = LabelSortOrder::CUTTING_ORDER;
    LabelUnitSystem unit_system = LabelUnitSystem::MM;
    LabelLanguage language = LabelLanguage::EN;
    bool include_barcode = true;
    std::string project_title;

    friend bool operator==(const LabelExportOptions&, const LabelExportOptions&) = default;

    static constexpr std::string_view json_name = "LabelExportOptions";
    static constexpr auto json_fields() {
        using S = LabelExportOptions;
        // `{}` stays valid because each field is defaulted; a new field without that flag would
        // reject callers that leave it out.
        return std::tuple{
            json::field("preset", &S::preset, json::defaulted),
            json::field("sort_order", &S::sort_order, json::defaulted),
            json::field("unit_system", &S::unit_system, json::defaulted),
            json::field("language", &S::language, json::defaulted),
            json::field("include_barcode", &S::include_barcode, json::defaulted),
            json::field("project_title", &S::project_title, json::defaulted),
        };
    }
    KORVA_JSON_RECORD(LabelExportOptions)
    KORVA_JSON_ARGUMENT(LabelExportOptions)
};

}  // namespace korva

template <>
struct korva::json::EnumNames<korva::LabelFormatPreset> {
    // Entry i belongs to the enumerator with value i. A larger array size without a matching entry
    // still compiles and leaves an empty name at the end.
    static constexpr std::array<std::string_view, 4> names{
        "THERMAL100X50", "THERMAL100X70", "US_LETTER_AVERY5160", "ISO_A4_AVERY_L7160"};
    static constexpr std::array<std::string_view, 4> texts{
        "Thermal100x50", "Thermal100x70", "UsLetterAvery5160", "IsoA4AveryL7160"};
};
template <>
struct korva::json::EnumNames<korva::LabelSortOrder> {
    static constexpr std::array<std::string_view, 2> names{"CUTTING_ORDER", "ASSEMBLY_ORDER"};
    static constexpr std::array<std::string_view, 2> texts{"CuttingOrder", "AssemblyOrder"};
};
template <>
struct korva::json::EnumNames<korva::LabelUnitSystem> {
    static constexpr std::array<std::string_view, 3> names{"MM", "MM_AND_INCH", "INCH_FRACTIONAL"};
    static constexpr std::array<std::string_view, 3> texts{"Mm", "MmAndInch", "InchFractional"};
};
template <>
struct korva::json::EnumNames<korva::LabelLanguage> {
    // A language inserted in the middle of the enum shifts all later values, so both arrays need
    // the new entry at the same place: RU is 4 and must find "RU" and "Ru" there.
    static constexpr std::array<std::string_view, 6> names{"EN", "TR", "DE", "FR", "RU", "AR"};
    static constexpr std::array<std::string_view, 6> texts{"En", "Tr", "De", "Fr", "Ru", "Ar"};
};
