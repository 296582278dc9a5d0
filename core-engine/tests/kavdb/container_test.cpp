// The sealed container: the primitives against their published vectors, the header, and the
// five refusals of the opener in their order.

#include <gtest/gtest.h>

#include <string>

#include "kavdb/container.hpp"

using namespace korva;
using kavdb::Bytes;

namespace {

// Each byte gives two lower-case digits, high half first, so 0x4b becomes "4b". Expected values
// can then be written as plain strings, and a failed comparison prints readable text.
std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

// Characters are taken in pairs, so an odd last digit is dropped: "abc" gives the single byte
// 0xab. The bound is written as i + 1 < size because size - 1 would wrap to a huge unsigned number
// for empty text. A pair without any hex digit makes std::stoi throw.
Bytes from_hex(std::string_view text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Test keys of their own, so the header and tag cases do not depend on the build's keys.
const kavdb::ContainerKeys kKeys = [] {
    kavdb::ContainerKeys keys{};
    // The cipher key runs 0x00 to 0x1f and the MAC key 0xa0 to 0xbf. They share no byte, so a
    // sealer that mixed them up would fail the tag comparison below.
    for (std::size_t i = 0; i < 32; ++i) {
        keys.cipher_key[i] = static_cast<std::uint8_t>(i);
        keys.mac_key[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    return keys;
}();
const kavdb::Nonce kNonce{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

TEST(ContainerPrimitives, ChaCha20Rfc8439Section242) {
    kavdb::Key key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i);
    const kavdb::Nonce nonce{0, 0, 0, 0, 0, 0, 0, 0x4a, 0, 0, 0, 0};
    Bytes text = bytes(
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the "
        "future, sunscreen would be it.");
    // The text is changed in place. Its 114 bytes take the whole block of counter 1 and the first
    // 50 bytes of block 2, so the counter step is tested too.
    kavdb::chacha20_xor(key, nonce, 1, text);
    EXPECT_EQ(hex(text),
              "6e2e359a2568f98041ba0728dd0d6981e97e7aec1d4360c20a27afccfd9fae0bf91b65c5524733ab8f593d"
              "abcd62b3571639d624e65152ab8f530c359f0861d807ca0dbf500d6a6156a38e088a22b65e52bc514d16cc"
              "f806818ce91ab77937365af90bbf74a35be6b40b8eedf2785e42874d");
}

TEST(ContainerPrimitives, ChaCha20CounterWrapsModulo32Bits) {
    // Two blocks from counter 2^32 - 1: the second is block 0's key stream.
    kavdb::Key key{};
    // XOR with zeros leaves the key stream itself in the buffer, and 128 bytes are exactly two
    // 64-byte blocks.
    Bytes across(128, 0);
    kavdb::chacha20_xor(key, kNonce, 0xFFFF'FFFFu, across);
    Bytes block0(64, 0);
    kavdb::chacha20_xor(key, kNonce, 0, block0);
    // A counter that carried into the nonce instead of wrapping to 0 would give other bytes in
    // this second half.
    EXPECT_EQ(hex(std::span(across).subspan(64)), hex(block0));
}

TEST(ContainerPrimitives, HmacSha256Rfc4231) {
    struct Case {
        Bytes key;
        Bytes data;
        const char* tag;
    };
    const std::string long_data =
        "This is a test using a larger than block-size key and a larger than block-size data. The "
        "key needs to be hashed before being used by the HMAC algorithm.";
    // The key lengths matter here: 4, 20 and 25 bytes are below SHA-256's 64-byte block and get
    // padded, while 131 bytes are above it and get hashed first.
    const Case cases[] = {
        {Bytes(20, 0x0b), bytes("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {bytes("Jefe"), bytes("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {Bytes(20, 0xaa), Bytes(50, 0xdd),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {from_hex("0102030405060708090a0b0c0d0e0f10111213141516171819"), Bytes(50, 0xcd),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {Bytes(131, 0xaa), bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {Bytes(131, 0xaa), bytes(long_data),
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const auto& c : cases) EXPECT_EQ(hex(kavdb::hmac_sha256(c.key, c.data)), c.tag);
    EXPECT_EQ(hex(kavdb::sha256_digest(bytes("abc"))),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(ContainerPrimitives, ConstantTimeEquality) {
    EXPECT_TRUE(kavdb::constant_time_eq(Bytes{}, Bytes{}));
    // The shorter input is a prefix of the longer one, so comparing just the common length would
    // wrongly say equal.
    EXPECT_FALSE(kavdb::constant_time_eq(bytes("ab"), bytes("abc")));
    EXPECT_TRUE(kavdb::constant_time_eq(bytes("abc"), bytes("abc")));
    EXPECT_FALSE(kavdb::constant_time_eq(bytes("abc"), bytes("abd")));
}

TEST(SealedContainer, HeaderBytesAndRoundTrip) {
    auto sealed = kavdb::seal_container("KAVDB001", kNonce, bytes("{}"), kKeys);
    ASSERT_TRUE(sealed);
    // 28 header bytes, 32 tag bytes and 2 ciphertext bytes make 62. This is an ASSERT because the
    // slices below rely on that size.
    ASSERT_EQ(sealed->size(), 62u);
    // In order: eight magic bytes, version, algorithm, two zero bytes, the nonce at 12 to 23, and
    // the payload length at 24 to 27. The length is little-endian, so 2 reads 02000000.
    EXPECT_EQ(hex(std::span(*sealed).first(28)),
              "4b41564442303031" "01" "01" "0000" "0102030405060708090a0b0c" "02000000");
    // The tag is HMAC-SHA256 over bytes 0..27 and the ciphertext.
    Bytes tagged(sealed->begin(), sealed->begin() + 28);
    // Bytes 28 to 59 are skipped because they hold the tag itself, which cannot be part of its own
    // input.
    tagged.insert(tagged.end(), sealed->begin() + 60, sealed->end());
    EXPECT_EQ(hex(std::span(*sealed).subspan(28, 32)), hex(kavdb::hmac_sha256(kKeys.mac_key, tagged)));
    auto opened = kavdb::open_container(*sealed, "KAVDB001", kKeys);
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, bytes("{}"));

    auto empty = kavdb::seal_container("KAVOBX01", kNonce, Bytes{}, kKeys);
    ASSERT_TRUE(empty);
    // With no payload just header and tag remain, 28 + 32 = 60, the smallest size the opener
    // accepts.
    EXPECT_EQ(empty->size(), 60u);
    auto none = kavdb::open_container(*empty, "KAVOBX01", kKeys);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    // Fresh nonces: the same payload seals differently and opens the same.
    const auto a = kavdb::seal_container("KAVTX001", kavdb::generate_nonce(), bytes("x"), kKeys);
    const auto b = kavdb::seal_container("KAVTX001", kavdb::generate_nonce(), bytes("x"), kKeys);
    EXPECT_NE(*a, *b);
    // No nonce is passed in, since the opener takes it from the header.
    EXPECT_EQ(*kavdb::open_container(*b, "KAVTX001", kKeys), bytes("x"));
}

TEST(SealedContainer, RefusalsInTheirOrder) {
    const Bytes good = *kavdb::seal_container("KAVDB001", kNonce, bytes("{\"a\":1}"), kKeys);
    // Works on a copy, so each case starts from the same 67-byte container: 60 bytes plus the 7 of
    // the payload. The mask is XORed in: version 1 with 0x03 becomes 2, and length 7 with 0x01
    // becomes 6.
    auto changed = [&](std::size_t at, std::uint8_t mask) {
        Bytes b = good;
        b[at] ^= mask;
        return b;
    };
    Bytes truncated(good.begin(), good.end() - 1);
    Bytes appended = good;
    appended.push_back(0);
    Bytes magic_and_version = changed(0, 0x20);
    magic_and_version[8] = 7;
    struct Case {
        const char* name;
        Bytes container;
        std::string magic;
        std::string error;
    };
    // Several inputs break more than one rule, which is what fixes the order. The 59 zero bytes
    // also lack the magic, yet are called too short; the container with both magic and version
    // wrong is refused for its magic. A changed version or length would spoil the tag as well, but
    // is reported first. The algorithm byte has no message of its own here: changing it shows up
    // as a tag failure.
    const Case cases[] = {
        {"59 bytes", Bytes(59, 0), "KAVDB001", "Invalid encrypted container: file is too short."},
        {"magic before version", magic_and_version, "KAVDB001",
         "Invalid encrypted container: unrecognized binary signature."},
        {"another kind's magic", good, "KAVOBX01",
         "Invalid encrypted container: unrecognized binary signature."},
        {"version 2", changed(8, 0x03), "KAVDB001", "Unsupported encrypted container version: 2."},
        {"one byte short", truncated, "KAVDB001",
         "Corrupted encrypted container: payload length mismatch."},
        {"one byte more", appended, "KAVDB001",
         "Corrupted encrypted container: payload length mismatch."},
        {"length field", changed(24, 0x01), "KAVDB001",
         "Corrupted encrypted container: payload length mismatch."},
        {"algorithm byte", changed(9, 0x01), "KAVDB001",
         "Encrypted container integrity check failed (file tampered or corrupted)."},
        {"a nonce bit", changed(20, 0x10), "KAVDB001",
         "Encrypted container integrity check failed (file tampered or corrupted)."},
        {"a tag bit", changed(59, 0x80), "KAVDB001",
         "Encrypted container integrity check failed (file tampered or corrupted)."},
        {"a ciphertext bit", changed(61, 0x01), "KAVDB001",
         "Encrypted container integrity check failed (file tampered or corrupted)."},
    };
    for (const auto& c : cases) {
        auto r = kavdb::open_container(c.container, c.magic, kKeys);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), c.error) << c.name;
    }
    // Other keys: the tag never matches.
    auto other = kavdb::open_container(good, "KAVDB001");
    // The call above passes no keys, so the opener's default ones apply. Magic, version and length
    // are all in order, which leaves the tag as the cause of refusal.
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error(), "Encrypted container integrity check failed (file tampered or corrupted).");
}

}  // namespace
