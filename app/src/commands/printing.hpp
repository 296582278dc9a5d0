#pragma once

// The two printing commands: a PDF handed to the system's spooler, and the window's own page
// through the web view's print operation.

#include <string_view>

#include "base/app_handle.hpp"
#include "commands/command_io.hpp"
#include "json/result.hpp"

namespace korva::commands {

inline constexpr std::string_view kPrintStartFailure = "Yazdırma başlatılamadı: {}";

// True once `lp` accepted the document; false for an empty or undecodable document, without
// `lp` or without a printer: the interface then prints the page itself.
bool print_pdf_document(std::string_view pdf_base64, bool exact_scale);

// Fails with "Yazdırma başlatılamadı: …" when no window can print.
Result<void> print_current_window(const main::AppHandle& app);

}  // namespace korva::commands
