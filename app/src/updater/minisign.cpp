/*
 * Reads minisign public keys and signature texts, and checks a package held in memory against
 * them. Outer text is turned into lines, and the key and signature lines into blobs of fixed size
 * that start with two algorithm bytes and eight key id bytes. Verification checks the package
 * first and the trusted comment second, and hands the comment back only when both hold. The
 * version lookup checks no signature itself, so it must be given that returned comment. Failures
 * come back as an error text or an empty optional.
 */
#include "updater/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "json/result.hpp"

namespace korva::updater {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kAlgorithmBytes = 2;
constexpr std::size_t kKeyIdBytes = 8;
// With Ed25519's 32-byte keys this is 2 + 8 + 32 = 42 bytes; the signature blob below is 2 + 8 +
// 64 = 74.
constexpr std::size_t kPublicKeyBlobBytes = kAlgorithmBytes + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES;
constexpr std::size_t kSignatureBlobBytes = kAlgorithmBytes + kKeyIdBytes + crypto_sign_BYTES;
// A signature file is four short lines; anything longer is not one.
constexpr std::size_t kMaxSignatureTextBytes = 8u << 10;
constexpr std::size_t kMaxTrustedCommentBytes = 4u << 10;

// Decodes the whole text or nothing: blanks and line ends are skipped, but any other stray
// character, or more than max_bytes of output, gives an empty optional. Callers that need an exact
// length still compare the size, since shorter results pass.
std::optional<std::vector<std::uint8_t>> base64_bytes(std::string_view text, std::size_t max_bytes) {
    std::vector<std::uint8_t> out(max_bytes);
    std::size_t length = 0;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

// The views point into the caller's text, which must outlive them. A final line end adds no empty
// line: "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// The file's text: the setting itself when it already reads as lines, else its Base64 decoding.
std::optional<std::string> file_text_of(std::string_view setting, std::size_t max_bytes) {
    // max_bytes bounds the decoding, not this copy, which is why verify_minisign checks the length
    // before it calls here.
    if (setting.starts_with(kUntrustedPrefix)) return std::string(setting);
    auto decoded = base64_bytes(setting, max_bytes);
    if (!decoded) return std::nullopt;
    return std::string(decoded->begin(), decoded->end());
}

std::string hex(std::span<const std::uint8_t> bytes) {
    std::string out;
    // minisign names a key by its id read as a little-endian number.
    for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) out += fmt::format("{:02X}", *it);
    return out;
}

// sodium_init answers 0 the first time and 1 when it has already run, so repeated calls are fine;
// only a negative answer is a failure.
bool sodium_ready() { return sodium_init() >= 0; }

}  // namespace

Result<MinisignPublicKey> read_minisign_public_key(std::string_view setting) {
    while (!setting.empty() && (setting.back() == '\n' || setting.back() == '\r' || setting.back() == ' ')) {
        setting.remove_suffix(1);
    }
    if (setting.empty()) return std::unexpected(std::string(kNoPublicKey));
    if (!sodium_ready()) return std::unexpected(std::string(kInvalidPublicKey));
    std::string key_line(setting);
    // A lone key line decodes to exactly 42 bytes and is used as it stands. The Base64 of a whole
    // key file decodes to more than that, so this attempt fails and the setting is opened as a
    // file, whose second line holds the key.
    if (auto blob = base64_bytes(setting, kPublicKeyBlobBytes); !blob || blob->size() != kPublicKeyBlobBytes) {
        const auto text = file_text_of(setting, 1024);
        if (!text) return std::unexpected(std::string(kInvalidPublicKey));
        const auto lines = lines_of(*text);
        if (lines.size() < 2 || !lines[0].starts_with(kUntrustedPrefix)) {
            return std::unexpected(std::string(kInvalidPublicKey));
        }
        key_line = std::string(lines[1]);
    }
    // Both routes end here, so the size and the "Ed" mark are checked in one place before the
    // fixed-length copies below read from the blob.
    const auto blob = base64_bytes(key_line, kPublicKeyBlobBytes);
    if (!blob || blob->size() != kPublicKeyBlobBytes || (*blob)[0] != 'E' || (*blob)[1] != 'd') {
        return std::unexpected(std::string(kInvalidPublicKey));
    }
    MinisignPublicKey key;
    std::memcpy(key.key_id.data(), blob->data() + kAlgorithmBytes, kKeyIdBytes);
    std::memcpy(key.key.data(), blob->data() + kAlgorithmBytes + kKeyIdBytes, crypto_sign_PUBLICKEYBYTES);
    return key;
}

// Splits the comment at blanks and tabs and looks at how each field starts: "timestamp:5
// version:0.2.0" gives "0.2.0". The version's form is not checked here.
std::optional<std::string> signed_version(std::string_view trusted_comment) {
    constexpr std::string_view kField = "version:";
    std::optional<std::string> named;
    while (!trusted_comment.empty()) {
        const std::size_t start = trusted_comment.find_first_not_of(" \t");
        if (start == std::string_view::npos) break;
        trusted_comment.remove_prefix(start);
        const std::size_t end = trusted_comment.find_first_of(" \t");
        const std::string_view field = trusted_comment.substr(0, end);
        if (field.starts_with(kField)) {
            // A comment that names the version twice says nothing that can be trusted about it.
            if (named || field.size() == kField.size()) return std::nullopt;
            named = std::string(field.substr(kField.size()));
        }
        if (end == std::string_view::npos) break;
        trusted_comment.remove_prefix(end);
    }
    return named;
}

Result<std::string> verify_minisign(std::span<const std::uint8_t> data, std::string_view signature,
                                                 const MinisignPublicKey& key) {
    const auto invalid = [] { return std::unexpected(std::string(kInvalidSignature)); };
    if (signature.size() > kMaxSignatureTextBytes || !sodium_ready()) return invalid();
    const auto text = file_text_of(signature, kMaxSignatureTextBytes);
    if (!text) return invalid();
    const auto lines = lines_of(*text);
    if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
        return invalid();
    }
    const auto blob = base64_bytes(lines[1], kSignatureBlobBytes);
    const auto global = base64_bytes(lines[3], crypto_sign_BYTES);
    const std::string_view trusted_comment = lines[2].substr(kTrustedPrefix.size());
    if (!blob || blob->size() != kSignatureBlobBytes || !global || global->size() != crypto_sign_BYTES ||
        trusted_comment.size() > kMaxTrustedCommentBytes) {
        return invalid();
    }
    const bool prehashed = (*blob)[0] == 'E' && (*blob)[1] == 'D';
    if (!prehashed && !((*blob)[0] == 'E' && (*blob)[1] == 'd')) {
        return std::unexpected(std::string("The update signature uses an algorithm this program does not know."));
    }
    const std::span<const std::uint8_t> key_id(blob->data() + kAlgorithmBytes, kKeyIdBytes);
    // The key id only tells which key was used, so a mismatch can be reported by name; the proof
    // is the signature check further down.
    if (std::memcmp(key_id.data(), key.key_id.data(), kKeyIdBytes) != 0) {
        return std::unexpected(fmt::format(
            "The update package was signed with key {}, not with the update public key {}; it was not installed.",
            hex(key_id), hex(key.key_id)));
    }
    const std::uint8_t* signature_bytes = blob->data() + kAlgorithmBytes + kKeyIdBytes;
    int verified = 0;
    if (prehashed) {
        // For "ED" the signature covers the 64-byte BLAKE2b digest of the package, for "Ed" the
        // package bytes themselves. The digest length is part of the hash's result, so a shorter
        // buffer would never verify.
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
        crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
        verified = crypto_sign_verify_detached(signature_bytes, digest.data(), digest.size(), key.key.data());
    } else {
        verified = crypto_sign_verify_detached(signature_bytes, data.data(), data.size(), key.key.data());
    }
    if (verified != 0) return std::unexpected(std::string(kPackageSignatureMismatch));
    // The global signature covers the 64 signature bytes followed by the comment without its
    // prefix or line end, which ties the comment to this package's signature. A comment moved over
    // from another signature fails here.
    std::vector<std::uint8_t> signed_comment(signature_bytes, signature_bytes + crypto_sign_BYTES);
    signed_comment.insert(signed_comment.end(), trusted_comment.begin(), trusted_comment.end());
    if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(), key.key.data()) != 0) {
        return std::unexpected(std::string(kTrustedCommentMismatch));
    }
    return std::string(trusted_comment);
}

}  // namespace korva::updater
