/*
 * Runs request validation over a table of cases, where each case makes a small change to a valid
 * request and names the exact error text, or none. Several cases plant two faults at once, so the
 * table fixes the order of the checks as well as their results: stock sheets, then a stock source,
 * then the list of areas, then one area after another. A second group builds errors directly and
 * compares their kind and both ways of formatting them. The cases share no state, since a fresh
 * request is built for each.
 */
#include "model/validation.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace korva::model {
namespace {

// With no max_quantity the plate counts as a stock source; a value of 0 takes it out of stock,
// which the source cases rely on. The usable size is each side less twice the trim: 1000 wide with
// trim 500 leaves 0 and is refused, with trim 499 it leaves 2 and passes. Twice a trim of 2^31 is
// 2^32, which 32-bit arithmetic would wrap to 0 and so hide the fault.
StockSheet plate(std::string id, Mm w, Mm h, Mm trim, std::optional<Mm> max_quantity = {}) {
    StockSheet s;
    s.id = std::move(id);
    s.width = w;
    s.height = h;
    s.kerf = 4;
    s.edge_trim = trim;
    s.max_quantity = max_quantity;
    return s;
}

OffcutSheet offcut(Mm w, Mm h, Mm quantity) {
    OffcutSheet o;
    o.id = "O1";
    o.width = w;
    o.height = h;
    o.quantity = quantity;
    return o;
}

// With the default size the area passes validation as it is, so a case has to spell out just the
// field it breaks. The expected texts quote 3000x2500, so changing these defaults means changing
// them too.
TargetArea area(std::string id, Mm w = 3000, Mm h = 2500) {
    TargetArea a;
    a.id = std::move(id);
    a.name = "Wall";
    a.quantity = 1;
    a.width = w;
    a.height = h;
    a.min_piece_width = 100;
    return a;
}

// The end of a void can pass the 32-bit range: y = 4294967295 with h = 1 would wrap to 0 and look
// as if it lay inside the area, so one case expects the bounds error for exactly that.
VoidRect hole(std::string id, Mm x, Mm y, Mm w, Mm h) { return VoidRect{std::move(id), x, y, w, h}; }

struct Request {
    StockSheet sheet = plate("S1", 2440, 1220, 10);
    std::vector<TargetArea> areas{area("A1")};
    OptimizationConfig config;
};

struct Case {
    const char* name;
    std::function<void(Request&)> change;
    const char* error;  // nullptr: valid
};

const Case kCases[] = {
    {"a plain request is valid", [](Request&) {}, nullptr},
    // Edge trim of the stock sheets.
    {"trim leaves nothing", [](Request& r) { r.sheet = plate("S1", 1000, 2000, 500); },
     "invalid stock sheet 'S1': usable dimensions must be positive after edge trim (1000x2000 mm, "
     "trim=500 mm)"},
    {"trim one below half passes", [](Request& r) { r.sheet = plate("S1", 1000, 2000, 499); },
     nullptr},
    {"trim of 2^31 fails on any size",
     [](Request& r) { r.sheet = plate("S1", 4294967295u, 4294967295u, 2147483648u); },
     "invalid stock sheet 'S1': usable dimensions must be positive after edge trim "
     "(4294967295x4294967295 mm, trim=2147483648 mm)"},
    {"zero width fails also untrimmed", [](Request& r) { r.sheet = plate("S1", 0, 2000, 0); },
     "invalid stock sheet 'S1': usable dimensions must be positive after edge trim (0x2000 mm, "
     "trim=0 mm)"},
    {"a bad extra sheet is named before any other fault",
     [](Request& r) {
         // X1 is fine and X2 has 100 - 2 * 50 = 0 left, so the search has to reach the second
         // extra sheet. The cleared area list is a second fault that must not be reported ahead of
         // it.
         r.config.extra_sheets = {plate("X1", 3000, 1500, 5), plate("X2", 100, 100, 50)};
         r.areas.clear();
     },
     "invalid stock sheet 'X2': usable dimensions must be positive after edge trim (100x100 mm, "
     "trim=50 mm)"},
    {"trim is checked even when not applied",
     [](Request& r) {
         r.sheet = plate("S1", 1000, 2000, 500);
         r.config.apply_edge_trim = false;
     },
     "invalid stock sheet 'S1': usable dimensions must be positive after edge trim (1000x2000 mm, "
     "trim=500 mm)"},
    // A stock source.
    {"no plate and only empty offcuts",
     [](Request& r) {
         r.sheet.max_quantity = 0;
         r.config.available_offcuts = {offcut(500, 500, 0)};
     },
     "no feasible packing solution found: en az bir stok plaka veya kullanılabilir artan parça "
     "gereklidir"},
    {"an offcut of width 0 counts for nothing",
     [](Request& r) {
         r.sheet.max_quantity = 0;
         r.config.available_offcuts = {offcut(0, 500, 3)};
     },
     "no feasible packing solution found: en az bir stok plaka veya kullanılabilir artan parça "
     "gereklidir"},
    {"one usable offcut is a source",
     [](Request& r) {
         // A 500x500 offcut is far smaller than the 3000x2500 area, yet the request is valid: the
         // check asks whether there is stock, not whether it suffices.
         r.sheet.max_quantity = 0;
         r.config.available_offcuts = {offcut(500, 500, 1)};
     },
     nullptr},
    {"an enabled extra sheet is a source",
     [](Request& r) {
         r.sheet.max_quantity = 0;
         r.config.extra_sheets = {plate("X1", 3000, 1500, 5, 2)};
     },
     nullptr},
    {"no source is reported before empty areas",
     [](Request& r) {
         r.sheet.max_quantity = 0;
         r.areas.clear();
     },
     "no feasible packing solution found: en az bir stok plaka veya kullanılabilir artan parça "
     "gereklidir"},
    {"empty areas", [](Request& r) { r.areas.clear(); }, "target areas list cannot be empty"},
    // Area sizes.
    {"area of width 0",
     [](Request& r) {
         r.areas[0].width = 0;
         r.areas[0].quantity = 3;
     },
     "invalid target area 'A1': width=0, height=2500, quantity=3 must all be positive"},
    {"area of quantity 0", [](Request& r) { r.areas[0].quantity = 0; },
     "invalid target area 'A1': width=3000, height=2500, quantity=0 must all be positive"},
    {"min piece width equal to the shorter side passes",
     [](Request& r) { r.areas[0].min_piece_width = 2500; }, nullptr},
    {"min piece width above the shorter side", [](Request& r) { r.areas[0].min_piece_width = 2501; },
     "minimum piece width (2501 mm) exceeds area dimensions (3000x2500 mm) for area 'A1'"},
    {"joist spacing 0", [](Request& r) { r.areas[0].joist_spacing = 0; },
     "invalid joist spacing (0 mm) for area 'A1': joist spacing must be greater than 0"},
    {"joist spacing 1 passes", [](Request& r) { r.areas[0].joist_spacing = 1; }, nullptr},
    // Voids.
    {"void of height 0", [](Request& r) { r.areas[0].voids = {hole("V1", 10, 10, 100, 0)}; },
     "invalid void 'V1' in area 'A1': void width and height must be positive"},
    {"void ending on the area's edge passes",
     [](Request& r) { r.areas[0].voids = {hole("V1", 2000, 1500, 1000, 1000)}; }, nullptr},
    {"void one past the edge",
     [](Request& r) { r.areas[0].voids = {hole("V1", 2001, 0, 1000, 100)}; },
     "invalid void 'V1' in area 'A1': void (2001,0 1000x100) exceeds area bounds (3000x2500)"},
    {"void end held at the 32-bit top",
     [](Request& r) { r.areas[0].voids = {hole("V1", 0, 4294967295u, 10, 1)}; },
     "invalid void 'V1' in area 'A1': void (0,4294967295 10x1) exceeds area bounds (3000x2500)"},
    {"whole-area void named also when second",
     [](Request& r) {
         r.areas[0].voids = {hole("V1", 0, 0, 100, 100), hole("V2", 0, 0, 3000, 2500)};
     },
     "invalid void 'V2' in area 'A1': void covers the entire target area"},
    {"two halves that cover the area pass",
     [](Request& r) {
         // 1500 + 1500 = 3000 leaves nothing of the area, but voids are measured one by one
         // against it, so neither covers the whole.
         r.areas[0].voids = {hole("V1", 0, 0, 1500, 2500), hole("V2", 1500, 0, 1500, 2500)};
     },
     nullptr},
    {"overlapping voids above the area's size pass",
     [](Request& r) {
         // The voids overlap between x = 1000 and 2000. Their areas add up to 10,000,000 mm2
         // against 7,500,000 for the area, which shows that their sum is not held against it.
         r.areas[0].voids = {hole("V1", 0, 0, 2000, 2500), hole("V2", 1000, 0, 2000, 2500)};
     },
     nullptr},
    // Order between and within areas.
    {"the first area's fault comes first",
     [](Request& r) {
         // A2 has width 0, a fault of an earlier check than the void's. A1 still wins, because an
         // area goes through its checks to the end before the next one starts.
         r.areas[0].voids = {hole("V1", 0, 0, 0, 10)};
         r.areas.push_back(area("A2", 0, 10));
     },
     "invalid void 'V1' in area 'A1': void width and height must be positive"},
    {"a size fault comes before a void fault",
     [](Request& r) {
         r.areas.push_back(area("A2"));
         r.areas[1].voids = {hole("V9", 0, 0, 0, 10)};
         r.areas[1].min_piece_width = 9000;
     },
     "minimum piece width (9000 mm) exceeds area dimensions (3000x2500 mm) for area 'A2'"},
    {"joist spacing comes before voids",
     [](Request& r) {
         r.areas[0].voids = {hole("V1", 0, 0, 0, 10)};
         r.areas[0].joist_spacing = 0;
     },
     "invalid joist spacing (0 mm) for area 'A1': joist spacing must be greater than 0"},
    {"void size comes before the next void's bounds",
     [](Request& r) {
         // V1 ends at 5010, past 3000, and V2 has height 0. The bounds of V1 come first, so a void
         // gets its size and bounds checks together rather than in two passes over the list.
         r.areas[0].voids = {hole("V1", 5000, 0, 10, 10), hole("V2", 0, 0, 10, 0)};
     },
     "invalid void 'V1' in area 'A1': void (5000,0 10x10) exceeds area bounds (3000x2500)"},
};

TEST(ValidateRequest, ChecksInOrderWithTheirTexts) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Request r;
        c.change(r);
        const auto result = validate_request(r.sheet, r.areas, r.config);
        if (c.error == nullptr) {
            // The message after << is evaluated just when the expectation fails, so error() is not
            // called on a result that holds a value.
            EXPECT_TRUE(result.has_value()) << result.error().message();
        } else {
            // Has to be ASSERT: a result with a value has no error to read in the next line. It
            // also ends the test, leaving the later cases unrun.
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().message(), c.error);
        }
    }
}

TEST(ValidateRequest, ErrorCarriesKindAndData) {
    Request r;
    r.sheet = plate("S1", 1000, 2000, 500);
    const auto result = validate_request(r.sheet, r.areas, r.config);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), EngineError::Kind::InvalidStockSheet);
    EXPECT_EQ(result.error(), EngineError(EngineError::InvalidStockSheet{"S1", 1000, 2000, 500}));
}

TEST(EngineError, TextForms) {
    struct TextCase {
        EngineError error;
        EngineError::Kind kind;
        const char* text;
    };
    // The budget texts group digits by thousands, as in 12,500 and 1,234,567, while the millimetre
    // values stay plain, as in 3000x1300. Mixing up the two styles breaks these cases.
    const TextCase cases[] = {
        {EngineError::InvalidStockSheet{"P", 1, 2, 3}, EngineError::Kind::InvalidStockSheet,
         "invalid stock sheet 'P': usable dimensions must be positive after edge trim (1x2 mm, "
         "trim=3 mm)"},
        {EngineError::InvalidTargetArea{"A", 0, 5, 6}, EngineError::Kind::InvalidTargetArea,
         "invalid target area 'A': width=0, height=5, quantity=6 must all be positive"},
        {EngineError::EmptyTargetAreas{}, EngineError::Kind::EmptyTargetAreas,
         "target areas list cannot be empty"},
        {EngineError::PieceDoesNotFit{3000, 1300, 2420, 1200}, EngineError::Kind::PieceDoesNotFit,
         "piece 3000x1300 mm cannot fit on usable sheet area 2420x1200 mm"},
        {EngineError::MinPieceWidthExceedsArea{"A", 700, 600, 500},
         EngineError::Kind::MinPieceWidthExceedsArea,
         "minimum piece width (700 mm) exceeds area dimensions (600x500 mm) for area 'A'"},
        {EngineError::InvalidJoistSpacing{"A", 7000, "çok geniş"},
         EngineError::Kind::InvalidJoistSpacing,
         "invalid joist spacing (7000 mm) for area 'A': çok geniş"},
        {EngineError::InvalidVoid{"V", "A", "r"}, EngineError::Kind::InvalidVoid,
         "invalid void 'V' in area 'A': r"},
        {EngineError::no_feasible_packing(std::string(kReasonEmptyStockPool)),
         EngineError::Kind::NoFeasiblePacking,
         "no feasible packing solution found: stok plaka ve artan parça havuzu boş"},
        {EngineError::BudgetTooSmall{100, 1000, 1000}, EngineError::Kind::BudgetTooSmall,
         "the time budget of 100 ms is too small for 1,000 areas; allow at least 1,000 ms or split the "
         "request"},
        {EngineError::BudgetTooSmall{12500, 1234567, 1234567}, EngineError::Kind::BudgetTooSmall,
         "the time budget of 12,500 ms is too small for 1,234,567 areas; allow at least 1,234,567 ms or "
         "split the request"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.kind(), c.kind);
        EXPECT_EQ(solver::format_engine_error(c.error), c.text);
        EXPECT_EQ(fmt::format("{}", c.error), c.text);
    }
    // Kinds are numbered in their declared order.
    EXPECT_EQ(static_cast<int>(EngineError::Kind::InvalidStockSheet), 0);
    // With the 0 above, these two numbers catch a kind inserted ahead of them, which would shift
    // them up.
    EXPECT_EQ(static_cast<int>(EngineError::Kind::NoFeasiblePacking), 7);
    EXPECT_EQ(static_cast<int>(EngineError::Kind::BudgetTooSmall), 8);
    // Ids with braces are written as they are, never read as format fields.
    EXPECT_EQ(solver::format_engine_error(EngineError::InvalidVoid{"{}", "{0}", "{"}),
              "invalid void '{}' in area '{0}': {");
}

TEST(EngineError, TurkishReasonsAreUtf8) {
    // "kullanılabilir" holds U+0131 (C4 B1), "parça" U+00E7 (C3 A7).
    const std::string_view r = kReasonNoStockSource;
    // find and substr count bytes, so 6 past the start of "kullan" is the first of the two bytes
    // of the next letter.
    EXPECT_EQ(r.substr(r.find("kullan") + 6, 2), "\xC4\xB1");
    EXPECT_EQ(r.substr(r.find("par") + 3, 2), "\xC3\xA7");
    // Bytes, not letters: the sentence has 63 characters and two of them take two bytes.
    EXPECT_EQ(r.size(), 65u);
    EXPECT_EQ(fmt::format(fmt::runtime(kReasonCapsPanelTooLarge), "P-1", 1200, 600),
              "Seçili stok plaka boyları veya adet sınırları 'P-1 (1200x600)' paneli için yetersiz");
}

}  // namespace
}  // namespace korva::model
