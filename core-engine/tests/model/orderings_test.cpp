/*
 * Fixes the order produced by the comparators of the engine, from floats with NaN to templates,
 * panels, labels, stored rows and grid points. The tests pass small records through a sorting
 * helper that works on a copy, then compare ids or whole values with a list worked out by hand.
 * Inputs are arranged so that an early key ties and a later one must decide. Some expected lists
 * keep equal elements in input order, so they need a stable sort as well as a correct comparator.
 * Comparators with float keys are also run through a check of the ordering laws, because a plain
 * less-than on NaN breaks them.
 */
#include "model/orderings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "kavdb/rows.hpp"

namespace korva {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Takes the values by copy, so a const input can be sorted several times under different
// orderings. Tests below rely on equal elements staying in input order.
template <class T, class Ordering>
std::vector<T> sorted(std::vector<T> values, const Ordering& ordering) {
    model::sort_by(values, ordering);
    return values;
}

// The four laws of a strict weak ordering over every pair and triple of `values`.
template <class T, class Less>
void expect_strict_weak(const std::vector<T>& values, const Less& less) {
    // Two elements are equivalent when neither goes before the other, which is how a sort sees a
    // tie.
    auto equiv = [&](const T& a, const T& b) { return !less(a, b) && !less(b, a); };
    for (const T& a : values) {
        EXPECT_FALSE(less(a, a));
        for (const T& b : values) {
            if (less(a, b)) {
                EXPECT_FALSE(less(b, a));
            }
            for (const T& c : values) {
                if (less(a, b) && less(b, c)) {
                    EXPECT_TRUE(less(a, c));
                }
                // The law that NaN breaks under a plain less-than: 1 and NaN would tie, NaN and 2
                // would tie, yet 1 goes before 2. A sort given such an order has undefined
                // results.
                if (equiv(a, b) && equiv(b, c)) {
                    EXPECT_TRUE(equiv(a, c));
                }
            }
        }
    }
}

// Two NaNs are needed to test that they tie with each other, and both zeros to test that their
// sign is ignored.
const std::vector<double> kFloats{kNaN, 1.0, -kInf, 0.0, -0.0, kInf, -1.0, kNaN, 2.5};

TEST(Orderings, FloatKeysStayStrictWeakWithNaN) {
    expect_strict_weak(kFloats, [](double a, double b) { return model::compare_float_asc(a, b) < 0; });
    expect_strict_weak(kFloats, [](double a, double b) { return model::compare_float_desc(a, b) < 0; });

    // NaN after every number, in both directions; NaNs equal among themselves.
    EXPECT_LT(model::compare_float_asc(kInf, kNaN), 0);
    // Descending is not ascending with the arguments swapped, as that would bring NaN to the
    // front. Here even minus infinity, the last number when descending, still precedes it.
    EXPECT_LT(model::compare_float_desc(-kInf, kNaN), 0);
    EXPECT_EQ(model::compare_float_asc(kNaN, kNaN), 0);
    // The zeros must tie so that the next key can decide between records holding them.
    EXPECT_EQ(model::compare_float_asc(0.0, -0.0), 0);
}

// The pieces argument only sets how many default placements exist; the waste ordering by index
// uses that count to break ties.
CuttingTemplate tpl(std::string id, bool offcut, Mm repeats, double waste, std::size_t pieces = 0) {
    CuttingTemplate t;
    t.template_id = std::move(id);
    t.is_offcut = offcut;
    t.repeat_count = repeats;
    t.waste_percent = waste;
    t.placements.resize(pieces);
    return t;
}

std::vector<std::string> template_ids(const std::vector<CuttingTemplate>& list) {
    std::vector<std::string> ids;
    for (const auto& t : list) ids.push_back(t.template_id);
    return ids;
}

// Plates come before offcuts, then higher repeat counts, then lower waste. The offcut has one
// repeat like two of the plates, and it lands last because its kind is looked at first.
TEST(Orderings, TemplateRank) {
    const std::vector<CuttingTemplate> in{
        tpl("plate-1x", false, 1, 5.0), tpl("plate-3x", false, 3, 9.0), tpl("offcut", true, 1, 50.0),
        tpl("plate-1x-low", false, 1, 2.0)};
    EXPECT_EQ(template_ids(sorted(in, solver::by_template_rank{})),
              (std::vector<std::string>{"plate-3x", "plate-1x-low", "plate-1x", "offcut"}));

    // NaN waste: NaNs keep their input order among themselves, after the numbered ones.
    const std::vector<CuttingTemplate> nan_in{tpl("n1", false, 1, kNaN), tpl("w5", false, 1, 5.0),
                                              tpl("n2", false, 1, kNaN), tpl("w3", false, 1, 3.0)};
    EXPECT_EQ(template_ids(sorted(nan_in, solver::by_template_rank{})),
              (std::vector<std::string>{"w3", "w5", "n1", "n2"}));
    // The list has equal keys and NaN waste together, the mix in which an unsound comparator would
    // show.
    expect_strict_weak(nan_in, solver::by_template_rank{});
    // Earlier keys still decide before a NaN is looked at.
    const std::vector<CuttingTemplate> keyed{tpl("nan-2x", false, 2, kNaN), tpl("w-3x", false, 3, 1.0),
                                             tpl("nan-off", true, 1, kNaN)};
    EXPECT_EQ(template_ids(sorted(keyed, solver::by_template_rank{})),
              (std::vector<std::string>{"w-3x", "nan-2x", "nan-off"}));
}

// Sorts positions in the list, not the templates, so an index must be valid for the list given to
// the comparator. Waste 20 leads; at 10 the template with 2 pieces goes before the one with 3; the
// NaNs come last and are again ordered by piece count, 0 before 1.
TEST(Orderings, TemplateWasteDescByIndex) {
    const std::vector<CuttingTemplate> list{tpl("a", false, 1, 10.0, 3), tpl("b", false, 1, kNaN, 1),
                                            tpl("c", false, 1, 10.0, 2), tpl("d", false, 1, 20.0, 9),
                                            tpl("e", false, 1, kNaN, 0)};
    const packer::by_template_waste_desc order{list};
    EXPECT_EQ(sorted(std::vector<std::size_t>{0, 1, 2, 3, 4}, order),
              (std::vector<std::size_t>{3, 2, 0, 4, 1}));
    expect_strict_weak(std::vector<std::size_t>{0, 1, 2, 3, 4}, order);
}

// Cut-outs default to none, which makes the net area equal to width x height.
PanelSpec panel(std::string id, Mm w, Mm h, std::vector<VoidRect> cutouts = {}) {
    PanelSpec p;
    p.id = std::move(id);
    p.width = w;
    p.height = h;
    p.quantity = 1;
    p.cutouts = std::move(cutouts);
    return p;
}

std::vector<std::string> panel_ids(const std::vector<PanelSpec>& list) {
    std::vector<std::string> ids;
    for (const auto& p : list) ids.push_back(p.id);
    return ids;
}

TEST(Orderings, PanelsByNetArea) {
    // The notched panel is the largest by width x height but the smallest by net area.
    const std::vector<PanelSpec> in{
        panel("notched", 1000, 600, {VoidRect{"n", 0, 0, 500, 600}}),  // 300000
        panel("P-b", 800, 500),                                          // 400000
        panel("P-a", 800, 500),                                          // same area and width
        panel("wide", 1000, 400),                                        // 400000, wider
    };
    // Three panels tie at 400000. The width of 1000 puts one in front, and the id then places P-a
    // before P-b, against their input order.
    EXPECT_EQ(panel_ids(sorted(in, panelizer::by_net_area_desc{})),
              (std::vector<std::string>{"wide", "P-a", "P-b", "notched"}));
}

// The flag chooses the leading key. With true it is the longer side, so 2400 and 800 go before
// both squares; with false it is the net area, so the squares at 360000 lead. The notched panel
// counts as 480000 - 240000 = 240000.
TEST(Orderings, PieceSizeForTheCascade) {
    const std::vector<PanelSpec> in{
        panel("long-thin", 2400, 100),                                   // longer 2400, 240000
        panel("square", 600, 600),                                       // longer 600, 360000
        panel("notched", 600, 800, {VoidRect{"n", 0, 0, 600, 400}}),     // longer 800, 240000
        panel("square-2", 600, 600),
    };
    EXPECT_EQ(panel_ids(sorted(in, ga_cascade::by_piece_size{true})),
              (std::vector<std::string>{"long-thin", "notched", "square", "square-2"}));
    EXPECT_EQ(panel_ids(sorted(in, ga_cascade::by_piece_size{false})),
              (std::vector<std::string>{"square", "square-2", "long-thin", "notched"}));
}

// A bare record is enough because the comparator works on any type with these members.
struct Item {
    std::string id;
    Mm width = 0;
    Mm height = 0;
};
// Holds the net area apart from the sides, so the two can disagree as they do for a notched piece.
struct FreeItem {
    std::string id;
    Mm2 net_area = 0;
    Mm width = 0;
    Mm height = 0;
};

template <class T>
std::vector<std::string> ids_of(const std::vector<T>& list) {
    std::vector<std::string> ids;
    for (const auto& e : list) ids.push_back(e.id);
    return ids;
}

TEST(Orderings, SortStrategies) {
    const std::vector<Item> in{{"b", 500, 480}, {"a", 600, 400}, {"c", 400, 600}, {"d", 100, 100}};
    struct Case {
        std::uint8_t strategy;
        std::vector<std::string> order;
    };
    // Three items share the area 240000, so the strategies differ only in the sides they prefer: 1
    // takes the longer side, 2 the shorter, 3 the width and 4 the height. The unlisted value 9
    // gives the same order as 4, so an unknown strategy falls back to height and is not rejected.
    const Case cases[] = {
        // Areas tie at 240000; the longer side 600 wins, then id.
        {0, {"a", "c", "b", "d"}},
        {1, {"a", "c", "b", "d"}},
        // Shorter side 480 against 400.
        {2, {"b", "a", "c", "d"}},
        {3, {"a", "b", "c", "d"}},
        {4, {"c", "b", "a", "d"}},
        {9, {"c", "b", "a", "d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.strategy));
        EXPECT_EQ(ids_of(sorted(in, guillotine::by_sort_strategy{c.strategy})), c.order);
    }
    // The free-cut packer uses the net area as the area.
    const std::vector<FreeItem> free_in{{"big-notched", 100000, 600, 400}, {"plain", 240000, 500, 480}};
    EXPECT_EQ(ids_of(sorted(free_in, free_cut::by_sort_strategy{0})),
              (std::vector<std::string>{"plain", "big-notched"}));
    EXPECT_EQ(ids_of(sorted(free_in, free_cut::by_sort_strategy{1})),
              (std::vector<std::string>{"big-notched", "plain"}));
}

// A code is a capital A, at most one plus sign, then digits up to the u32 limit. Leading zeros are
// accepted, so A007 is 7. Whatever does not fit, 4294967296 included, becomes kMaxMm and not an
// error, which is why such labels end up behind the numbered ones.
TEST(Orderings, AreaCodeNumber) {
    struct Case {
        const char* code;
        Mm number;
    };
    const Case cases[] = {
        {"A7", 7},          {"A+7", 7},        {"A007", 7},        {"A0", 0},
        {"A4294967295", 4294967295u},          {"", kMaxMm},       {"A", kMaxMm},
        {"A+", kMaxMm},     {"A-7", kMaxMm},   {"B3", kMaxMm},     {"A7b", kMaxMm},
        {"A4294967296", kMaxMm},               {"A++7", kMaxMm},   {"A 7", kMaxMm},
        {"a7", kMaxMm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(labels::area_code_number(c.code), c.number);
    }
}

PartLabel label(std::string serial, std::string area_code, Mm copy) {
    PartLabel l;
    l.serial_code = std::move(serial);
    l.area_code = std::move(area_code);
    l.area_copy = copy;
    return l;
}

TEST(Orderings, LabelsByAreaCode) {
    // As text A10 would go before A9, so this input separates numeric from alphabetical order. The
    // empty code and X1 share the fallback number and are told apart by their copy, 0 before 1.
    const std::vector<PartLabel> in{label("s1", "A10", 1), label("s2", "A9", 2), label("s3", "X1", 1),
                                    label("s4", "A+9", 1), label("s5", "", 0)};
    std::vector<std::string> serials;
    // Looping over the call directly is valid because the result is returned by value and the loop
    // keeps that temporary alive.
    for (const auto& l : sorted(in, labels::by_area_code{})) serials.push_back(l.serial_code);
    // A+9 and A9 are both area 9, then area_copy decides; X1 and "" follow, by area_copy.
    EXPECT_EQ(serials, (std::vector<std::string>{"s4", "s2", "s1", "s5", "s3"}));
}

// The sizes stay at their defaults, so in the placement key test width and height always tie and
// the panel id has to decide.
PlacedPiece placed(std::string id, Mm x, Mm y, Mm cut_order) {
    PlacedPiece p;
    p.panel_id = std::move(id);
    p.x = x;
    p.y = y;
    p.cut_order = cut_order;
    return p;
}

TEST(Orderings, PlacementIndices) {
    const std::vector<PlacedPiece> list{placed("b", 100, 0, 3), placed("a", 100, 0, 2),
                                        placed("c", 0, 50, 1), placed("d", 0, 0, 2)};
    // Sheet position goes by y first: the three pieces at y = 0 come before the one at y = 50,
    // although that one has x = 0.
    EXPECT_EQ(sorted(std::vector<std::size_t>{0, 1, 2, 3}, labels::by_sheet_position{list}),
              (std::vector<std::size_t>{3, 1, 0, 2}));
    // Pieces 1 and 3 share cut order 2. Index 3 comes first because it lies at x = 0 against 100,
    // so the tie is settled by position and not by input order.
    EXPECT_EQ(sorted(std::vector<std::size_t>{0, 1, 2, 3}, labels::by_cut_order{list}),
              (std::vector<std::size_t>{2, 3, 1, 0}));
    // Placement keys: x, y, width, height, panel id.
    std::vector<std::string> ids;
    // Here x goes before y, the reverse of the sheet position order, so the piece at (0, 50)
    // precedes those at (100, 0).
    for (const auto& p : sorted(list, solver::by_placement_key{})) ids.push_back(p.panel_id);
    EXPECT_EQ(ids, (std::vector<std::string>{"d", "c", "a", "b"}));
}

// Stored rows are listed newest or largest first. Fields not named in the initializers keep their
// defaults, so whole rows can be compared for equality.
TEST(Orderings, WorkspaceRows) {
    auto audit_at = [](std::uint64_t t) { return kavdb::AuditLogEntry{.timestamp_ms = t}; };
    const std::vector<kavdb::AuditLogEntry> audit{audit_at(100), audit_at(300), audit_at(200)};
    EXPECT_EQ(sorted(audit, kavdb::by_timestamp_desc{}),
              (std::vector<kavdb::AuditLogEntry>{audit_at(300), audit_at(200), audit_at(100)}));

    auto entry = [](std::uint64_t revision, std::uint64_t t) {
        return kavdb::StockLedgerEntry{.revision = revision, .timestamp_ms = t};
    };
    // A higher revision wins even with an older timestamp: revision 2 at time 10 goes before
    // revision 1 at 70. Within a revision the later time comes first.
    const std::vector<kavdb::StockLedgerEntry> ledger{entry(1, 50), entry(2, 10), entry(1, 70),
                                                      entry(2, 10)};
    EXPECT_EQ(sorted(ledger, kavdb::by_revision_desc{}),
              (std::vector<kavdb::StockLedgerEntry>{entry(2, 10), entry(2, 10), entry(1, 70),
                                                    entry(1, 50)}));

    // Creation times are ordered as text. A shorter string that is a prefix of another is the
    // smaller one, so 2024-05 falls behind 2024-05-01T10:00 in descending order. This matches time
    // order only while the strings share one year-first format.
    auto job = [](std::string created) { return kavdb::JobRow{.created_at = std::move(created)}; };
    const std::vector<kavdb::JobRow> jobs{job("2024-04-30T23:59"), job("2024-05-01T10:00"),
                                          job("2024-05")};
    EXPECT_EQ(sorted(jobs, kavdb::by_created_at_desc{}),
              (std::vector<kavdb::JobRow>{job("2024-05-01T10:00"), job("2024-05"),
                                          job("2024-04-30T23:59")}));

    // 65536 x 65536 overflows 32 bits; the area is formed in 64.
    auto offcut = [](Mm w, Mm h) { return kavdb::OffcutRow{.width = w, .height = h}; };
    // In 32 bits the large area would wrap to exactly 0 and sort last instead of first.
    const std::vector<kavdb::OffcutRow> offcuts{offcut(100, 100), offcut(65536, 65536),
                                                offcut(300, 10)};
    EXPECT_EQ(sorted(offcuts, kavdb::by_offcut_area_desc{}),
              (std::vector<kavdb::OffcutRow>{offcut(65536, 65536), offcut(100, 100),
                                             offcut(300, 10)}));
}

StockSheet stock(std::string id, Mm w, Mm h) {
    StockSheet s;
    s.id = std::move(id);
    s.width = w;
    s.height = h;
    return s;
}

OffcutSheet offcut(std::string id, Mm w, Mm h) {
    OffcutSheet o;
    o.id = std::move(id);
    o.width = w;
    o.height = h;
    return o;
}

TEST(Orderings, SheetsAndOffcuts) {
    // The two larger sheets both cover 20000 and come out in input order, whichever way they are
    // turned.
    const std::vector<StockSheet> sheets{stock("small", 100, 100), stock("big-1", 200, 100),
                                         stock("big-2", 100, 200)};
    EXPECT_EQ(ids_of(sorted(sheets, solver::by_sheet_area_desc{})),
              (std::vector<std::string>{"big-1", "big-2", "small"}));

    // Three offcuts tie at 20000. The descending order puts the width of 200 ahead, so tall drops
    // behind both wide ones despite coming first in the input. The ascending order leaves the
    // three in input order.
    const std::vector<OffcutSheet> offcuts{offcut("tall", 100, 200), offcut("wide", 200, 100),
                                           offcut("small", 50, 50), offcut("wide-2", 200, 100)};
    EXPECT_EQ(ids_of(sorted(offcuts, solver::by_offcut_size_desc{})),
              (std::vector<std::string>{"wide", "wide-2", "tall", "small"}));
    EXPECT_EQ(ids_of(sorted(offcuts, ga_cascade::by_offcut_area_asc{})),
              (std::vector<std::string>{"small", "tall", "wide", "wide-2"}));
}

// The 1 x 1 void is there only to mark the area as having one; its size hardly changes the area.
TargetArea target(std::string id, Mm w, Mm h, Mm q, bool with_void) {
    TargetArea a;
    a.id = std::move(id);
    a.width = w;
    a.height = h;
    a.quantity = q;
    if (with_void) a.voids = {VoidRect{"v", 0, 0, 1, 1}};
    return a;
}

TEST(Orderings, AreaIndices) {
    const std::vector<TargetArea> areas{target("huge-void", 9000, 9000, 9, true),
                                        target("small", 1000, 500, 1, false),
                                        target("long", 4000, 100, 1, false),
                                        target("long-many", 4000, 100, 5, false)};
    // Areas with a void go last, however large. Among the rest the longer side of 4000 leads, and
    // the quantity of 5 goes before 1.
    EXPECT_EQ(sorted(std::vector<std::size_t>{0, 1, 2, 3}, ga_cascade::by_area_gene_order{areas}),
              (std::vector<std::size_t>{3, 2, 1, 0}));
    // Demand is width x height x quantity, here 729000000, 500000, 400000 and 2000000 by index. A
    // void makes no difference to this order, so index 0 moves from last to first.
    EXPECT_EQ(sorted(std::vector<std::size_t>{0, 1, 2, 3}, ga_cascade::by_area_demand_desc{areas}),
              (std::vector<std::size_t>{0, 3, 1, 2}));
    // The three-way product saturates instead of wrapping.
    EXPECT_EQ(model::demand_of(4294967295u, 4294967295u, 4294967295u),
              std::numeric_limits<std::uint64_t>::max());
}

TEST(Orderings, PositionsAndPairs) {
    // The rectangle with x = 0 leads although its y of 9 is the largest, so x is compared before
    // y.
    const std::vector<VoidRect> cuts{{"c", 10, 5, 1, 1}, {"b", 10, 5, 1, 0}, {"a", 0, 9, 9, 9}};
    EXPECT_EQ(ids_of(sorted(cuts, model::by_rect_position{})),
              (std::vector<std::string>{"a", "b", "c"}));

    // The largest u32 guards against a signed comparison, where it would read as -1 and come
    // first.
    EXPECT_EQ(sorted(std::vector<std::uint32_t>{5, 4294967295u, 0, 5}, model::by_u32_asc{}),
              (std::vector<std::uint32_t>{0, 5, 5, 4294967295u}));

    using Pair = std::pair<std::uint32_t, std::uint32_t>;
    const std::vector<Pair> pairs{{2, 1}, {1, 9}, {2, 0}, {1, 3}};
    // Only the first number is compared, so (1, 9) stays ahead of (1, 3) as in the input. The pair
    // ordering on the next line looks at the second number too and swaps them.
    EXPECT_EQ(sorted(pairs, panelizer::by_first_value{}), (std::vector<Pair>{{1, 9}, {1, 3}, {2, 1}, {2, 0}}));
    EXPECT_EQ(sorted(pairs, panelizer::by_pair_asc{}), (std::vector<Pair>{{1, 3}, {1, 9}, {2, 0}, {2, 1}}));

    using Point = std::pair<std::int64_t, std::int64_t>;
    // Points are signed, so -3 must come before 0.
    EXPECT_EQ(sorted(std::vector<Point>{{0, 5}, {-3, 7}, {0, -1}}, dxf::by_point_asc{}),
              (std::vector<Point>{{-3, 7}, {0, -1}, {0, 5}}));

    const std::vector<Rect> rects{{500, 0, 1, 1}, {0, 300, 1, 1}, {0, 0, 1, 1}};
    // Rows come first: the rectangle at (500, 0) precedes the one at (0, 300).
    EXPECT_EQ(sorted(rects, min_partition::by_row_then_column{}),
              (std::vector<Rect>{{0, 0, 1, 1}, {500, 0, 1, 1}, {0, 300, 1, 1}}));

    // Only the point decides: the other fields of records at one point are not compared.
    struct Corner {
        Mm x = 0;
        Mm y = 0;
        Mm width = 0;
    };
    const free_cut::by_point_asc by_point;
    EXPECT_FALSE(by_point(Corner{1, 2, 10}, Corner{1, 2, 20}));
    EXPECT_FALSE(by_point(Corner{1, 2, 20}, Corner{1, 2, 10}));
    EXPECT_TRUE(by_point(Corner{1, 2, 20}, Corner{1, 3, 10}));
}

TEST(Orderings, PointOrderModes) {
    // Points below are index pairs into these two lists, not coordinates: (2, 1) stands for x =
    // 200, y = 50. An index must stay within its list.
    const std::vector<Mm> xs{0, 100, 200, 1000};
    const std::vector<Mm> ys{0, 50, 600};
    using P = std::pair<std::size_t, std::size_t>;
    const std::vector<P> points{{1, 1}, {0, 2}, {2, 0}, {1, 0}, {2, 1}};
    // Mode 0 compares the y index first and then x, which walks the grid row by row.
    EXPECT_EQ(sorted(points, min_partition::by_point_order{0, xs, ys}),
              (std::vector<P>{{1, 0}, {2, 0}, {1, 1}, {2, 1}, {0, 2}}));
    // Mode 1 compares the x index first and then y, which walks it column by column.
    EXPECT_EQ(sorted(points, min_partition::by_point_order{1, xs, ys}),
              (std::vector<P>{{0, 2}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}));
    // Distances: (1,1) 50, (0,2) 0, (2,0) 0, (1,0) 0, (2,1) 50; then i + j.
    for (const std::uint8_t mode : {std::uint8_t{2}, std::uint8_t{3}}) {
        // The distance is to the nearest outer edge of the grid: (1, 1) is at (100, 50), so it is
        // min(100, 900, 50, 550) = 50. Among the zeros (1, 0) has the lowest index sum and leads.
        // Modes 2 and 3 agree on this input.
        EXPECT_EQ(sorted(points, min_partition::by_point_order{mode, xs, ys}),
                  (std::vector<P>{{1, 0}, {0, 2}, {2, 0}, {1, 1}, {2, 1}}));
    }
}

TEST(Orderings, FloatKeyedRecords) {
    struct Oriented {
        double value = 0;
        Mm length = 0;
        Mm height = 0;
    };
    // Densities 2, 0.5, NaN, 5 (area held at 1), 2.
    const std::vector<Oriented> items{{200, 10, 10}, {50, 10, 10}, {kNaN, 1, 1}, {5, 0, 0}, {800, 20, 20}};
    const auto by_density = sorted(items, dp_guillotine::by_value_density_desc{});
    EXPECT_EQ(by_density[0].value, 5);
    EXPECT_EQ(by_density[1].value, 200);
    EXPECT_EQ(by_density[2].value, 800);
    EXPECT_EQ(by_density[3].value, 50);
    EXPECT_TRUE(std::isnan(by_density[4].value));
    expect_strict_weak(items, dp_guillotine::by_value_density_desc{});

    using Weighted = std::tuple<double, Mm, Mm>;
    // The second element serves as a tag. Whole lists cannot be compared, since NaN is not equal
    // to itself, so the checks read the tags one by one.
    const std::vector<Weighted> weights{{1.0, 1, 1}, {kNaN, 2, 2}, {3.0, 3, 3}, {1.0, 4, 4}};
    EXPECT_EQ(std::get<1>(sorted(weights, solver::by_weight_desc{})[0]), 3u);
    EXPECT_EQ(std::get<1>(sorted(weights, solver::by_weight_desc{})[1]), 1u);
    EXPECT_EQ(std::get<1>(sorted(weights, solver::by_weight_desc{})[2]), 4u);
    EXPECT_EQ(std::get<1>(sorted(weights, solver::by_weight_desc{})[3]), 2u);

    using Named = std::pair<std::string, double>;
    // Equal values fall back to the name, and this holds for the NaNs too: z stands before y in
    // the input but after it in the result.
    const std::vector<Named> named{{"b", 1.0}, {"z", kNaN}, {"a", 1.0}, {"c", 0.5}, {"y", kNaN}};
    std::vector<std::string> names;
    for (const auto& n : sorted(named, packer::by_value_then_name{})) names.push_back(n.first);
    EXPECT_EQ(names, (std::vector<std::string>{"c", "a", "b", "y", "z"}));
    expect_strict_weak(named, packer::by_value_then_name{});

    struct Member {
        double score = 0;
        int tag = 0;
    };
    // Lower scores come first. The tags show that the ties, 2 before 5 and 1 before 4, keep their
    // input order, with NaN at the end.
    const std::vector<Member> population{{kNaN, 1}, {2.0, 2}, {-1.0, 3}, {kNaN, 4}, {2.0, 5}};
    std::vector<int> tags;
    for (const auto& m : sorted(population, ga_cascade::by_score_asc{})) tags.push_back(m.tag);
    EXPECT_EQ(tags, (std::vector<int>{3, 2, 5, 1, 4}));
}

TEST(Orderings, VerifierRectKeys) {
    using Key = std::tuple<std::string, Mm, Mm, Mm, Mm, std::uint64_t>;
    // The name stands first in the tuple but is not compared first, so the tuple's own less-than
    // would give another order. The narrower rectangle named z leads because its width of 5 is
    // below 10; then the name decides, and last the trailing number, 1 before 2.
    const std::vector<Key> keys{{"b", 0, 0, 10, 10, 1}, {"a", 0, 0, 10, 10, 2}, {"a", 0, 0, 10, 10, 1},
                                {"z", 0, 0, 5, 10, 0}};
    EXPECT_EQ(sorted(keys, verify::by_rect_key{}),
              (std::vector<Key>{{"z", 0, 0, 5, 10, 0}, {"a", 0, 0, 10, 10, 1}, {"a", 0, 0, 10, 10, 2},
                                {"b", 0, 0, 10, 10, 1}}));
}

}  // namespace
}  // namespace korva
