#include "commands/printing.hpp"

#include <fmt/format.h>

#include "commands/export_files.hpp"
#include "json/result.hpp"
#include "platform/print_spool.hpp"

namespace korva::commands {

bool print_pdf_document(std::string_view pdf_base64, bool exact_scale) {
    if (pdf_base64.empty()) return false;
    const auto pdf = bytes_from_base64(pdf_base64, "\r\n");
    if (!pdf) return false;
    return platform::print_pdf_with_lp(*pdf, exact_scale, platform::find_lp_program());
}

Result<void> print_current_window(const main::AppHandle& app) {
    main::WindowPort* window = app.window();
    if (window == nullptr) return std::unexpected(fmt::format(fmt::runtime(kPrintStartFailure), "no window is open"));
    return window->print_page();
}

}  // namespace korva::commands
