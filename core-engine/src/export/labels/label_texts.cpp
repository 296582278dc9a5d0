/*
 * Formats part sizes and puts labels into export order, so that the label sheets and the CSV agree
 * on both. size_text builds its fractional form on fractional_inches, and ordered_labels sorts its
 * own copy of the list.
 */
#include "export/labels/label_texts.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "model/orderings.hpp"

namespace korva::labels {

namespace {

constexpr double kMmPerInch = 25.4;
constexpr long long kSixteenths = 16;

}  // namespace

std::string fractional_inches(Mm length) {
    // Rounding to whole sixteenths first lets a near-full fraction carry into the inches: 600 mm
    // is 377.95, so n is 378, giving 23 and 10/16, printed as "23-5/8", while 25 mm rounds to 16
    // and prints "1".
    const auto n = static_cast<long long>(std::round(length / kMmPerInch * kSixteenths));
    const long long whole = n / kSixteenths;
    const long long rest = n % kSixteenths;
    if (rest == 0) return std::to_string(whole);
    const long long divisor = std::gcd(rest, kSixteenths);
    // Below one inch the whole part is left out, giving "3/8" rather than "0-3/8".
    if (n < kSixteenths) return fmt::format("{}/{}", rest / divisor, kSixteenths / divisor);
    return fmt::format("{}-{}/{}", whole, rest / divisor, kSixteenths / divisor);
}

std::string size_text(Mm width, Mm height, LabelUnitSystem units) {
    const std::string mm = fmt::format("{} x {} mm", width, height);
    switch (units) {
    case LabelUnitSystem::MM: return mm;
    case LabelUnitSystem::MM_AND_INCH:
        return fmt::format("{} ({:.2f}\" x {:.2f}\")", mm, width / kMmPerInch, height / kMmPerInch);
    case LabelUnitSystem::INCH_FRACTIONAL:
        return fmt::format("{}\" x {}\" ({}x{})", fractional_inches(width), fractional_inches(height),
                           width, height);
    }
    return mm;
}

std::uint32_t area_number(std::string_view area_code) { return area_code_number(area_code); }

std::vector<PartLabel> ordered_labels(std::vector<PartLabel> labels, LabelSortOrder order) {
    if (order != LabelSortOrder::ASSEMBLY_ORDER) return labels;
    std::stable_sort(labels.begin(), labels.end(), [](const PartLabel& a, const PartLabel& b) {
        const auto key = [](const PartLabel& l) {
            // The tuple compares left to right, so a later field matters only when all earlier
            // ones are equal.
            return std::tuple{area_number(l.area_code), l.area_copy, l.area_y, l.area_x,
                              std::string_view(l.serial_code)};
        };
        return key(a) < key(b);
    });
    return labels;
}

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    // A non-space character was found above, so the search from the end cannot fail.
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace korva::labels
