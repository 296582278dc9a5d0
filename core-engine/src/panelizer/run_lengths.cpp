/*
 * Turns one length into lists of piece lengths that add up to it, holding them between a least and
 * a greatest length. One function gives a single plain split, and another gathers several distinct
 * splits by calling it with the full greatest length and then with smaller shares of it. The third
 * keeps the last piece apart from the sheet lengths before it and can shift that last cut by whole
 * joist spacings. Sums and products are worked out in 64 bits and narrowed when stored.
 */
#include "panelizer/run_lengths.hpp"

#include <algorithm>
#include <cstdint>

#include "panelizer/tree_shape.hpp"

namespace korva::panelizer {

namespace {

using U64 = std::uint64_t;

LengthList repeated(Mm length, U64 count) {
    return LengthList(static_cast<std::size_t>(count), length);
}

void add_distinct(std::vector<LengthList>& lists, LengthList list) {
    if (std::find(lists.begin(), lists.end(), list) == lists.end())
        lists.push_back(std::move(list));
}

}  // namespace

std::optional<LengthList> split_run_lengths(Mm run, Mm greatest, Mm least) {
    if (run == 0 || greatest == 0) return std::nullopt;
    if (run < least || greatest < least) return std::nullopt;
    if (run <= greatest) return LengthList{run};
    const U64 q = run / greatest;
    const U64 e = run % greatest;
    if (q + 1 > kMaxRunPieces) return std::nullopt;
    if (e == 0) return repeated(greatest, q);
    if (e >= least) {
        LengthList out = repeated(greatest, q);
        out.push_back(static_cast<Mm>(e));
        return out;
    }
    // The short rest borrows from the last full piece when that leaves it at least `least`.
    if (U64{greatest} + e >= 2 * U64{least}) {
        // A run of 2500 with greatest 1200 and least 300 leaves e = 100; the last full piece and
        // the rest, 1300 together, become 1000 and 300, so the list is 1200, 1000, 300.
        LengthList out = repeated(greatest, q - 1);
        out.push_back(static_cast<Mm>(greatest + e - least));
        out.push_back(least);
        return out;
    }
    // Otherwise the rest and the fewest full pieces i that can carry it are shared out evenly:
    // the first i in 1..q with (i + 1) * least <= e + i * greatest (the upper bound
    // e + i * greatest <= (i + 1) * greatest always holds, as e < greatest).
    if (greatest == least) return std::nullopt;
    // A run of 2100 with greatest 500 and least 400 has q = 4 and e = 100: need is 300, gain 100,
    // so i = 3 and 1600 is shared as four pieces of 400 behind one of 500. A run of 1100 has only
    // q = 2 and gets no split. The equality test above keeps gain, the divisor, from being 0.
    const U64 need = least - e;
    const U64 gain = greatest - least;
    const U64 i = std::max<U64>(1, (need + gain - 1) / gain);
    if (i > q) return std::nullopt;
    LengthList out = repeated(greatest, q - i);
    const LengthList tail = split_evenly(static_cast<Mm>(e + i * greatest), static_cast<Count>(i + 1));
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

std::vector<LengthList> run_length_candidates(Mm run, Mm greatest, Mm kerf, Mm least) {
    std::vector<LengthList> out;
    if (least == 0 || greatest == 0 || run == 0) return out;
    if (least <= run && run <= greatest) add_distinct(out, {run});
    if (run > greatest) {
        if (auto split = split_run_lengths(run, greatest, least))
            add_distinct(out, std::move(*split));
        const U64 q = run / greatest;
        const U64 r = run % greatest;
        if (r > 0 && r < least && greatest >= least && q <= kMaxRunPieces) {
            // For a run of 2500, greatest 1200 and least 300, r = 100 and 1300 is halved: 1200,
            // 650, 650. An odd sum puts the longer half last.
            const U64 u = (U64{greatest} + r) / 2;
            const U64 v = U64{greatest} + r - u;
            if (least <= v && v <= greatest && least <= u && u <= greatest) {
                LengthList balanced = repeated(greatest, q - 1);
                balanced.push_back(static_cast<Mm>(v));
                balanced.push_back(static_cast<Mm>(u));
                add_distinct(out, std::move(balanced));
            }
        }
    }
    // The sheet length shared out i ways, with i - 1 kerfs between the parts.
    for (U64 i = 2; i <= 4; ++i) {
        const U64 kerfs = U64{kerf} * (i - 1);
        // Stopping here keeps the unsigned subtraction below from wrapping.
        if (kerfs > kMaxMm || kerfs >= greatest) break;
        const U64 part = (greatest - kerfs) / i;
        if (part < least) continue;
        if (auto split = split_run_lengths(run, static_cast<Mm>(part), least)) {
            add_distinct(out, std::move(*split));
        }
    }
    return out;
}

std::optional<SheetLengths> split_span_into_sheet_lengths(Mm length, Mm sheet_length, Mm least,
                                                          bool on_joists, Mm joist_spacing) {
    if (length == 0 || sheet_length == 0) return std::nullopt;
    if (sheet_length < least || length < least) return std::nullopt;
    if (length <= sheet_length) return SheetLengths{{length}, std::nullopt};
    const U64 k = length / sheet_length;
    const U64 r = length % sheet_length;
    if (k + 1 > kMaxRunPieces) return std::nullopt;
    if (r == 0) return SheetLengths{repeated(sheet_length, k), std::nullopt};
    if (r >= least) return SheetLengths{repeated(sheet_length, k), static_cast<Mm>(r)};
    U64 shortfall = least - r;
    if (on_joists) {
        // The shortened piece must still end on a joist.
        if (joist_spacing == 0) return std::nullopt;
        // Rounded up to whole spacings: length 2500, sheet length 1200, least 300 and spacing 400
        // give a shortfall of 200, raised to 400, so the pieces are 1200, 800 and a last one of
        // 500.
        shortfall = (shortfall + joist_spacing - 1) / joist_spacing * joist_spacing;
    }
    if (U64{sheet_length} < shortfall + least) return std::nullopt;
    SheetLengths out{repeated(sheet_length, k - 1), static_cast<Mm>(r + shortfall)};
    // The shortened piece is the final entry of `full`, which may therefore hold one length below
    // the sheet length.
    out.full.push_back(static_cast<Mm>(sheet_length - shortfall));
    return out;
}

}  // namespace korva::panelizer
