#pragma once

// Entries of the storage and LAN code in the diagnostic log. They go to the station's own log
// file in every process (the window and both daemons). No entry carries a PIN, a key, a
// request head or a document.

#include <string>

#include "base/log_level.hpp"

namespace korva::storage {

void log_storage_event(diagnostics::LogLevel level, std::string summary, std::string details = {});

}  // namespace korva::storage
