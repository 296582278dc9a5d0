/*
 * Collects a message head from a socket and splits it into start words and fields. read_http_head
 * feeds each received piece to a HeadParser until the parser settles or reading ends; the parser's
 * head() is then the input for parse_http_head, and rest() holds the body bytes that came along.
 * Both are views into the parser's buffer, so the parser must outlive them.
 */
#include "shop_server/http_head.hpp"

#include <vector>

#include "json/decimal.hpp"
#include "platform/text.hpp"
#include "shop_server/socket_io.hpp"

namespace korva::shop_server {
namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// Runs of blanks count as one separator and never yield an empty word.
std::vector<std::string> words_of(std::string_view line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && blank(line[at])) ++at;
        const std::size_t start = at;
        while (at < line.size() && !blank(line[at])) ++at;
        if (at > start) words.emplace_back(line.substr(start, at - start));
    }
    return words;
}

}  // namespace

HeadParser::HeadParser(std::size_t max_head_bytes) : max_head_bytes_(max_head_bytes) {}

HeadParser::State HeadParser::feed(std::string_view piece) {
    // A settled parser leaves its buffer alone, so views taken from head() and rest() survive
    // further calls.
    if (state_ != State::need_more) return state_;
    // The marker may straddle two pieces: look again from just before the new bytes.
    const std::size_t from = buffer_.size() < kHeaderEnd.size() ? 0 : buffer_.size() - (kHeaderEnd.size() - 1);
    // With 10 bytes held that end in CR LF CR, the search starts at 7 and finds the marker as soon
    // as the LF arrives.
    buffer_.append(piece);
    if (buffer_.size() >= kHeaderEnd.size()) marker_ = buffer_.find(kHeaderEnd, from);
    if (marker_ != std::string::npos) {
        state_ = State::complete;
    } else if (buffer_.size() > max_head_bytes_) {
        // Exactly max_head_bytes_ without a marker still asks for more; one byte beyond settles
        // it.
        state_ = State::too_large;
    }
    return state_;
}

std::string_view HeadParser::head() const {
    if (state_ != State::complete) return {};
    return std::string_view(buffer_).substr(0, marker_);
}

std::string_view HeadParser::rest() const {
    if (state_ != State::complete) return {};
    return std::string_view(buffer_).substr(marker_ + kHeaderEnd.size());
}

std::string HttpHead::field(std::string_view lower_name) const {
    const auto found = fields.find(std::string(lower_name));
    return found == fields.end() ? std::string() : found->second;
}

std::string_view HttpHead::start_word(std::size_t index) const {
    // A short start line reads as empty words, so callers need no bounds check.
    return index < start_words.size() ? std::string_view(start_words[index]) : std::string_view();
}

HttpHead parse_http_head(std::string_view head_bytes) {
    // The line views below point into this copy, which must live until the words and fields are
    // stored.
    const std::string text = platform::valid_utf8(head_bytes);
    const std::string_view head(text);
    HttpHead parsed;
    std::size_t start = 0;
    bool first = true;
    while (true) {
        const auto end = head.find("\r\n", start);
        // The last line has no CR LF, as head() cuts the marker off, so it runs to the end of the
        // text.
        const std::string_view line = head.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (first) {
            first = false;
            parsed.start_words = words_of(line);
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            parsed.fields[ascii_lower(trim_ascii(line.substr(0, colon)))] = std::string(trim_ascii(line.substr(colon + 1)));
        }
        if (end == std::string_view::npos) break;
        start = end + 2;
    }
    return parsed;
}

std::string_view trim_ascii(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Bytes outside A to Z stay as they are, whatever the locale, so UTF-8 sequences are kept
        // whole.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    return out;
}

std::optional<std::uint64_t> header_number(std::string_view value) {
    return json::parse_decimal<std::uint64_t>(value);
}

HeadRead read_http_head(int fd, std::size_t piece_bytes, std::size_t max_head_bytes, Clock::time_point deadline) {
    // Starting as failed means the error path only has to add its text.
    HeadRead read{.outcome = HeadRead::Outcome::failed, .error = {}, .parser = HeadParser(max_head_bytes)};
    std::string piece(piece_bytes, '\0');
    while (true) {
        // The same fixed deadline goes to each read, so a slow sender gains no time with new
        // bytes.
        const ReadOutcome got = read_some(fd, piece.data(), piece.size(), deadline);
        if (got.error) {
            read.error = *got.error;
            return read;
        }
        // An end of stream before the marker counts as closed, even when part of a head has
        // arrived.
        if (got.count == 0) {
            read.outcome = HeadRead::Outcome::closed;
            return read;
        }
        switch (read.parser.feed(std::string_view(piece).substr(0, got.count))) {
        case HeadParser::State::complete: read.outcome = HeadRead::Outcome::complete; return read;
        case HeadParser::State::too_large: read.outcome = HeadRead::Outcome::too_large; return read;
        case HeadParser::State::need_more: break;
        }
    }
}

}  // namespace korva::shop_server
