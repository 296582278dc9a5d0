/*
 * Draws a text as a Code 128 barcode in PDF content operators. code128_symbols puts the start
 * symbol before the text's values and the check and stop symbols after them; draw_code128 adds up
 * their module widths, scales them to the box and writes one filled rectangle per bar. Both of its
 * passes read the widths through code128_widths, so the bars fit the width they were measured for.
 */
#include "export/labels/code128.hpp"

#include <fmt/format.h>

#include <array>
#include <limits>

#include "export/labels/code128_values.hpp"
#include "export/report/pdf_writer.hpp"

namespace korva::labels {

namespace {

// ISO/IEC 15417 symbol table, values 0 to 106: bar, space, bar, ... widths in modules.
constexpr std::array<std::string_view, 107> kWidths{
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

constexpr std::uint8_t kCheckModulus = 103;
constexpr std::uint8_t kDigitZero = 16;
constexpr unsigned kQuietModules = 10;

}  // namespace

// A value outside the table gives an empty view, which adds no modules and draws nothing.
std::string_view code128_widths(std::uint8_t symbol) {
    return symbol < kWidths.size() ? kWidths[symbol] : std::string_view{};
}

std::vector<std::uint8_t> code128_symbols(std::string_view text) {
    std::vector<std::uint8_t> values = code128_values(text);
    // Empty text is encoded as a single 0. With start value 104 the sum is 104 + 1 * 16 = 120, so
    // the check symbol is 17.
    if (values.empty()) values.push_back(kDigitZero);
    std::uint32_t sum = kCode128StartB;
    constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::uint64_t term = static_cast<std::uint64_t>(i + 1) * values[i];
        // The sum stops at the largest value instead of wrapping around.
        sum = term > kMax - sum ? kMax : sum + static_cast<std::uint32_t>(term);
    }
    std::vector<std::uint8_t> symbols;
    symbols.reserve(values.size() + 3);
    symbols.push_back(kCode128StartB);
    symbols.insert(symbols.end(), values.begin(), values.end());
    symbols.push_back(static_cast<std::uint8_t>(sum % kCheckModulus));
    symbols.push_back(kCode128Stop);
    return symbols;
}

void draw_code128(std::string& content, std::string_view text, const report::PdfBox& box) {
    const auto& [x, y, width, height] = box;
    // Written as a negation so that NaN is turned away as well.
    if (!(width > 0.0)) return;
    const std::vector<std::uint8_t> symbols = code128_symbols(text);
    unsigned modules = 0;
    for (std::uint8_t s : symbols) {
        for (char w : code128_widths(s)) modules += static_cast<unsigned>(w - '0');
    }
    // A single 0 takes 46 modules with its start, check and stop symbols; 20 quiet ones make 66,
    // so a box 66 wide has modules of 1.
    const double module = width / (modules + 2 * kQuietModules);
    content += "0 0 0 rg\n";
    double cursor = x + kQuietModules * module;
    for (std::uint8_t s : symbols) {
        bool bar = true;
        for (char w : code128_widths(s)) {
            const double run = (w - '0') * module;
            if (bar) {
                content += fmt::format("{} {} {} {} re f\n", report::pdf_number(cursor, 2),
                                       report::pdf_number(y, 2), report::pdf_number(run, 2),
                                       report::pdf_number(height, 2));
            }
            // cursor stays unrounded, so the rounding to two decimals in the output does not add
            // up along the code.
            cursor += run;
            bar = !bar;
        }
    }
}

}  // namespace korva::labels
