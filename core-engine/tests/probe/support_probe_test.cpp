// korva-probe's calls of support-aligned panelizing.

#include <gtest/gtest.h>

#include <string>

#include "probe_runner.hpp"

namespace {

struct Case {
    std::string name;
    std::string function;
    std::string input;
    std::string expected;
};

std::string area(const std::string& extra) {
    return R"({"id":"A1","name":"Duvar","quantity":1,"width":3000,"height":2500,"min_piece_width":100,"allow_l_shapes":false)" +
           extra + "}";
}

void run_cases(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        const auto run = korva::test::run_probe("call " + c->function, c->input);
        EXPECT_EQ(run.output, c->expected) << c->name;
        EXPECT_EQ(run.status, c->expected.starts_with("error: ") ? 1 : 0) << c->name;
    }
}

TEST(ProbeSupport, RunLengthsAndSpans) {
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

}  // namespace
