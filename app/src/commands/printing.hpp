#pragma once

// The two printing commands. The page draws and prints its documents itself: this back end
// has no printing of a PDF document of its own, so the page prints through the window's web view.

#include <string_view>

#include "base/app_handle.hpp"
#include "commands/command_io.hpp"
#include "json/result.hpp"

namespace korva::commands {

inline constexpr std::string_view kPrintStartFailure = "Yazdırma başlatılamadı: {}";

// Takes the document (Base64, and whether at its exact size) and always answers false: the
// document is neither decoded nor printed, and the page falls back to `print_current_window`.
bool print_pdf_document(std::string_view pdf_base64, bool exact_scale);

// Fails with "Yazdırma başlatılamadı: …" when no window can print.
Result<void> print_current_window(const main::AppHandle& app);

}  // namespace korva::commands
