#include "commands/printing.hpp"

#include <cstdint>
#include <vector>

#include <fmt/format.h>
#include <sodium.h>

#include "platform/print_spool.hpp"

namespace korva::commands {

bool print_pdf_document(std::string_view pdf_base64, bool exact_scale) {
    if (pdf_base64.empty() || sodium_init() < 0) return false;
    std::vector<std::uint8_t> pdf(pdf_base64.size() / 4 * 3 + 3);
    std::size_t size = 0;
    const char* end = nullptr;
    if (sodium_base642bin(pdf.data(), pdf.size(), pdf_base64.data(), pdf_base64.size(), "\r\n", &size, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != pdf_base64.data() + pdf_base64.size()) {
        return false;
    }
    pdf.resize(size);
    return platform::print_pdf_with_lp(pdf, exact_scale, platform::find_lp_program());
}

BodyResult<void> print_current_window(const main::AppHandle& app) {
    main::WindowPort* window = app.window();
    if (window == nullptr) return std::unexpected(fmt::format(fmt::runtime(kPrintStartFailure), "no window is open"));
    return window->print_page();
}

}  // namespace korva::commands
