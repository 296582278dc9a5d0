// korva-probe's calls of support-aligned panelizing.

#include <gtest/gtest.h>

#include <string>

#include "probe_runner.hpp"

namespace {

// Checks how lengths, courses and whole areas are divided when joints must respect joists, sheet
// size and a least piece size. The tests go from plain numbers to trees: first runs and spans,
// then orientations and course heights, then subdivision trees and layouts built from such
// divisions. Small helpers write the JSON for areas, leaves and splits, so the same tree text can
// be composed for the expected side. Each row runs in its own process and is compared as exact
// text.
struct Case {
    std::string name;
    std::string function;
    std::string input;
    std::string expected;
};

// The extra text is pasted in after the last member, so it must be empty or start with a comma.
std::string area(const std::string& extra) {
    return R"({"id":"A1","name":"Duvar","quantity":1,"width":3000,"height":2500,"min_piece_width":100,"allow_l_shapes":false)" +
           extra + "}";
}

// Trim 0 keeps the full 2500x1250 usable, and the messages expected below quote these sizes.
const std::string kSheet =
    R"({"id":"S1","width":2500,"height":1250,"kerf":4,"edge_trim":0,"has_grain":false,"cost":1,"min_usable_offcut":0})";

// Must match the probe's output exactly: width first and no spaces, because the result is compared
// as text and not as parsed JSON.
std::string leaf(int w, int h) {
    return R"({"Leaf":{"width":)" + std::to_string(w) + R"(,"height":)" + std::to_string(h) + "}}";
}
// Takes the children as ready text already joined by commas, and adds the brackets itself. With
// along_x true they sit side by side, otherwise they are stacked.
std::string split(const std::string& children, bool along_x) {
    return R"({"Split":{"children":[)" + children + R"(],"along_x":)" + (along_x ? "true" : "false") + "}}";
}

// Takes a half-open pointer range, so tables of different lengths share one loop. Mismatches do
// not stop it, and since failures are reported at these lines for all three tests, the row name is
// what identifies the case.
void run_cases(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        const auto run = korva::test::run_probe("call " + c->function, c->input);
        EXPECT_EQ(run.output, c->expected) << c->name;
        EXPECT_EQ(run.status, c->expected.starts_with("error: ") ? 1 : 0) << c->name;
    }
}

TEST(ProbeSupport, RunLengthsAndSpans) {
    // A remainder below the least size is repaired by shortening the piece before it: 5000 -
    // 2*2400 leaves 200, so the second piece gives up 100 and the last becomes 300. Candidates fit
    // n pieces on one sheet length with n - 1 kerfs: (2440 - 4)/2 = 1218, (2440 - 8)/3 = 810,
    // (2440 - 12)/4 = 607. On joists the second sheet drops one spacing, 2440 - 600 = 1840,
    // leaving 720. 1300 is impossible, as two pieces reach 1200 at most and three need 1500. From
    // the end, the same joints appear mirrored.
    const Case cases[] = {
        {"split of a run", "split_run_lengths", R"({"run":5000,"greatest":2400,"least":300})",
         "[2400,2300,300]"},
        {"run too short", "split_run_lengths", R"({"run":250,"greatest":2400,"least":300})", "null"},
        {"candidates of a run", "run_length_candidates",
         R"({"run":2000,"greatest":2440,"kerf":4,"least":300})",
         "[[2000],[1218,782],[810,810,380],[607,607,486,300]]"},
        {"sheet lengths on joists", "split_span_into_sheet_lengths",
         R"({"length":5000,"sheet_length":2440,"least":300,"on_joists":true,"joist_spacing":600})",
         R"({"full":[2440,1840],"last":720})"},
        {"sheet lengths impossible", "split_span_into_sheet_lengths",
         R"({"length":1300,"sheet_length":600,"least":500})", "null"},
        {"joints on joists", "split_span_on_joists",
         R"({"length":3000,"greatest":1220,"least":300,"joist_spacing":600,"area_id":"A1"})",
         "[1200,1200,600]"},
        {"joist spacing 0", "split_span_on_joists",
         R"({"length":3000,"greatest":1220,"least":300,"joist_spacing":0,"area_id":"A1"})",
         "error: invalid joist spacing (0 mm) for area 'A1': joist spacing must be greater than 0"},
        {"segments", "split_span_by_segments",
         R"({"segments":[[0,5000,0,1000]],"full":[0,1000],"greatest":2440,"least":300})",
         "[[0,2440],[2440,4700],[4700,5000]]"},
        {"segments from the end", "split_span_from_end",
         R"({"segments":[[0,5000,0,1000]],"full":[0,1000],"greatest":2440,"least":300,"from_end":true})",
         "[[0,300],[300,2560],[2560,5000]]"},
        {"no segments", "split_span_by_segments",
         R"({"segments":[],"full":[0,1000],"greatest":2440,"least":300})", "null"},
        {"malformed segment", "split_span_by_segments",
         R"({"segments":[[0,5000]],"full":[0,1000],"greatest":2440,"least":300})",
         "error: input `segments`: expected [start, end, across_start, across_end]"},
    };
    run_cases(std::begin(cases), std::end(cases));
}

TEST(ProbeSupport, LengthsAndOrientations) {
    // Trim 625 on both edges uses up the height, 1250 - 2*625 = 0, and zero is already refused.
    // Without joists an automatic direction leaves both orientations open, whereas boards laid
    // along horizontal joists are an error. For the courses, 2600 - 2*1250 leaves 100, below the
    // least 200, so the second course drops to 1150.
    const Case cases[] = {
        {"run lengths of no sheets", "run_candidate_lengths",
         R"({"sheets":[],"areas":[)" + area("") + "]}", "[]"},
        {"invalid trim", "sheet_candidate_lengths",
         R"({"sheet":{"id":"S1","width":2500,"height":1250,"kerf":4,"edge_trim":625,"has_grain":false,"cost":1,"min_usable_offcut":0}})",
         "error: invalid stock sheet 'S1': usable dimensions must be positive after edge trim "
         "(2500x1250 mm, trim=625 mm)"},
        {"auto without joists", "allowed_lay_orientations", R"({"area":)" + area("") + "}", "[0,1]"},
        {"horizontal along horizontal joists", "allowed_lay_orientations",
         R"({"area":)" +
             area(R"(,"lay_direction":"HORIZONTAL","joist_spacing":600,"joist_axis":"HORIZONTAL")") +
             "}",
         "error: invalid joist spacing (600 mm) for area 'A1': Yatay kirişleme tanımlıyken "
         "'Yatay' kaplama yönü seçilemez; kirişlere dik basması için 'Dikey' veya 'Otomatik' "
         "seçin"},
        {"course heights", "course_heights",
         R"({"extent":2600,"tallest":1250,"least":200,"reversed":true})", "[1250,1150,200]"},
    };
    run_cases(std::begin(cases), std::end(cases));
}

TEST(ProbeSupport, Trees) {
    // With a least width of 300 this area can be cut into at most three columns, which keeps the
    // expected list of divisions short.
    const std::string small_area =
        R"({"id":"A1","name":"Duvar","quantity":1,"width":1000,"height":500,"min_piece_width":300,"allow_l_shapes":false})";
    // One course of 3000 is tried as 2500 + 500 and as equal halves. Strip divisions keep a Split
    // even around a single leaf. In the course-aligned layout the void, x 1000 to 1200, lies
    // inside the first 2500 piece and returns as its cut-out, renamed cut-0. The 3000x3000 area
    // fails because no piece from a sheet 1250 high can measure 1300 both ways. In the small area
    // the widths of each division add up to 1000 with none below 300, and their order is pinned
    // too.
    const Case cases[] = {
        {"course grids of one course", "course_grid_trees",
         R"({"sheet":)" + kSheet + R"(,"width":3000,"height":1000,"least":200})",
         "[" + split(leaf(2500, 1000) + "," + leaf(500, 1000), true) + "," +
             split(leaf(1500, 1000) + "," + leaf(1500, 1000), true) + "]"},
        {"course grids fail on the joists", "course_grid_trees",
         R"({"sheet":)" + kSheet +
             R"(,"area_id":"A1","width":3000,"height":1000,"least":200,"on_joists":true,"joist_spacing":2600})",
         "error: invalid joist spacing (2600 mm) for area 'A1': kirişleme aralığı (2600 mm) izin "
         "verilen maksimum plaka genişliğini (2500 mm) aşıyor — damar kilidini (En/Boy) kontrol "
         "edin, plakayı döndürün veya damarsız seçin"},
        {"orientation out of range", "course_grid_trees",
         R"({"sheet":)" + kSheet + R"(,"width":3000,"height":1000,"least":200,"orientation":2})",
         "error: input `orientation`: expected 0 or 1"},
        {"strip divisions of a column", "strip_division_trees",
         R"({"length":10,"thickness":5,"orientation":1,"least":4,"sheet":{"id":"S","width":20,"height":20,"kerf":0,"edge_trim":0,"has_grain":false,"cost":1,"min_usable_offcut":0}})",
         "[" + split(leaf(5, 10), false) + "," + split(leaf(5, 6) + "," + leaf(5, 4), false) + "," +
             split(leaf(5, 5) + "," + leaf(5, 5), false) + "]"},
        {"course-aligned layout around a void on the edge", "panelize_course_aligned",
         R"({"sheet":)" + kSheet +
             R"(,"course_alignment":"FROM_TOP","area":{"id":"A1","name":"Duvar","quantity":1,"width":3000,"height":1250,"min_piece_width":100,"allow_l_shapes":false,"voids":[{"id":"v","x":1000,"y":0,"width":200,"height":300}]}})",
         R"([{"Layout":{"notched_pieces":[{"cutouts":[{"id":"cut-0","x":1000,"y":0,"width":200,"height":300}],"x":0,"y":0,"width":2500,"height":1250}],"placed_trees":[{"x":2500,"y":0,"node":{"Leaf":{"width":500,"height":1250}}}],"course_aligned":true,"orientation":0}}])"},
        {"course-aligned area covered by its void", "panelize_course_aligned",
         R"({"sheet":)" + kSheet +
             R"(,"course_alignment":"FROM_BOTTOM","area":{"id":"A1","name":"Duvar","quantity":1,"width":1000,"height":1000,"min_piece_width":100,"allow_l_shapes":false,"voids":[{"id":"v","x":0,"y":0,"width":1000,"height":1000}]}})",
         "error: no feasible packing solution found: 'A1' (1000×1000 mm) alanı 2500×1250 mm plaka "
         "ve derz takibi (FromBottom) ile bölünemedi"},
        {"solid area that no piece fits", "divide_solid_area",
         R"({"sheet":)" + kSheet +
             R"(,"area":{"id":"A1","name":"Duvar","quantity":1,"width":3000,"height":3000,"min_piece_width":1300,"allow_l_shapes":false}})",
         "error: no feasible packing solution found: 'Duvar' (3000×3000 mm) alanı 2500×1250 mm "
         "plaka ölçüsü veya kiriş/kenar kısıtlarıyla (1300 mm min parça) bölünemedi"},
        {"solid area", "divide_solid_area", R"({"sheet":)" + kSheet + R"(,"area":)" + small_area + "}",
         // The whole area first, then strips of the candidate column widths.
         R"([{"Leaf":{"width":1000,"height":500}},{"Split":{"children":[{"Leaf":{"width":700,"height":500}},{"Leaf":{"width":300,"height":500}}],"along_x":true}},{"Split":{"children":[{"Leaf":{"width":622,"height":500}},{"Leaf":{"width":378,"height":500}}],"along_x":true}},{"Split":{"children":[{"Leaf":{"width":623,"height":500}},{"Leaf":{"width":377,"height":500}}],"along_x":true}},{"Split":{"children":[{"Leaf":{"width":334,"height":500}},{"Leaf":{"width":333,"height":500}},{"Leaf":{"width":333,"height":500}}],"along_x":true}},{"Split":{"children":[{"Leaf":{"width":500,"height":500}},{"Leaf":{"width":500,"height":500}}],"along_x":true}}])"},
        {"strips covered whole", "cover_strips",
         R"({"length":2000,"thicknesses":[600,400],"least":300,"sheet":)" + kSheet + "}",
         "[" + split(leaf(2000, 600) + "," + leaf(2000, 400), false) + "]"},
        {"strip direction", "cover_strips",
         R"({"length":2000,"thicknesses":[600],"least":300,"direction":"UP","sheet":)" + kSheet + "}",
         R"(error: input `direction`: expected "HORIZONTAL" or "VERTICAL")"},
        {"coupling one area adds nothing", "couple_area_options",
         R"({"sheets":[)" + kSheet + R"(],"areas":[)" + small_area + R"(],"shortlists":[[{"Tree":{"Leaf":{"width":1000,"height":500}}}]]})",
         R"({"added":0,"shortlists":[[{"Tree":{"Leaf":{"width":1000,"height":500}}}]]})"},
    };
    // std::begin and std::end give plain pointers for an array, so a row added to the table is
    // picked up without a count to maintain.
    run_cases(std::begin(cases), std::end(cases));
}

}  // namespace
