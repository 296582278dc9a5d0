/*
 * Seals a payload into a binary container and opens it again, with ChaCha20 for secrecy and
 * HMAC-SHA256 for integrity. Sealing writes the header, encrypts in place and then computes the
 * tag over the tagged header part and the ciphertext. Opening runs the other way: it checks size,
 * signature, version, length and tag, and decrypts only when all of them hold. Both sides must
 * agree on the byte offsets, the two keys and the starting block. Every function that calls
 * libsodium first makes sure the library is initialised.
 */
#include "kavdb/container.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "json/result.hpp"

namespace korva::kavdb {

namespace {

constexpr std::size_t kChaChaBlockBytes = 64;

// The static makes the initialisation run once per process, and later calls only read its result.
// The callers have no common way to report a failure, so the process ends instead.
void ensure_sodium() {
    // sodium_init is safe to call from many threads; it fails only without a random source, and
    // no container can be sealed safely then.
    static const bool ready = sodium_init() >= 0;
    if (!ready) {
        std::fputs("libsodium could not be initialised\n", stderr);
        std::abort();
    }
}

// Lowest byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
void put_u32_le(std::uint8_t* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t get_u32_le(const std::uint8_t* in) {
    std::uint32_t v = 0;
    // Runs from the last byte down, because the highest byte is stored last and has to be shifted
    // furthest.
    for (int i = 3; i >= 0; --i) v = (v << 8) | in[i];
    return v;
}

// Header and ciphertext are fed in one after the other, which gives the same tag as one joined
// buffer without copying them together.
Digest container_tag(const Key& mac_key, ByteView tagged_header, ByteView ciphertext) {
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, mac_key.data(), mac_key.size());
    crypto_auth_hmacsha256_update(&state, tagged_header.data(), tagged_header.size());
    crypto_auth_hmacsha256_update(&state, ciphertext.data(), ciphertext.size());
    Digest tag{};
    crypto_auth_hmacsha256_final(&state, tag.data());
    return tag;
}

}  // namespace

// The same call encrypts and decrypts, since XOR with the same key stream undoes itself. The
// buffer is overwritten in place.
void chacha20_xor(const Key& key, const Nonce& nonce, std::uint32_t counter,
                  std::span<std::uint8_t> buffer) {
    ensure_sodium();
    // libsodium refuses a run that would pass the 32-bit counter's end; the run is split there
    // and goes on from block 0, as RFC 8439's counter arithmetic does.
    std::size_t done = 0;
    while (done < buffer.size()) {
        // Needs 64 bits, as a counter of 0 leaves 2^32 blocks. With the counter at its last value
        // one block is left, so a buffer of 100 bytes is done as 64 bytes and then 36 from block
        // 0.
        const std::uint64_t blocks_to_wrap = (std::uint64_t{1} << 32) - counter;
        const std::uint64_t room = blocks_to_wrap * kChaChaBlockBytes;
        const std::size_t run =
            static_cast<std::size_t>(std::min<std::uint64_t>(room, buffer.size() - done));
        std::uint8_t* p = buffer.data() + done;
        crypto_stream_chacha20_ietf_xor_ic(p, p, run, nonce.data(), counter, key.data());
        done += run;
        // Rounds up to whole blocks, and the cast lets the counter wrap to 0. Only the last run
        // can end inside a block, so no key stream is skipped between runs.
        counter = static_cast<std::uint32_t>(counter + (run + kChaChaBlockBytes - 1) / kChaChaBlockBytes);
    }
}

Digest hmac_sha256(ByteView key, ByteView message) {
    ensure_sodium();
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, key.data(), key.size());
    crypto_auth_hmacsha256_update(&state, message.data(), message.size());
    Digest tag{};
    crypto_auth_hmacsha256_final(&state, tag.data());
    return tag;
}

Digest sha256_digest(ByteView message) {
    ensure_sodium();
    Digest digest{};
    crypto_hash_sha256(digest.data(), message.data(), message.size());
    return digest;
}

bool constant_time_eq(ByteView a, ByteView b) {
    if (a.size() != b.size()) return false;
    // An empty view may have no data pointer, so it is settled before the library is called.
    if (a.empty()) return true;
    ensure_sodium();
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Each container needs a fresh nonce: two payloads sealed under the same key and nonce share a key
// stream, and XORing their ciphertexts would reveal the XOR of the payloads.
Nonce generate_nonce() {
    ensure_sodium();
    Nonce nonce{};
    randombytes_buf(nonce.data(), nonce.size());
    return nonce;
}

Result<Bytes> seal_container(std::string_view magic, const Nonce& nonce, ByteView payload,
                                   const ContainerKeys& keys) {
    // Tested before anything is allocated, because the header stores the length in 32 bits.
    if (payload.size() > kMaxContainerPayload) {
        return json::failure("Container payload exceeds 4 GiB limit.");
    }
    Bytes out(kContainerHeaderBytes + payload.size());
    std::memcpy(out.data(), magic.data(), std::min<std::size_t>(magic.size(), 8));
    out[8] = kContainerVersion;
    out[9] = kContainerAlgorithm;
    out[10] = 0;
    out[11] = 0;
    std::copy(nonce.begin(), nonce.end(), out.begin() + 12);
    put_u32_le(out.data() + 24, static_cast<std::uint32_t>(payload.size()));
    std::span<std::uint8_t> ciphertext(out.data() + kContainerHeaderBytes, payload.size());
    std::copy(payload.begin(), payload.end(), ciphertext.begin());
    // The starting block 1 is part of the format; open_container must use the same one.
    chacha20_xor(keys.cipher_key, nonce, 1, ciphertext);
    // Computed last, since it covers the finished header fields and the encrypted bytes, not the
    // plain payload.
    const Digest tag = container_tag(keys.mac_key, ByteView(out.data(), kTaggedHeaderBytes), ciphertext);
    std::copy(tag.begin(), tag.end(), out.begin() + kTaggedHeaderBytes);
    return out;
}

Result<Bytes> open_container(ByteView container, std::string_view magic,
                                   const ContainerKeys& keys) {
    // Comes first because the fixed offsets read below all lie within a full header.
    if (container.size() < kContainerHeaderBytes) {
        return json::failure("Invalid encrypted container: file is too short.");
    }
    if (magic.size() != 8 || std::memcmp(container.data(), magic.data(), 8) != 0) {
        return json::failure("Invalid encrypted container: unrecognized binary signature.");
    }
    if (container[8] != kContainerVersion) {
        return json::failure(
            fmt::format("Unsupported encrypted container version: {}.", container[8]));
    }
    // Held in 64 bits so that adding the header size cannot wrap. The total must match exactly, so
    // a container with extra bytes at the end is refused just like a truncated one.
    const std::uint64_t length = get_u32_le(container.data() + 24);
    if (container.size() != kContainerHeaderBytes + length) {
        return json::failure("Corrupted encrypted container: payload length mismatch.");
    }
    const ByteView ciphertext = container.subspan(kContainerHeaderBytes);
    const Digest expected =
        container_tag(keys.mac_key, container.first(kTaggedHeaderBytes), ciphertext);
    // The tag is compared before decryption, so a container changed in its tagged header or
    // ciphertext yields an error and no payload.
    if (!constant_time_eq(expected, container.subspan(kTaggedHeaderBytes, expected.size()))) {
        return json::failure(
            "Encrypted container integrity check failed (file tampered or corrupted).");
    }
    Nonce nonce{};
    std::copy_n(container.begin() + 12, nonce.size(), nonce.begin());
    // The container is a read-only view, so the ciphertext is copied and the copy decrypted in
    // place.
    Bytes payload(ciphertext.begin(), ciphertext.end());
    chacha20_xor(keys.cipher_key, nonce, 1, payload);
    return payload;
}

}  // namespace korva::kavdb
