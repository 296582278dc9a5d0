#pragma once

// The head of an HTTP/1.1 message as both ends of the LAN protocol read it: a parser fed bytes as
// they arrive, the reading of its fields, and one loop that reads a head from a socket before a
// deadline that no trickle of bytes can push back.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shop_server/socket_io.hpp"

namespace korva::shop_server {

inline constexpr std::size_t kMaxHeaderBytes = 16384;
inline constexpr std::string_view kHeaderEnd = "\r\n\r\n";

// Collects bytes until CR LF CR LF. The marker is looked for after every piece before the size is
// checked, so a head whose marker comes in the piece that passes the limit is still whole.
class HeadParser {
public:
    enum class State { need_more, complete, too_large };

    explicit HeadParser(std::size_t max_head_bytes);
    // Takes the next piece; pieces after the head is whole or refused are ignored.
    State feed(std::string_view piece);
    State state() const { return state_; }
    // Once complete: the head without its marker, and what followed it (the start of the body).
    std::string_view head() const;
    std::string_view rest() const;

private:
    std::size_t max_head_bytes_;
    std::string buffer_;
    std::size_t marker_ = std::string::npos;
    State state_ = State::need_more;
};

// A head split into its start line's words (split on blanks) and its fields: names trimmed and
// lower-cased, values trimmed, a later field replacing an earlier one of the same name. Lines
// without ':' are ignored; invalid UTF-8 is replaced first.
struct HttpHead {
    std::vector<std::string> start_words;
    std::map<std::string, std::string> fields;

    std::string field(std::string_view lower_name) const;
    std::string_view start_word(std::size_t index) const;
};

HttpHead parse_http_head(std::string_view head);

// An unsigned decimal header value, a leading '+' allowed; nothing otherwise.
std::optional<std::uint64_t> header_number(std::string_view value);
std::string_view trim_ascii(std::string_view text);
std::string ascii_lower(std::string_view text);

// Reads a head from `fd` in pieces of `piece_bytes` until it is whole, too large, the peer
// stops, or the deadline passes.
struct HeadRead {
    enum class Outcome { complete, too_large, closed, failed };
    Outcome outcome = Outcome::failed;
    std::string error;  // the system's text when failed (a passed deadline reads as a time-out)
    HeadParser parser;
};
HeadRead read_http_head(int fd, std::size_t piece_bytes, std::size_t max_head_bytes, Clock::time_point deadline);

}  // namespace korva::shop_server
