// Fuzz target of the LAN protocol's head reader, as both the host and the client meet it: bytes in
// any cut into pieces give the same head as in one piece, the head never holds its end marker,
// and the parsed fields are trimmed, lower-cased names with trimmed values.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shop_server/http_head.hpp"

namespace {

void require(bool ok) {
    if (!ok) __builtin_trap();
}

bool trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    return text.empty() || (!blank(text.front()) && !blank(text.back()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korva::shop_server;
    if (size == 0) return 0;
    // The first byte chooses the piece size and a limit small enough to be reached.
    const std::size_t piece = 1 + data[0] % 64;
    const std::size_t limit = data[0] & 1 ? kMaxHeaderBytes : 64 + data[0];
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

    HeadParser whole(limit);
    whole.feed(input);
    HeadParser cut(limit);
    for (std::size_t at = 0; at < input.size() && cut.state() == HeadParser::State::need_more; at += piece) {
        cut.feed(input.substr(at, piece));
    }
    if (input.size() <= limit) require(whole.state() == cut.state());
    if (whole.state() == HeadParser::State::complete && cut.state() == HeadParser::State::complete) {
        require(whole.head() == cut.head());
        require(whole.rest().starts_with(cut.rest()));
    }
    for (const HeadParser* parser : {&whole, &cut}) {
        if (parser->state() != HeadParser::State::complete) {
            require(parser->head().empty() && parser->rest().empty());
            continue;
        }
        require(parser->head().find(kHeaderEnd) == std::string_view::npos);
        require(input.starts_with(std::string(parser->head()) + std::string(kHeaderEnd) + std::string(parser->rest())));

        const HttpHead head = parse_http_head(parser->head());
        for (const std::string& word : head.start_words) {
            require(!word.empty() && word.find_first_of(" \t") == std::string::npos);
        }
        for (const auto& [name, value] : head.fields) {
            require(trimmed(name) && trimmed(value) && name == ascii_lower(name));
            if (auto number = header_number(value)) require(!value.empty());
        }
        (void)head.start_word(1);
        (void)header_number(head.field("content-length"));
    }
    return 0;
}
