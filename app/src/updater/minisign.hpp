#pragma once

// minisign signatures (Ed25519, plain "Ed" or BLAKE2b-512 prehashed "ED"), checked on the bytes
// in memory together with the global signature over the trusted comment.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json/result.hpp"

namespace korva::updater {

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

inline constexpr std::string_view kNoPublicKey = "No update public key is set; updates cannot be verified.";
inline constexpr std::string_view kInvalidPublicKey = "The update public key is not a minisign public key.";
inline constexpr std::string_view kInvalidSignature = "The update signature is not a minisign signature.";
inline constexpr std::string_view kPackageSignatureMismatch =
    "The update package does not match its signature; it was not installed.";
inline constexpr std::string_view kTrustedCommentMismatch =
    "The trusted comment of the update signature does not match its signature; the package was not installed.";

inline constexpr std::string_view kNoSignedVersion =
    "The update signature does not name the version it signs (a \"version:\" field in its trusted comment); the "
    "package was not installed.";

// The version a trusted comment names in its "version:X.Y.Z" field (fields are separated by blanks
// or tabs), when it names exactly one; none when a second (or an empty) "version:" field is there.
std::optional<std::string> signed_version(std::string_view trusted_comment);

// A public-key setting: the Base64 text of a minisign public-key file, or the file's own text
// (comment line and key line), or the key line alone.
Result<MinisignPublicKey> read_minisign_public_key(std::string_view setting);

// `signature` is the Base64 text of a minisign signature file, or the file's own text. The
// answer is the verified trusted comment.
Result<std::string> verify_minisign(std::span<const std::uint8_t> data, std::string_view signature,
                                                 const MinisignPublicKey& key);

}  // namespace korva::updater
