/*
 * Carries engine failures as values. Each failure is a small struct holding the data its message
 * needs; it converts to EngineError, and engine_failure wraps that for return as an EngineResult.
 * A reader branches on kind() or as(), or asks for text. message(), format_engine_error and the
 * fmt formatter all end in format_engine_error_to, so the wording of a failure is decided in one
 * place.
 */
#pragma once

#include <cstdint>
#include <expected>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "model/units.hpp"

namespace korva {

// The one error type of the whole engine: validation, sheet rules, packers, panelizer, driver.
// The alternatives stand in the kinds' declared order, so `kind()` is the variant's index.
struct EngineError {
    struct InvalidStockSheet {
        std::string sheet_id;
        Mm width = 0;
        Mm height = 0;
        Mm edge_trim = 0;
        friend bool operator==(const InvalidStockSheet&, const InvalidStockSheet&) = default;
    };
    struct InvalidTargetArea {
        std::string area_id;
        Mm width = 0;
        Mm height = 0;
        Count quantity = 0;
        friend bool operator==(const InvalidTargetArea&, const InvalidTargetArea&) = default;
    };
    struct EmptyTargetAreas {
        friend bool operator==(const EmptyTargetAreas&, const EmptyTargetAreas&) = default;
    };
    struct PieceDoesNotFit {
        Mm w = 0;
        Mm h = 0;
        Mm usable_w = 0;
        Mm usable_h = 0;
        friend bool operator==(const PieceDoesNotFit&, const PieceDoesNotFit&) = default;
    };
    struct MinPieceWidthExceedsArea {
        std::string area_id;
        Mm min = 0;
        Mm w = 0;
        Mm h = 0;
        friend bool operator==(const MinPieceWidthExceedsArea&,
                               const MinPieceWidthExceedsArea&) = default;
    };
    struct InvalidJoistSpacing {
        std::string area_id;
        Mm value = 0;
        std::string reason;
        friend bool operator==(const InvalidJoistSpacing&, const InvalidJoistSpacing&) = default;
    };
    struct InvalidVoid {
        std::string void_id;
        std::string area_id;
        std::string reason;
        friend bool operator==(const InvalidVoid&, const InvalidVoid&) = default;
    };
    // Equality compares the finished reason text, so two failures built from the same template
    // with different panel ids are not equal.
    struct NoFeasiblePacking {
        std::string reason;
        friend bool operator==(const NoFeasiblePacking&, const NoFeasiblePacking&) = default;
    };
    // A request too large for its time budget on any station, refused before the search.
    struct BudgetTooSmall {
        std::uint64_t budget_ms = 0;
        std::uint64_t areas = 0;
        // The budget that the message tells the caller to allow at least.
        std::uint64_t least_ms = 0;
        friend bool operator==(const BudgetTooSmall&, const BudgetTooSmall&) = default;
    };

    // Must list the kinds in the same order as Data: kind() casts the variant's index, so
    // InvalidTargetArea is 1 in both. Swapping two entries in only one of the lists still
    // compiles, but kind() then reports the wrong failure.
    enum class Kind : std::uint8_t {
        InvalidStockSheet,
        InvalidTargetArea,
        EmptyTargetAreas,
        PieceDoesNotFit,
        MinPieceWidthExceedsArea,
        InvalidJoistSpacing,
        InvalidVoid,
        NoFeasiblePacking,
        BudgetTooSmall,
    };

    using Data = std::variant<InvalidStockSheet, InvalidTargetArea, EmptyTargetAreas,
                              PieceDoesNotFit, MinPieceWidthExceedsArea, InvalidJoistSpacing,
                              InvalidVoid, NoFeasiblePacking, BudgetTooSmall>;
    Data data;

    // Picks EmptyTargetAreas by hand; a defaulted variant would start as its first alternative,
    // InvalidStockSheet.
    EngineError() : data(EmptyTargetAreas{}) {}
    // The constructors are not explicit, so a function that returns EngineError can simply return
    // one of the structs, as no_feasible_packing does.
    EngineError(InvalidStockSheet e) : data(std::move(e)) {}
    EngineError(InvalidTargetArea e) : data(std::move(e)) {}
    EngineError(EmptyTargetAreas e) : data(e) {}
    // This struct holds only numbers, so a move would gain nothing over the copy.
    EngineError(PieceDoesNotFit e) : data(e) {}
    EngineError(MinPieceWidthExceedsArea e) : data(std::move(e)) {}
    EngineError(InvalidJoistSpacing e) : data(std::move(e)) {}
    EngineError(InvalidVoid e) : data(std::move(e)) {}
    EngineError(NoFeasiblePacking e) : data(std::move(e)) {}
    EngineError(BudgetTooSmall e) : data(e) {}

    static EngineError no_feasible_packing(std::string reason) {
        return NoFeasiblePacking{std::move(reason)};
    }

    Kind kind() const { return static_cast<Kind>(data.index()); }
    // Gives a pointer into this error, or null when it holds another kind. The pointer is good
    // only while the error lives and is not assigned to. K has to be one of the alternatives of
    // Data, or the call does not compile.
    template <class K>
    const K* as() const {
        return std::get_if<K>(&data);
    }

    // The English message (the text form); see solver::format_engine_error.
    std::string message() const;

    // Two errors are equal when they hold the same alternative and all its fields match.
    friend bool operator==(const EngineError&, const EngineError&) = default;
};

// A value of the engine, or the engine's error.
template <class T>
using EngineResult = std::expected<T, EngineError>;

// The result converts to EngineResult<T> for any T, so a failing function can return it without
// naming its value type.
inline std::unexpected<EngineError> engine_failure(EngineError error) {
    return std::unexpected<EngineError>(std::move(error));
}

namespace model {
using korva::EngineError;
using korva::EngineResult;

// Reasons of NoFeasiblePacking, exactly as the engine words them (English or Turkish). Those
// with {} are fmt format strings.
inline constexpr std::string_view kReasonNoStockSource =
    "en az bir stok plaka veya kullanılabilir artan parça gereklidir";
// In English: the pool of stock sheets and offcuts is empty. kReasonEmptyPlatePool speaks of stock
// sheets alone.
inline constexpr std::string_view kReasonEmptyStockPool =
    "stok plaka ve artan parça havuzu boş";
// In English: the selected stock sheets could not place the remaining panels.
inline constexpr std::string_view kReasonCapsLeftPanels =
    "Seçili stok plakalar kalan panelleri yerleştiremedi";
// {}: panel id, width, height.
inline constexpr std::string_view kReasonCapsPanelTooLarge =
    "Seçili stok plaka boyları veya adet sınırları '{} ({}x{})' paneli için yetersiz";
// In English: the selected offcuts do not cover all panels and there is no active full sheet.
inline constexpr std::string_view kReasonOffcutsShortNoPlate =
    "Seçili artan parçalar tüm panelleri karşılamıyor ve aktif tam plaka yok";
inline constexpr std::string_view kReasonBspPlaceFailed =
    "failed to place remaining piece in guillotine BSP packer";
// In English: the stock sheet pool is empty.
inline constexpr std::string_view kReasonEmptyPlatePool =
    "stok plaka havuzu boş";
// {}: panel id, width, height.
inline constexpr std::string_view kReasonPanelFitsNoSheet =
    "panel '{}' ({}x{}) does not fit any active sheet";
inline constexpr std::string_view kReasonCgDivingFailed =
    "CG diving could not satisfy remaining panel demands";
inline constexpr std::string_view kReasonCgCapsFailed =
    "CG solver could not cover all panel demands within stock caps";
inline constexpr std::string_view kReasonMaxRectsPlaceFailed =
    "failed to place remaining piece in MaxRects free-cut packer";
// {}: area id.
inline constexpr std::string_view kReasonAreaNotPacked =
    "no candidate plan for area '{}' could be packed";
inline constexpr std::string_view kReasonNoCandidates =
    "solver produced no candidates";
// In English: no usable stock sheet or offcut was found.
inline constexpr std::string_view kReasonNoStockFound =
    "kullanılabilir stok plaka veya artan parça bulunamadı";
// {}: the verifier's message.
inline constexpr std::string_view kReasonVerificationFailed =
    "solution verification failed: {}";
}  // namespace model

namespace solver {

// A count as people read it in the engine's English texts: 1,000 and 12,500.
inline std::string grouped_digits(std::uint64_t n) {
    std::string digits = std::to_string(n);
    // Goes from the right end to the left, so a comma already inserted never shifts a place still
    // to come. For 1234567, `at` is 7 and then 4: the commas go in at 4 and 1, giving 1,234,567.
    // Numbers of up to three digits skip the loop.
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
    return digits;
}

// Writes the error's message into `out`, an output iterator of char (a text sink).
template <class OutputIt>
OutputIt format_engine_error_to(OutputIt out, const EngineError& error) {
    using E = EngineError;
    // Has one overload per alternative and no catch-all, so a kind added to Data does not compile
    // here until it gets its own message.
    struct Writer {
        // The place to go on writing from is the iterator an overload returns, not this member.
        OutputIt out;
        OutputIt operator()(const E::InvalidStockSheet& e) {
            return fmt::format_to(out,
                                  "invalid stock sheet '{}': usable dimensions must be positive "
                                  "after edge trim ({}x{} mm, trim={} mm)",
                                  e.sheet_id, e.width, e.height, e.edge_trim);
        }
        OutputIt operator()(const E::InvalidTargetArea& e) {
            return fmt::format_to(
                out, "invalid target area '{}': width={}, height={}, quantity={} must all be positive",
                e.area_id, e.width, e.height, e.quantity);
        }
        OutputIt operator()(const E::EmptyTargetAreas&) {
            return fmt::format_to(out, "target areas list cannot be empty");
        }
        OutputIt operator()(const E::PieceDoesNotFit& e) {
            return fmt::format_to(out, "piece {}x{} mm cannot fit on usable sheet area {}x{} mm",
                                  e.w, e.h, e.usable_w, e.usable_h);
        }
        OutputIt operator()(const E::MinPieceWidthExceedsArea& e) {
            return fmt::format_to(
                out, "minimum piece width ({} mm) exceeds area dimensions ({}x{} mm) for area '{}'",
                e.min, e.w, e.h, e.area_id);
        }
        OutputIt operator()(const E::InvalidJoistSpacing& e) {
            return fmt::format_to(out, "invalid joist spacing ({} mm) for area '{}': {}", e.value,
                                  e.area_id, e.reason);
        }
        OutputIt operator()(const E::InvalidVoid& e) {
            return fmt::format_to(out, "invalid void '{}' in area '{}': {}", e.void_id, e.area_id,
                                  e.reason);
        }
        OutputIt operator()(const E::NoFeasiblePacking& e) {
            return fmt::format_to(out, "no feasible packing solution found: {}", e.reason);
        }
        // The only message that groups its digits; the others print their sizes and counts plain.
        OutputIt operator()(const E::BudgetTooSmall& e) {
            return fmt::format_to(out,
                                  "the time budget of {} ms is too small for {} areas; allow at least {} ms "
                                  "or split the request",
                                  grouped_digits(e.budget_ms), grouped_digits(e.areas),
                                  grouped_digits(e.least_ms));
        }
    };
    // Each overload returns the same iterator type, as std::visit requires, and the caller
    // receives the position after the text.
    return std::visit(Writer{out}, error.data);
}

// The error's message text.
std::string format_engine_error(const EngineError& error);

}  // namespace solver

}  // namespace korva

// Lets an EngineError be passed straight to fmt::format. Parsing of the format spec is inherited
// from the string_view formatter.
template <>
struct fmt::formatter<korva::EngineError> : fmt::formatter<fmt::string_view> {
    template <class FormatContext>
    auto format(const korva::EngineError& error, FormatContext& ctx) const {
        // Writes directly into the context's output, so no temporary string is built.
        return korva::solver::format_engine_error_to(ctx.out(), error);
    }
};
