#pragma once

// What the update server answers and the texts made from it: the channel, the semantic version
// order, the release record, the release date's text form, and the redaction of addresses.

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/record.hpp"
#include "json/result.hpp"

namespace korva::updater {

inline constexpr std::string_view kStableChannel = "stable";
inline constexpr std::string_view kBetaChannel = "beta";
inline constexpr std::string_view kUpdateTarget = "linux";
// The architecture this build runs on, as the update server names it.
#if defined(__aarch64__)
inline constexpr std::string_view kUpdateArch = "aarch64";
#elif defined(__x86_64__)
inline constexpr std::string_view kUpdateArch = "x86_64";
#elif defined(__i386__)
inline constexpr std::string_view kUpdateArch = "i686";
#elif defined(__arm__)
inline constexpr std::string_view kUpdateArch = "armv7";
#elif defined(__riscv)
inline constexpr std::string_view kUpdateArch = "riscv64";
#else
inline constexpr std::string_view kUpdateArch = "unknown";
#endif
inline constexpr std::string_view kUpdatePathPrefix = "/api/v1/updates/";

// "stable" or "beta": white space trimmed, ASCII letters folded; anything else is "stable".
std::string normalize_channel(const std::optional<std::string>& channel);

struct ParsedVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers
    std::string build;
};

// The largest number of a version's three: a release of 2^64 - 1 would be newer than every
// later update for good, so a station taking it would never take another.
inline constexpr std::uint64_t kMaxVersionNumber = 999'999;

// "1.2.3", "1.2.3-beta.1+build.5"; a text that is not one says so, and so does one with a number
// above kMaxVersionNumber.
Result<ParsedVersion> parse_semantic_version(std::string_view text);

// Semantic-version precedence: the build part is ignored, a pre-release sorts before its release.
std::strong_ordering compare_versions(const ParsedVersion& a, const ParsedVersion& b);
// The same version in every part, the build part included.
bool same_version(const ParsedVersion& a, const ParsedVersion& b);

// An RFC 3339 date-time as the release record gives it, kept in its own offset.
struct ReleaseDate {
    std::int64_t year = 0;
    unsigned month = 1, day = 1, hour = 0, minute = 0, second = 0;
    std::uint32_t nanosecond = 0;
    std::int32_t offset_seconds = 0;
};
Result<ReleaseDate> parse_release_date(std::string_view text);
// "2025-11-20 14:30:15.25 +03:00:00".
std::string release_date_text(const ReleaseDate& date);

struct PlatformPackage {
    std::string url;
    std::string signature;

    static constexpr std::string_view json_name = "PlatformPackage";
    static constexpr auto json_fields() {
        return std::tuple{json::field("url", &PlatformPackage::url),
                          json::field("signature", &PlatformPackage::signature)};
    }
    KORVA_JSON_RECORD(PlatformPackage)
};

// The release record of the update server; keys it does not know are passed over.
struct ReleaseRecord {
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::optional<std::string> name;
    std::optional<std::string> url;
    std::optional<std::string> signature;

    static constexpr std::string_view json_name = "ReleaseRecord";
    static constexpr auto json_fields() {
        return std::tuple{json::field("version", &ReleaseRecord::version),
                          json::field("notes", &ReleaseRecord::notes, json::optional),
                          json::field("pub_date", &ReleaseRecord::pub_date, json::optional),
                          json::field("name", &ReleaseRecord::name, json::optional),
                          json::field("url", &ReleaseRecord::url, json::optional),
                          json::field("signature", &ReleaseRecord::signature, json::optional)};
    }
    KORVA_JSON_RECORD(ReleaseRecord)
};

// An update as a check found it: everything the download needs.
struct UpdateOffer {
    std::string version;
    std::optional<std::string> notes;
    std::optional<ReleaseDate> pub_date;
    PlatformPackage package;
};

// The largest release record read; a longer answer is refused.
inline constexpr std::size_t kMaxReleaseRecordBytes = 1u << 20;

// Reads the release record of this station's target and architecture: its own entry under
// "platforms" ("linux-x86_64", or with "-" and a package kind after it), else the top-level
// address and signature. Fails when the record cannot be read or offers no package.
Result<UpdateOffer> read_release_record(std::string_view text);

inline constexpr std::string_view kRedacted = "[redacted]";

// Every address in `text` keeps only what comes before its first "?" (then "?[redacted]"), loses
// any user and password before its host, and every non-empty text of `secrets` is replaced.
std::string redact_urls(std::string_view text, const std::vector<std::string>& secrets = {});

}  // namespace korva::updater
