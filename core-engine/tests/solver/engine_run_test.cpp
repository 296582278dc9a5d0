#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "model/geometry.hpp"
#include "solver/driver.hpp"
#include "solver/engine.hpp"
#include "solver/search_threads.hpp"
#include "verify/verifier.hpp"

namespace korva::solver {
namespace {

StockSheet sheet_2500x1250() {
    StockSheet s;
    s.id = "S";
    s.width = 2500;
    s.height = 1250;
    s.kerf = 4;
    s.cost = 40.0;
    s.min_usable_offcut = 100;
    s.grain_direction = GrainDirection::NONE;
    return s;
}

TargetArea area(std::string id, Mm w, Mm h, Mm quantity = 1) {
    TargetArea a;
    a.id = id;
    a.name = "Wall " + id;
    a.quantity = quantity;
    a.width = w;
    a.height = h;
    a.min_piece_width = 200;
    return a;
}

OptimizationConfig config(std::uint64_t max_time_ms) {
    OptimizationConfig c;
    c.cutting_mode = CuttingMode::GUILLOTINE;
    c.max_time_ms = max_time_ms;
    c.seed = 42;
    c.weights = ScoreWeights{.sheet_count = 100.0,
                             .waste_ratio = 50.0,
                             .unique_panel_count = 2.0,
                             .unique_template_count = 3.0,
                             .usable_offcut_area = 5.0,
                             .cut_count = 0.5,
                             .uncut_sheet_bonus = 1.0};
    c.apply_edge_trim = false;
    return c;
}

// A short run's request: one small area, quick to pack.
struct Request {
    StockSheet sheet = sheet_2500x1250();
    std::vector<TargetArea> areas{area("A1", 2400, 1800)};
    OptimizationConfig cfg = config(50);
};

struct Recorder {
    std::mutex mutex;
    std::vector<OptimizationProgress> events;
    ProgressSink sink() {
        return [this](const OptimizationProgress& p) {
            std::lock_guard lock(mutex);
            events.push_back(p);
        };
    }
};

TEST(EngineRun, ShortRunSendsEveryPhaseInOrder) {
    Request r;
    r.cfg.max_time_ms = 2999;
    // A clock that never moves: no phase is cut short by its share, however slow the build.
    const RunClock frozen{std::chrono::microseconds(0)};
    Recorder rec;
    auto result = optimize_with_progress({.sheet = r.sheet,
                                          .areas = r.areas,
                                          .config = r.cfg,
                                          .progress = rec.sink(),
                                          .clock = frozen});
    ASSERT_TRUE(result.has_value()) << result.error().message();
    const auto& e = rec.events;
    ASSERT_EQ(e.size(), 11u);
    auto expect = [&](std::size_t i, std::string_view phase, Mm done, Mm total) {
        EXPECT_EQ(e[i].phase, phase) << i;
        EXPECT_EQ(e[i].completed_units, done) << i;
        EXPECT_EQ(e[i].total_units, total) << i;
    };
    expect(0, "panelizing", 0, 10);
    expect(1, "coupling", 1, 10);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_FALSE(e[i].best_sheets.has_value());
        EXPECT_FALSE(e[i].best_waste_percent.has_value());
        EXPECT_FALSE(e[i].unique_templates.has_value());
    }
    // The first plan is announced as soon as the coupling has one.
    expect(2, "coupling", 2, 10);
    EXPECT_TRUE(e[2].best_sheets.has_value());
    expect(3, "searching", 1, 7);
    EXPECT_TRUE(e[3].best_sheets.has_value());
    std::multiset<Mm> finished;
    for (std::size_t i = 4; i < 8; ++i) {
        EXPECT_EQ(e[i].phase, "searching");
        EXPECT_EQ(e[i].total_units, 7u);
        finished.insert(e[i].completed_units);
    }
    EXPECT_EQ(finished, (std::multiset<Mm>{2, 3, 4, 5}));
    expect(8, "cascading", 5, 7);
    expect(9, "polishing", 6, 7);
    expect(10, "completed", 7, 7);
    EXPECT_EQ(e[10].best_sheets, result->total_sheets);
    EXPECT_EQ(e[10].unique_templates, result->templates.size());
}

TEST(EngineRun, SameSeedSameResultOnAnyPoolSize) {
    Request r;
    r.cfg.max_time_ms = 2999;
    // No clock binds: the iteration caps end every search.
    const RunClock frozen{std::chrono::microseconds(0)};
    auto first = optimize_with_progress(
        {.sheet = r.sheet, .areas = r.areas, .config = r.cfg, .clock = frozen});
    auto second = optimize_with_progress(
        {.sheet = r.sheet, .areas = r.areas, .config = r.cfg, .clock = frozen});
    ASSERT_TRUE(first.has_value()) << first.error().message();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(first->to_json(), second->to_json());
    const SearchThreadLimit one(1u);
    EXPECT_EQ(search_thread_count(), 1u);
    auto single = optimize_with_progress(
        {.sheet = r.sheet, .areas = r.areas, .config = r.cfg, .clock = frozen});
    ASSERT_TRUE(single.has_value());
    EXPECT_EQ(first->to_json(), single->to_json());
}

// A clock that moves a fixed step per reading spends the budget's shares at points fixed by
// the code: a one-thread run is repeatable, the phases stop early, and the answer is verified.
TEST(EngineRun, SteppingClockEndsPhasesByTheirShares) {
    Request r;
    r.areas = {area("A1", 3600, 2500), area("A2", 2400, 1800, 2), area("A3", 1900, 2600)};
    r.cfg.max_time_ms = 1000;
    const SearchThreadLimit one(1u);
    auto run = [&](std::chrono::microseconds step) {
        const RunClock clock{step};
        Recorder rec;
        auto result = optimize_with_progress({.sheet = r.sheet,
                                              .areas = r.areas,
                                              .config = r.cfg,
                                              .progress = rec.sink(),
                                              .clock = clock});
        EXPECT_TRUE(result.has_value()) << result.error().message();
        if (result) {
            EXPECT_TRUE(verify::verify_solution(r.sheet, r.areas, r.cfg, *result).has_value());
        }
        const auto searching = std::count_if(rec.events.begin(), rec.events.end(), [](const auto& e) {
            return e.phase == "searching";
        });
        return std::make_pair(result ? result->to_json() : std::string(), searching);
    };
    const auto unbound = run(std::chrono::microseconds(0));
    // 40 ms a reading: the seed share (600 ms) is spent after 15 readings.
    const auto bound = run(std::chrono::milliseconds(40));
    EXPECT_EQ(bound, run(std::chrono::milliseconds(40)));
    // No search starts past its share: only the first plan's event of the searching phase.
    EXPECT_EQ(unbound.second, 5);
    EXPECT_EQ(bound.second, 1);
}

// Whether a request's budget can hold a first plan is decided by its size before the search:
// the same answer on a quiet station (a clock that never moves) and on one so busy that every
// reading is past the budget. A run that is not refused returns its first plan, however late,
// and says when it came after the budget.
TEST(EngineRun, ABudgetTooSmallForTheSizeIsRefusedBeforeTheSearchOnAnyLoad) {
    struct Case {
        std::size_t areas;
        std::uint64_t max_time_ms;
        const char* refusal;  // null: a plan
    };
    const Case cases[] = {
        {3, 100, nullptr},
        {100, 100, nullptr},
        {101, 100,
         "the time budget of 100 ms is too small for 101 areas; allow at least 101 ms or split the request"},
        // Below the smallest budget the run is given the smallest.
        {150, 40,
         "the time budget of 100 ms is too small for 150 areas; allow at least 150 ms or split the request"},
        {200, 200, nullptr},
        {1000, 100,
         "the time budget of 100 ms is too small for 1,000 areas; allow at least 1,000 ms or split the "
         "request"},
        {1000, 999,
         "the time budget of 999 ms is too small for 1,000 areas; allow at least 1,000 ms or split the "
         "request"},
    };
    const SearchThreadLimit one(1u);
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} areas at {} ms", c.areas, c.max_time_ms));
        Request r;
        r.areas.clear();
        for (std::size_t i = 0; i < c.areas; ++i) {
            TargetArea a = area(fmt::format("T{}", i), 300, 200);
            a.min_piece_width = 1;
            r.areas.push_back(std::move(a));
        }
        r.cfg.max_time_ms = c.max_time_ms;
        // The machine's own clock, one past the budget at every reading, and for the smallest
        // request one that never moves (no share of the budget is ever spent).
        const RunClock busy_clock{std::chrono::hours(1)};
        const RunClock still_clock{std::chrono::microseconds(0)};
        std::vector<const RunClock*> clocks{&RunClock::steady(), &busy_clock};
        if (c.areas <= 3) clocks.push_back(&still_clock);
        for (const RunClock* clock_of : clocks) {
            const RunClock& clock = *clock_of;
            const bool busy = clock_of == &busy_clock;
            SCOPED_TRACE(busy ? "every reading past the budget" : clock_of == &still_clock ? "a still clock" : "the machine's clock");
            Recorder rec;
            auto result = optimize_with_progress(
                {.sheet = r.sheet, .areas = r.areas, .config = r.cfg, .progress = rec.sink(), .clock = clock});
            if (c.refusal != nullptr) {
                ASSERT_FALSE(result.has_value());
                EXPECT_EQ(result.error().message(), c.refusal);
                EXPECT_EQ(result.error().kind(), EngineError::Kind::BudgetTooSmall);
                EXPECT_TRUE(rec.events.empty());
                continue;
            }
            ASSERT_TRUE(result.has_value()) << result.error().message();
            EXPECT_TRUE(verify::verify_solution(r.sheet, r.areas, r.cfg, *result).has_value());
            ASSERT_FALSE(rec.events.empty());
            EXPECT_EQ(rec.events.back().phase, "completed");
            if (clock_of == &RunClock::steady()) continue;
            if (!busy) {
                EXPECT_FALSE(result->budget_note.has_value());
                EXPECT_TRUE(std::none_of(rec.events.begin(), rec.events.end(),
                                         [](const auto& e) { return e.budget_note.has_value(); }));
                continue;
            }
            // The note names the budget, the size and the time the first plan took.
            ASSERT_TRUE(result->budget_note.has_value());
            const std::string prefix = fmt::format("the time budget of {} ms is too small for {} areas: the first plan took ",
                                                   c.max_time_ms, c.areas);
            EXPECT_TRUE(result->budget_note->starts_with(prefix)) << *result->budget_note;
            EXPECT_TRUE(result->budget_note->ends_with(" ms; allow more time or split the request"));
            const auto first_plan = std::find_if(rec.events.begin(), rec.events.end(),
                                                 [](const auto& e) { return e.best_sheets.has_value(); });
            ASSERT_NE(first_plan, rec.events.end());
            EXPECT_EQ(first_plan->phase, "coupling");
            EXPECT_EQ(first_plan->budget_note, result->budget_note);
            EXPECT_EQ(rec.events.back().budget_note, result->budget_note);
            // Past its budget the run looks for no better plan than the first.
            EXPECT_EQ(std::count_if(rec.events.begin(), rec.events.end(),
                                    [](const auto& e) { return e.phase == "searching"; }),
                      1);
        }
    }
}

// A minute-long run cancelled after `delay`: how long it took, and its verified answer.
std::chrono::steady_clock::duration cancelled_run(Request& r, std::chrono::milliseconds delay) {
    r.cfg.max_time_ms = 60000;
    CancelFlag cancel{0};
    std::thread canceller([&] {
        std::this_thread::sleep_for(delay);
        cancel.store(1);
    });
    const auto start = std::chrono::steady_clock::now();
    auto result = optimize_with_progress(
        {.sheet = r.sheet, .areas = r.areas, .config = r.cfg, .cancel = &cancel});
    const auto took = std::chrono::steady_clock::now() - start;
    canceller.join();
    EXPECT_TRUE(result.has_value()) << result.error().message();
    if (result) {
        EXPECT_TRUE(verify::verify_solution(r.sheet, r.areas, r.cfg, *result).has_value());
    }
    return took;
}

TEST(EngineRun, CancelledLongRunReturnsAVerifiedPlanSoon) {
    Request r;
    r.areas = {area("A1", 3600, 2500), area("A2", 2400, 1800, 2)};
    // Far below the minute asked for: the searches, the cascade and the polishing cut short.
    EXPECT_LT(cancelled_run(r, std::chrono::milliseconds(300)), std::chrono::seconds(30));
}

// Many areas: the cancel is seen in the per-area options, the coupling's descent and the seed
// passes too, not only in the searches, and the answer is still a verified plan.
TEST(EngineRun, CancelDuringCouplingOfManyAreasReturnsAVerifiedPlan) {
    Request r;
    r.areas.clear();
    for (Mm i = 0; i < 30; ++i) r.areas.push_back(area(fmt::format("A{}", i), 300 + 37 * i, 1100 - 23 * i));
    EXPECT_LT(cancelled_run(r, std::chrono::milliseconds(200)), std::chrono::seconds(15));
}

TEST(EngineRun, NoUsableStockFailsBeforeAnyEvent) {
    Request r;
    r.sheet.max_quantity = 0;
    // The entry's validation finds no stock source first.
    Recorder rec;
    auto result = optimize_with_progress(
        {.sheet = r.sheet, .areas = r.areas, .config = r.cfg, .progress = rec.sink()});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(),
              "no feasible packing solution found: en az bir stok plaka veya kullanılabilir artan parça gereklidir");
    EXPECT_TRUE(rec.events.empty());
    // The driver on its own, without an active sheet or offcut stock.
    auto driven =
        run_solver({.sheet = r.sheet, .areas = r.areas, .config = r.cfg, .progress = rec.sink()});
    ASSERT_FALSE(driven.has_value());
    EXPECT_EQ(driven.error().message(),
              "no feasible packing solution found: kullanılabilir stok plaka veya artan parça bulunamadı");
    EXPECT_TRUE(rec.events.empty());
}

TEST(EngineRun, InvalidRequestSendsNoEvent) {
    Request r;
    r.areas.clear();
    Recorder rec;
    auto result = optimize_with_progress(
        {.sheet = r.sheet, .areas = r.areas, .config = r.cfg, .progress = rec.sink()});
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(rec.events.empty());
}

// More area copies than part labels can only fail at the labels: refused before any work.
TEST(EngineRun, MoreCopiesThanLabelsAreRefusedAtOnce) {
    Request r;
    r.areas = {area("A1", 3600, 2500, 600000), area("A2", 1200, 1200, 400001)};
    Recorder rec;
    auto result = optimize_with_progress(
        {.sheet = r.sheet, .areas = r.areas, .config = r.cfg, .progress = rec.sink()});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(),
              "no feasible packing solution found: the request asks for 1000001 area copies, more than the "
              "limit of 1000000 part labels");
    EXPECT_TRUE(rec.events.empty());
}

// Every piece is at most a sheet: an area whose net area needs more pieces than there are part
// labels is refused before any event, however wide it is typed.
TEST(EngineRun, AreaNeedingMorePiecesThanLabelsIsRefusedAtOnce) {
    struct Case {
        Mm width;
        Mm height;
        std::string_view pieces;
    };
    const Case cases[] = {
        {2'147'483'647, 2500, "1717987"},
        {4'000'000, 1'000'000, "1280000"},
    };
    for (const Case& c : cases) {
        Request r;
        r.areas = {area("A1", c.width, c.height)};
        r.areas[0].joist_spacing = 600;
        Recorder rec;
        auto result = optimize_with_progress(
            {.sheet = r.sheet, .areas = r.areas, .config = r.cfg, .progress = rec.sink()});
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(),
                  fmt::format("no feasible packing solution found: the request needs at least {} pieces, "
                              "more than the limit of 1000000 part labels",
                              c.pieces));
        EXPECT_TRUE(rec.events.empty());
    }
}

// A long studded wall: few enough pieces by area, but every option cuts each stud bay on its
// own. Its fewest pieces are counted without building an option (each would hold millions),
// and the run is refused before any plan is packed.
TEST(EngineRun, LongAreaNeedingMorePiecesThanLabelsIsRefusedBeforeItsOptionsAreBuilt) {
    Request r;
    // Four bays of 600 × 2500 take three pieces of a 2420 × 1200 usable sheet: 4500 a copy.
    r.sheet.width = 2440;
    r.sheet.height = 1220;
    r.sheet.edge_trim = 10;
    r.cfg.apply_edge_trim = true;
    r.areas = {area("W", 3'600'000, 2500, 300)};
    r.areas[0].joist_spacing = 600;
    r.areas[0].joist_axis = CutAxis::VERTICAL;
    r.areas[0].voids.push_back(VoidRect{"window", 1200, 900, 1200, 1000});
    Recorder rec;
    auto result = optimize_with_progress(
        {.sheet = r.sheet, .areas = r.areas, .config = r.cfg, .progress = rec.sink()});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(),
              "no feasible packing solution found: the request needs at least 1350000 pieces, more than "
              "the limit of 1000000 part labels");
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events.front().phase, "panelizing");
}

// Few enough pieces by area, but every way of cutting the copies takes more pieces than there
// are labels: the options are dropped unpacked and the run refused after panelizing.
TEST(EngineRun, OptionsWithMorePiecesThanLabelsAreNotPacked) {
    Request r;
    r.areas = {area("A1", 3600, 2500, 300000)};
    r.areas[0].voids.push_back(VoidRect{"window", 1200, 900, 1200, 1000});
    auto result = optimize_with_progress({.sheet = r.sheet, .areas = r.areas, .config = r.cfg});
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().message().starts_with(
        "no feasible packing solution found: the request needs at least "))
        << result.error().message();
    EXPECT_TRUE(result.error().message().ends_with("pieces, more than the limit of 1000000 part labels"));
}

// Under the label limit but enormous: the run's memory is estimated from the areas and the
// request refused, naming the area, before any option is built.
TEST(EngineRun, AnEnormousAreaIsRefusedByItsMemoryBeforeAnyOptionIsBuilt) {
    struct Case {
        std::vector<TargetArea> areas;
        std::string message;
    };
    // At 4 KB a piece, a run holds at most 254460 pieces within 1024 MB: the hall needs 256000
    // pieces of the 2500 × 1250 mm sheet, the two floors 115200 and 140000.
    TargetArea hall = area("H1", 1'000'000, 800'000);
    hall.name = "Exhibition hall";
    const Case cases[] = {
        {{hall},
         "no feasible packing solution found: the request would take about 1031 MB of memory to plan, more than the "
         "limit of 1024 MB: the area 'Exhibition hall' (1000000 × 800000 mm) alone needs at least 256000 pieces; split "
         "it into smaller areas and plan them in separate runs of at most 254460 pieces each"},
        // Two areas each within the budget, together past it: planned apart, each fits.
        {{area("F1", 600'000, 600'000), area("F2", 700'000, 625'000)},
         "no feasible packing solution found: the request would take about 1027 MB of memory to plan, more than the "
         "limit of 1024 MB: its 2 areas need at least 255200 pieces together; plan them in separate runs of at most "
         "254460 pieces each"},
    };
    for (const Case& c : cases) {
        Request r;
        r.areas = c.areas;
        Recorder rec;
        auto result = optimize_with_progress(
            {.sheet = r.sheet, .areas = r.areas, .config = r.cfg, .progress = rec.sink()});
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), c.message);
        EXPECT_TRUE(rec.events.empty());
    }
}

// Requests of many areas whose runs were measured within the memory budget are not refused by
// their estimate: 1,000 floors at 1 s, 10,000 small areas at the 10 s their size asks for.
TEST(EngineRun, ManyAreasThatFitAreNotRefusedByTheirMemory) {
    Request floors;
    floors.areas.clear();
    for (Mm i = 0; i < 1000; ++i) {
        TargetArea floor = area(fmt::format("F{}", i), 2500 + 3 * i, 2500 + 2 * i);
        floor.joist_spacing = 600;
        floor.voids.push_back(VoidRect{"duct", 600, 600, 300, 300});
        floors.areas.push_back(std::move(floor));
    }
    floors.cfg.max_time_ms = 1000;
    Request small;
    small.areas.clear();
    for (Mm i = 0; i < 10'000; ++i) small.areas.push_back(area(fmt::format("S{}", i), 200 + i % 1000, 1200 - i % 1000));
    small.cfg.max_time_ms = 10'000;
    for (const Request* r : {&floors, &small}) {
        SCOPED_TRACE(fmt::format("{} areas", r->areas.size()));
        const std::uint64_t estimate = run_memory_estimate(r->sheet, r->areas, r->cfg);
        EXPECT_LT(estimate, kRunMemoryBudgetBytes / 2);
        const std::optional<EngineError> refused = refuse_oversized_run(r->sheet, r->areas, r->cfg);
        EXPECT_FALSE(refused.has_value()) << refused->message();
    }
}

// Copies of a small wall within the label limit, whose packing alone would pass the budget:
// refused after its options are built, before any copy is packed.
TEST(EngineRun, CopiesWhosePackingPassesTheMemoryBudgetAreRefusedBeforePacking) {
    Request r;
    r.areas = {area("A1", 3600, 2500, 100'000)};
    r.areas[0].name = "Kitchen wall";
    Recorder rec;
    auto result = optimize_with_progress(
        {.sheet = r.sheet, .areas = r.areas, .config = r.cfg, .progress = rec.sink()});
    ASSERT_FALSE(result.has_value());
    // Three pieces a copy at 4 KB each: planned apart, the copies fit.
    EXPECT_EQ(result.error().message(),
              "no feasible packing solution found: the request would take about 1172 MB of memory to plan, more than "
              "the limit of 1024 MB: the 100000 copies of the area 'Kitchen wall' (3600 × 2500 mm) need at least "
              "300000 pieces; plan them in separate runs of at most 254460 pieces each");
    for (const auto& event : rec.events) EXPECT_EQ(event.phase, "panelizing");
}

// An L-shaped floor around a corner void, FREE_CUT with notched panels: the plan may join parts
// of the L into notched pieces and is still verified.
TEST(EngineRun, LShapedFloorWithNotchedPiecesIsVerified) {
    Request r;
    r.areas = {area("F1", 3600, 2400)};
    r.areas[0].voids.push_back(VoidRect{"stair", 2400, 1200, 1200, 1200});
    r.cfg.cutting_mode = CuttingMode::FREE_CUT;
    r.cfg.allow_notched_panels = true;
    // A clock that never moves: a slow build never spends the short budget before a first plan.
    const RunClock frozen{std::chrono::microseconds(0)};
    auto result = optimize_with_progress({.sheet = r.sheet, .areas = r.areas, .config = r.cfg, .clock = frozen});
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_TRUE(verify::verify_solution(r.sheet, r.areas, r.cfg, *result).has_value());
}

TEST(EngineRun, ThrowingSinkDoesNotFailTheRun) {
    Request r;
    const RunClock frozen{std::chrono::microseconds(0)};
    auto result = optimize_with_progress(
        {.sheet = r.sheet,
         .areas = r.areas,
         .config = r.cfg,
         .progress = [](const OptimizationProgress&) { throw std::runtime_error("gone"); },
         .clock = frozen});
    EXPECT_TRUE(result.has_value());
}

// The point of the product: a 3600 × 2500 wall on studs every 600 with a window, clad with
// 2500 × 1250 sheets. Every butt joint between two pieces lands on a stud.
TEST(EngineRun, WallJointsLandOnStuds) {
    Request r;
    TargetArea wall = area("A1", 3600, 2500);
    wall.joist_spacing = 600;
    wall.joist_axis = CutAxis::VERTICAL;
    wall.voids = {VoidRect{"window", 1300, 800, 1000, 900}};
    r.areas = {wall};
    r.cfg.max_time_ms = 500;
    const RunClock frozen{std::chrono::microseconds(0)};
    auto result = optimize_with_progress({.sheet = r.sheet, .areas = r.areas, .config = r.cfg, .clock = frozen});
    ASSERT_TRUE(result.has_value()) << result.error().message();
    ASSERT_EQ(result->assembly_maps.size(), 1u);
    const AssemblyMap& map = result->assembly_maps.front();

    // Solid rectangles of every piece, in wall coordinates.
    std::vector<Rect> solids;
    for (const AssemblyPlacement& p : map.placements) {
        for (const Rect& s : model::piece_geometry(p.width, p.height, model::piece_cutouts(p))) {
            solids.push_back(Rect{p.x + s.x, p.y + s.y, s.width, s.height});
        }
    }
    Mm2 covered = 0;
    for (std::size_t i = 0; i < solids.size(); ++i) {
        const Rect& a = solids[i];
        covered += a.area();
        EXPECT_LE(a.right(), 3600u);
        EXPECT_LE(a.top(), 2500u);
        const Rect& w = wall.voids[0].rect();
        const bool hits_window = a.x < w.right() && w.x < a.right() && a.y < w.top() && w.y < a.top();
        EXPECT_FALSE(hits_window);
        for (std::size_t j = i + 1; j < solids.size(); ++j) {
            const Rect& b = solids[j];
            const bool overlap = a.x < b.right() && b.x < a.right() && a.y < b.top() && b.y < a.top();
            EXPECT_FALSE(overlap) << i << " " << j;
        }
    }
    EXPECT_EQ(covered, Mm2{3600} * 2500 - Mm2{1000} * 900);

    // A vertical joint: one piece's right edge against another's left edge, side by side.
    for (const AssemblyPlacement& p : map.placements) {
        for (const AssemblyPlacement& q : map.placements) {
            const bool side_by_side = p.x + p.width == q.x && p.y < q.y + q.height && q.y < p.y + p.height;
            if (side_by_side) {
                EXPECT_EQ((p.x + p.width) % 600, 0u) << p.panel_id << " | " << q.panel_id;
            }
        }
    }

    std::set<std::string> serials;
    for (const PartLabel& l : result->part_labels) serials.insert(l.serial_code);
    std::set<std::string> expected;
    for (std::size_t i = 1; i <= map.placements.size(); ++i) expected.insert(fmt::format("A1-{:02}", i));
    EXPECT_EQ(serials, expected);
}

}  // namespace
}  // namespace korva::solver
