/*
 * Sends the open window's page to print, and answers with an error built from kPrintStartFailure
 * when the application has no window.
 */
#include "commands/printing.hpp"

#include <fmt/format.h>

#include "json/result.hpp"

namespace korva::commands {

bool print_pdf_document(std::string_view, bool) { return false; }

Result<void> print_current_window(const main::AppHandle& app) {
    main::WindowPort* window = app.window();
    if (window == nullptr) return std::unexpected(fmt::format(fmt::runtime(kPrintStartFailure), "no window is open"));
    return window->print_page();
}

}  // namespace korva::commands
