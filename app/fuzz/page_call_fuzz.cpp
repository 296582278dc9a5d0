// Fuzz target of what reaches the back end as text from outside: a page's call as either transport
// reads it, and any text a caller puts into a diagnostic log entry. A call gives a call or a
// failure text; a log entry stays one entry in the file, whatever its texts hold.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/log.hpp"
#include "shell/page_bridge.hpp"

namespace {

void require(bool ok) {
    if (!ok) __builtin_trap();
}

// Only the first line starts an entry; every other line is an indented detail line or the final
// empty line, and no line holds another break a viewer would start a line at.
void check_entry(const std::string& text) {
    require(text.ends_with("\n\n") && text.starts_with("["));
    std::size_t start = text.find('\n') + 1;
    while (start < text.size() - 1) {
        const std::size_t end = text.find('\n', start);
        require(text.compare(start, 4, "    ") == 0);
        start = end + 1;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        require(c == '\n' || c == '\t' || (c >= 0x20 && c != 0x7F));
        if (c == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            require(next < 0x80 || next > 0x9F);
        }
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
            const auto last = static_cast<unsigned char>(text[i + 2]);
            require(last != 0xA8 && last != 0xA9);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korva;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (auto call = shell::parse_page_call(text)) {
        // An answer is always one of the two forms the page parses.
        const std::string answer = shell::page_answer_json(std::unexpected(call->command));
        require(answer.starts_with("{\"error\":") && answer.ends_with("}"));
    }

    const std::size_t half = size / 2;
    diagnostics::DiagnosticLogEntry entry{.id = 1,
                                          .timestamp_unix_ms = 1700000000000,
                                          .level = "ERROR",
                                          .source = std::string(diagnostics::BACKEND_SOURCE_TAG),
                                          .engine_version = std::string(diagnostics::ENGINE_VERSION_LABEL),
                                          .summary = std::string(text.substr(0, half)),
                                          .details = std::string(text.substr(half)),
                                          .duration_ms = size};
    check_entry(diagnostics::file_text(entry));
    return 0;
}
