// Support-aligned panelizing: run lengths, span splitters, candidate lengths, course grids, lay
// orientations, course-aligned layouts, the division of a solid area and the coupling step.

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/result.hpp"
#include "model/area.hpp"
#include "model/config.hpp"
#include "model/stock.hpp"
#include "panelizer/area_option.hpp"
#include "panelizer/coupling.hpp"
#include "panelizer/course_aligned.hpp"
#include "panelizer/course_grids.hpp"
#include "panelizer/run_lengths.hpp"
#include "panelizer/solid_division.hpp"
#include "panelizer/span_split.hpp"
#include "registry.hpp"

using namespace korva;

namespace {

// Common ending for the calls whose engine function can fail. The engine's error is an object, so
// its message text is taken for the failure; a success goes through probe::write, which therefore
// has to accept T. Functions that return an optional do not come through here: their callers write
// "null" themselves.
template <class T>
Result<std::string> engine_output(const EngineResult<T>& result) {
    if (!result) return json::failure(result.error().message());
    return probe::write(*result);
}

// Each span is turned into a two-item row first, so that the generic writer can handle the list.
// The spans 0 to 1200 and 1200 to 2000 become the rows {0, 1200} and {1200, 2000}, in the same
// order.
std::string spans_text(const panelizer::PieceSpans& spans) {
    std::vector<std::vector<Mm>> pairs;
    pairs.reserve(spans.size());
    for (const auto& [a, b] : spans) pairs.push_back({a, b});
    return probe::write(pairs);
}

// `segments` as [start, end, across_start, across_end] and `full` as [start, end].
Result<std::vector<panelizer::CourseSegment>> segments_input(const json::Value& in) {
    auto rows = probe::input<std::vector<std::vector<Mm>>>(in, "segments");
    if (!rows) return json::failure(rows.error());
    std::vector<panelizer::CourseSegment> out;
    for (const auto& r : *rows) {
        // The length is checked before the row is indexed. One row of the wrong length refuses the
        // whole input, while an empty list passes and gives no segments.
        if (r.size() != 4) {
            return json::failure(
                "input `segments`: expected [start, end, across_start, across_end]");
        }
        // The last two numbers form the nested across interval: the row [0, 2400, 0, 600] runs
        // from 0 to 2400 and lies across 0 to 600.
        out.push_back({r[0], r[1], {r[2], r[3]}});
    }
    return out;
}

// Reads the whole interval that the segments are split within. Exactly two numbers are accepted,
// and they are passed on in the order given, without sorting.
Result<panelizer::Interval> full_input(const json::Value& in) {
    auto full = probe::input<std::vector<Mm>>(in, "full");
    if (!full) return json::failure(full.error());
    if (full->size() != 2) return json::failure("input `full`: expected [start, end]");
    return panelizer::Interval{(*full)[0], (*full)[1]};
}

// Shared body of split_span_by_segments and split_span_from_end, so both take the same inputs.
// with_from_end picks the function to call, whereas the from_end input is a field of the course
// and is handed to whichever function was picked. Inputs are read one at a time, and the first
// that cannot be read ends the call with its own error.
Result<std::string> split_segments(const json::Value& in, bool with_from_end) {
    auto segments = segments_input(in);
    if (!segments) return json::failure(segments.error());
    auto full = full_input(in);
    if (!full) return json::failure(full.error());
    auto greatest = probe::input<Mm>(in, "greatest");
    if (!greatest) return json::failure(greatest.error());
    auto least = probe::input<Mm>(in, "least");
    if (!least) return json::failure(least.error());
    // This input and the next two have fallback values, so a request for a plain split needs only
    // segments, full, greatest and least.
    auto on_joists = probe::input_or<bool>(in, "on_joists", false);
    if (!on_joists) return json::failure(on_joists.error());
    auto spacing = probe::input_or<Mm>(in, "joist_spacing", 0);
    if (!spacing) return json::failure(spacing.error());
    auto from_end = probe::input_or<bool>(in, "from_end", false);
    if (!from_end) return json::failure(from_end.error());
    // Designated initializers must follow the order in which CourseSplit declares its fields;
    // swapping two of them here does not compile.
    const panelizer::CourseSplit course{.segments = *segments,
                                        .full = *full,
                                        .greatest = *greatest,
                                        .least = *least,
                                        .on_joists = *on_joists,
                                        .joist_spacing = *spacing,
                                        .from_end = *from_end};
    const auto spans = with_from_end ? panelizer::split_span_from_end(course)
                                     : panelizer::split_span_by_segments(course);
    // No possible split is an answer, not an error: the call succeeds with the text null, which a
    // caller can tell apart from the failures returned for bad input.
    if (!spans) return std::string("null");
    return spans_text(*spans);
}

// `orientation`: 0 (default) or 1.
Result<std::uint8_t> orientation_input(const json::Value& in) {
    // The number is read as 32 bits and checked before it is narrowed. Read straight into 8 bits,
    // 256 could wrap to 0 and pass for a valid orientation; here it is refused.
    auto o = probe::input_or<std::uint32_t>(in, "orientation", 0);
    if (!o) return json::failure(o.error());
    if (*o > 1) return json::failure("input `orientation`: expected 0 or 1");
    return static_cast<std::uint8_t>(*o);
}

}  // namespace

// All three lengths are required. The engine function returns an optional, so the answer is either
// the list of lengths or the text null.
KORVA_PROBE_CALL(split_run_lengths, [](const json::Value& in) -> Result<std::string> {
    auto run = probe::input<Mm>(in, "run");
    if (!run) return json::failure(run.error());
    auto greatest = probe::input<Mm>(in, "greatest");
    if (!greatest) return json::failure(greatest.error());
    auto least = probe::input<Mm>(in, "least");
    if (!least) return json::failure(least.error());
    const auto lengths = panelizer::split_run_lengths(*run, *greatest, *least);
    if (!lengths) return std::string("null");
    return probe::write(*lengths);
});

// The kerf may be left out and then counts as 0. There is no null branch as in split_run_lengths,
// because the engine function returns its candidates directly and the value is written as it
// comes.
KORVA_PROBE_CALL(run_length_candidates, [](const json::Value& in) -> Result<std::string> {
    auto run = probe::input<Mm>(in, "run");
    if (!run) return json::failure(run.error());
    auto greatest = probe::input<Mm>(in, "greatest");
    if (!greatest) return json::failure(greatest.error());
    auto kerf = probe::input_or<Mm>(in, "kerf", 0);
    if (!kerf) return json::failure(kerf.error());
    auto least = probe::input<Mm>(in, "least");
    if (!least) return json::failure(least.error());
    return probe::write(panelizer::run_length_candidates(*run, *greatest, *kerf, *least));
});

// Splits a span given by its length alone, with no start position. The joist inputs are optional
// here, and the spacing is passed on even when on_joists is false.
KORVA_PROBE_CALL(split_span_into_sheet_lengths, [](const json::Value& in) -> Result<std::string> {
    auto length = probe::input<Mm>(in, "length");
    if (!length) return json::failure(length.error());
    auto sheet_length = probe::input<Mm>(in, "sheet_length");
    if (!sheet_length) return json::failure(sheet_length.error());
    auto least = probe::input<Mm>(in, "least");
    if (!least) return json::failure(least.error());
    auto on_joists = probe::input_or<bool>(in, "on_joists", false);
    if (!on_joists) return json::failure(on_joists.error());
    auto spacing = probe::input_or<Mm>(in, "joist_spacing", 0);
    if (!spacing) return json::failure(spacing.error());
    const auto split = panelizer::split_span_into_sheet_lengths(*length, *sheet_length, *least,
                                                                *on_joists, *spacing);
    if (!split) return std::string("null");
    // The closing piece is itself optional inside a successful split: a last piece of 600 is
    // written as "last":600, and a split without one as "last":null. A null in place of the whole
    // object means that there was no split.
    return fmt::format("{{\"full\":{},\"last\":{}}}", probe::write(split->full),
                       split->last ? fmt::format("{}", *split->last) : "null");
});

// Here joist_spacing is required, unlike in split_span_into_sheet_lengths, since this function has
// no on_joists switch to turn it off. The start falls back to 0, so a caller who does not care
// about position gives only the lengths and the spacing. A span the engine rejects comes back as a
// failure with the engine's message, not as null.
KORVA_PROBE_CALL(split_span_on_joists, [](const json::Value& in) -> Result<std::string> {
    auto start = probe::input_or<Mm>(in, "start", 0);
    if (!start) return json::failure(start.error());
    auto length = probe::input<Mm>(in, "length");
    if (!length) return json::failure(length.error());
    auto greatest = probe::input<Mm>(in, "greatest");
    if (!greatest) return json::failure(greatest.error());
    auto least = probe::input<Mm>(in, "least");
    if (!least) return json::failure(least.error());
    auto spacing = probe::input<Mm>(in, "joist_spacing");
    if (!spacing) return json::failure(spacing.error());
    auto area_id = probe::input_or<std::string>(in, "area_id", "");
    if (!area_id) return json::failure(area_id.error());
    return engine_output(panelizer::split_span_on_joists({.start = *start,
                                                          .length = *length,
                                                          .greatest = *greatest,
                                                          .least = *least,
                                                          .joist_spacing = *spacing,
                                                          .area_id = *area_id}));
});

// The two calls differ only in the flag given to split_segments; a change to their inputs belongs
// there, so that they stay alike.
KORVA_PROBE_CALL(split_span_by_segments,
                 [](const json::Value& in) -> Result<std::string> { return split_segments(in, false); });
KORVA_PROBE_CALL(split_span_from_end,
                 [](const json::Value& in) -> Result<std::string> { return split_segments(in, true); });

// Areas may be omitted, in which case the engine function is given an empty list. The sheet is
// required.
KORVA_PROBE_CALL(sheet_candidate_lengths, [](const json::Value& in) -> Result<std::string> {
    auto sheet = probe::input<StockSheet>(in, "sheet");
    if (!sheet) return json::failure(sheet.error());
    auto areas = probe::input_or<std::vector<TargetArea>>(in, "areas", {});
    if (!areas) return json::failure(areas.error());
    return engine_output(panelizer::sheet_candidate_lengths(*sheet, *areas));
});

// The counterpart of sheet_candidate_lengths for several sheets: the key is "sheets" and holds a
// list, so a single sheet has to be wrapped in one.
KORVA_PROBE_CALL(run_candidate_lengths, [](const json::Value& in) -> Result<std::string> {
    auto sheets = probe::input<std::vector<StockSheet>>(in, "sheets");
    if (!sheets) return json::failure(sheets.error());
    auto areas = probe::input_or<std::vector<TargetArea>>(in, "areas", {});
    if (!areas) return json::failure(areas.error());
    return engine_output(panelizer::run_candidate_lengths(*sheets, *areas));
});

// The error is unpacked here and not in engine_output because the successful value needs a
// conversion first. The codes are copied into a vector of 32-bit numbers, so what is written does
// not depend on the container or the element type that the engine uses.
KORVA_PROBE_CALL(allowed_lay_orientations, [](const json::Value& in) -> Result<std::string> {
    auto area = probe::input<TargetArea>(in, "area");
    if (!area) return json::failure(area.error());
    auto orientations = panelizer::allowed_lay_orientations(*area);
    if (!orientations) return json::failure(orientations.error().message());
    return probe::write(std::vector<std::uint32_t>(orientations->begin(), orientations->end()));
});

// The engine function returns its heights directly, so only unreadable input can make this call
// fail. The reversed flag is false unless given.
KORVA_PROBE_CALL(course_heights, [](const json::Value& in) -> Result<std::string> {
    auto extent = probe::input<Mm>(in, "extent");
    if (!extent) return json::failure(extent.error());
    auto tallest = probe::input<Mm>(in, "tallest");
    if (!tallest) return json::failure(tallest.error());
    auto least = probe::input<Mm>(in, "least");
    if (!least) return json::failure(least.error());
    auto reversed = probe::input_or<bool>(in, "reversed", false);
    if (!reversed) return json::failure(reversed.error());
    return probe::write(panelizer::course_heights(*extent, *tallest, *least, *reversed));
});

// The input named least fills the field min_piece; the other inputs keep their names. Only the
// sheet, the width, the height and least are required.
KORVA_PROBE_CALL(course_grid_trees, [](const json::Value& in) -> Result<std::string> {
    auto sheet = probe::input<StockSheet>(in, "sheet");
    if (!sheet) return json::failure(sheet.error());
    auto area_id = probe::input_or<std::string>(in, "area_id", "");
    if (!area_id) return json::failure(area_id.error());
    auto start = probe::input_or<Mm>(in, "start", 0);
    if (!start) return json::failure(start.error());
    auto width = probe::input<Mm>(in, "width");
    if (!width) return json::failure(width.error());
    auto height = probe::input<Mm>(in, "height");
    if (!height) return json::failure(height.error());
    auto least = probe::input<Mm>(in, "least");
    if (!least) return json::failure(least.error());
    auto on_joists = probe::input_or<bool>(in, "on_joists", false);
    if (!on_joists) return json::failure(on_joists.error());
    auto spacing = probe::input_or<Mm>(in, "joist_spacing", 0);
    if (!spacing) return json::failure(spacing.error());
    // The range check takes place before the engine is called, so an orientation of 2 ends here
    // with an input error and builds no trees.
    auto orientation = orientation_input(in);
    if (!orientation) return json::failure(orientation.error());
    return engine_output(panelizer::course_grid_trees(*sheet, {.area_id = *area_id,
                                                               .start = *start,
                                                               .width = *width,
                                                               .height = *height,
                                                               .min_piece = *least,
                                                               .on_joists = *on_joists,
                                                               .joist_spacing = *spacing,
                                                               .orientation = *orientation}));
});

// The trees are returned as a plain value with no engine error to unpack, hence the direct write.
// The orientation goes through the same 0 or 1 check as in course_grid_trees.
KORVA_PROBE_CALL(strip_division_trees, [](const json::Value& in) -> Result<std::string> {
    auto length = probe::input<Mm>(in, "length");
    if (!length) return json::failure(length.error());
    auto thickness = probe::input<Mm>(in, "thickness");
    if (!thickness) return json::failure(thickness.error());
    auto orientation = orientation_input(in);
    if (!orientation) return json::failure(orientation.error());
    auto sheet = probe::input<StockSheet>(in, "sheet");
    if (!sheet) return json::failure(sheet.error());
    auto least = probe::input<Mm>(in, "least");
    if (!least) return json::failure(least.error());
    return probe::write(
        panelizer::strip_division_trees(*length, *thickness, *orientation, *sheet, *least));
});

// The alignment mode is an argument of its own beside the area, and it has no fallback: a request
// without course_alignment is not given a default mode.
KORVA_PROBE_CALL(panelize_course_aligned, [](const json::Value& in) -> Result<std::string> {
    auto sheet = probe::input<StockSheet>(in, "sheet");
    if (!sheet) return json::failure(sheet.error());
    auto area = probe::input<TargetArea>(in, "area");
    if (!area) return json::failure(area.error());
    auto mode = probe::input<CourseAlignmentMode>(in, "course_alignment");
    if (!mode) return json::failure(mode.error());
    return engine_output(panelizer::panelize_course_aligned(*sheet, *area, *mode));
});

// Takes one sheet and one area and no settings beside them, so everything else that shapes the
// division has to be in those two objects.
KORVA_PROBE_CALL(divide_solid_area, [](const json::Value& in) -> Result<std::string> {
    auto sheet = probe::input<StockSheet>(in, "sheet");
    if (!sheet) return json::failure(sheet.error());
    auto area = probe::input<TargetArea>(in, "area");
    if (!area) return json::failure(area.error());
    return engine_output(panelizer::divide_solid_area(*sheet, *area));
});

KORVA_PROBE_CALL(cover_strips, [](const json::Value& in) -> Result<std::string> {
    auto length = probe::input<Mm>(in, "length");
    if (!length) return json::failure(length.error());
    auto thicknesses = probe::input<std::vector<Mm>>(in, "thicknesses");
    if (!thicknesses) return json::failure(thicknesses.error());
    auto sheet = probe::input<StockSheet>(in, "sheet");
    if (!sheet) return json::failure(sheet.error());
    auto least = probe::input<Mm>(in, "least");
    if (!least) return json::failure(least.error());
    // The direction is read as text and compared exactly, so "horizontal" in lower case is
    // refused. The check has to come before the choice below, which tests for HORIZONTAL alone and
    // would take any other text as VERTICAL.
    auto direction = probe::input_or<std::string>(in, "direction", "HORIZONTAL");
    if (!direction) return json::failure(direction.error());
    if (*direction != "HORIZONTAL" && *direction != "VERTICAL") {
        return json::failure("input `direction`: expected \"HORIZONTAL\" or \"VERTICAL\"");
    }
    const auto dir = *direction == "HORIZONTAL" ? panelizer::StripDirection::HORIZONTAL
                                                : panelizer::StripDirection::VERTICAL;
    // The thicknesses are passed as one list, so all the strips in a call share the length, the
    // sheet, the least piece and the direction.
    return engine_output(panelizer::cover_strips(*length, *thicknesses, *sheet, *least, dir));
});

KORVA_PROBE_CALL(couple_area_options, [](const json::Value& in) -> Result<std::string> {
    auto sheets = probe::input<std::vector<StockSheet>>(in, "sheets");
    if (!sheets) return json::failure(sheets.error());
    auto areas = probe::input<std::vector<TargetArea>>(in, "areas");
    if (!areas) return json::failure(areas.error());
    auto lists = probe::input<std::vector<std::vector<panelizer::AreaOption>>>(in, "shortlists");
    if (!lists) return json::failure(lists.error());
    // The coupling runs in a statement of its own because the order in which function arguments
    // are evaluated is not fixed. Inside the format call the shortlists might be written before
    // the coupling had worked on them. The list is not const, and the same object is written
    // afterwards together with the returned count.
    const std::size_t added = panelizer::couple_area_options(*sheets, *areas, *lists);
    return fmt::format("{{\"added\":{},\"shortlists\":{}}}", added, probe::write(*lists));
});
