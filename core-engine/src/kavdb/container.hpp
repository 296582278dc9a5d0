#pragma once

// The sealed container of every workspace file and LAN packet: a 60-byte header (magic, version,
// algorithm, two reserved bytes, nonce, payload length), an HMAC-SHA256 tag over the header's
// first 28 bytes and the ciphertext, then the payload enciphered with ChaCha20 (RFC 8439, first
// block counter 1). The primitives are libsodium's, behind names of our own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "json/result.hpp"

namespace korva::kavdb {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;
using Key = std::array<std::uint8_t, 32>;
using Nonce = std::array<std::uint8_t, 12>;
using Digest = std::array<std::uint8_t, 32>;

// The two keys every container of every station shares: a setting of the build.
struct ContainerKeys {
    Key cipher_key;
    Key mac_key;
};
const ContainerKeys& container_keys();

inline constexpr std::string_view kMagicWorkspace = "KAVDB001";
inline constexpr std::string_view kMagicOutbox = "KAVOBX01";
inline constexpr std::string_view kMagicTransaction = "KAVTX001";
inline constexpr std::string_view kMagicJobFile = "KAVJOB01";

inline constexpr std::size_t kContainerHeaderBytes = 60;
// Bytes 0..27 of the header: what the tag covers besides the ciphertext.
inline constexpr std::size_t kTaggedHeaderBytes = 28;
inline constexpr std::uint8_t kContainerVersion = 1;
inline constexpr std::uint8_t kContainerAlgorithm = 1;
inline constexpr std::uint64_t kMaxContainerPayload = 0xFFFF'FFFFu;

// The container of a payload under an 8-byte magic; fails only beyond 4 GiB - 1 of payload.
Result<Bytes> seal_container(std::string_view magic, const Nonce& nonce, ByteView payload,
                                   const ContainerKeys& keys = container_keys());
// The payload of a container with the expected magic, or the first check that fails.
Result<Bytes> open_container(ByteView container, std::string_view magic,
                                   const ContainerKeys& keys = container_keys());

// 12 bytes from the operating system's random source. Every station shares the keys, so a
// nonce must never repeat across stations; a clock-based one could.
Nonce generate_nonce();

// XORs the ChaCha20 key stream into the buffer; the block counter grows modulo 2^32.
void chacha20_xor(const Key& key, const Nonce& nonce, std::uint32_t counter,
                  std::span<std::uint8_t> buffer);
Digest hmac_sha256(ByteView key, ByteView message);
Digest sha256_digest(ByteView message);
// Equal lengths and bytes, compared without leaving early.
bool constant_time_eq(ByteView a, ByteView b);

inline ByteView bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace korva::kavdb
