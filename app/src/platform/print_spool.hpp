#pragma once

// Printing a PDF through the CUPS spooler's `lp`, started with an argument array (never a shell
// line), the document passed as a private temporary file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace korva::platform {

// The first executable `lp` on $PATH, if any.
std::optional<std::filesystem::path> find_lp_program();

// True when `lp` accepted the document for the default printer. False when there is no `lp`,
// no printer (lp fails), the document is empty, or its temporary copy cannot be written.
// exact_scale prints at the document's own size; otherwise it is fitted to the paper.
bool print_pdf_with_lp(std::span<const std::uint8_t> pdf, bool exact_scale,
                       const std::optional<std::filesystem::path>& lp_program);

}  // namespace korva::platform
