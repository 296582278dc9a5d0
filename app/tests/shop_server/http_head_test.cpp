// The head reader both ends of the LAN protocol share.

#include <gtest/gtest.h>

#include <string>

#include "shop_server/http_head.hpp"

namespace korva {
namespace {

using shop_server::HeadParser;
using State = HeadParser::State;

// Hands `bytes` to a fresh parser in pieces of at most `piece` bytes, so a test can choose where
// the cuts fall. `piece` must not be zero, or the loop would never advance. Feeding goes on even
// after the head is complete or refused.
HeadParser fed(std::string_view bytes, std::size_t piece) {
    HeadParser parser(shop_server::kMaxHeaderBytes);
    for (std::size_t at = 0; at < bytes.size(); at += piece) parser.feed(bytes.substr(at, piece));
    return parser;
}

TEST(HttpHead, TheMarkerIsFoundHoweverTheBytesArrive) {
    const std::string message = "GET /api/v1/head HTTP/1.1\r\nX-Kav-Pin: 123456\r\n\r\nbody";
    EXPECT_EQ(fed(message, 4096).rest(), "body");
    // The head is 44 bytes and its marker takes the next four, so a piece of 47 ends just before
    // the marker's last byte. The parser must remember the start of a marker across two calls.
    for (std::size_t piece : {1, 2, 3, 47, 4096}) {
        const HeadParser parser = fed(message, piece);
        ASSERT_EQ(parser.state(), State::complete) << piece;
        EXPECT_EQ(parser.head(), "GET /api/v1/head HTTP/1.1\r\nX-Kav-Pin: 123456") << piece;
        // What came after the marker in the pieces taken so far: the start of the body.
        EXPECT_TRUE(std::string_view("body").starts_with(parser.rest())) << piece;
    }
}

TEST(HttpHead, SizeLimit) {
    struct Case {
        std::string bytes;
        std::size_t piece;
        State state;
    } cases[] = {
        {std::string(shop_server::kMaxHeaderBytes, 'a'), 4096, State::need_more},
        {std::string(shop_server::kMaxHeaderBytes + 1, 'a'), 4096, State::too_large},
        // The marker comes in the piece that passes the limit: still a whole head.
        {std::string(shop_server::kMaxHeaderBytes - 2, 'a') + "\r\n\r\n", 4096, State::complete},
        {std::string(shop_server::kMaxHeaderBytes + 2, 'a') + "\r\n\r\n", 1, State::too_large},
    };
    // In the last case the limit is passed while only 'a' bytes have come, so the marker that
    // follows is too late.
    for (const auto& c : cases) EXPECT_EQ(fed(c.bytes, c.piece).state(), c.state) << c.bytes.size();
}

TEST(HttpHead, Fields) {
    const auto head = shop_server::parse_http_head(
        "  HTTP/1.1\t200   OK \r\nContent-Length: 9\r\n  content-LENGTH :  +2 \r\nno colon\r\nX-Bad: \xff\r\n: empty");
    ASSERT_EQ(head.start_words.size(), 3u);
    EXPECT_EQ(head.start_word(1), "200");
    // An index past the last word gives an empty text, so callers need no count check first.
    EXPECT_EQ(head.start_word(7), "");
    // Names match without regard to case and the later line replaces the earlier: 9 gives way to
    // "+2", whose plus sign `header_number` accepts.
    EXPECT_EQ(head.field("content-length"), "+2");
    EXPECT_EQ(shop_server::header_number(head.field("content-length")), 2u);
    EXPECT_EQ(head.field("x-bad"), "\xef\xbf\xbd");
    EXPECT_EQ(head.field(""), "empty");
    // Content-Length counts once, X-Bad and the empty name once each, and the line without a colon
    // is dropped.
    EXPECT_EQ(head.fields.size(), 3u);
    for (const std::string_view bad : {"-1", "", "+", "1x", "++1", "99999999999999999999999"}) {
        EXPECT_FALSE(shop_server::header_number(bad)) << bad;
    }
}

}  // namespace
}  // namespace korva
