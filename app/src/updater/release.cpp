/*
 * Turns the update server's answer into an offer and makes texts from it. read_release_record
 * parses the JSON, checks version and date through parse_semantic_version and parse_release_date,
 * then asks platform_entry for a package and falls back to the top-level address. compare_versions
 * works on the parts the parser stored and relies on its refusal of leading zeros. redact_urls
 * shortens addresses first and blanks the given secrets last. The functions keep no state between
 * calls, and input that cannot be read comes back as an error text in Result.
 */
#include "updater/release.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "json/result.hpp"
#include "json/text_reader.hpp"
#include "platform/text.hpp"

namespace korva::updater {

KORVA_JSON_RECORD_DEFINE(PlatformPackage)
KORVA_JSON_RECORD_DEFINE(ReleaseRecord)

namespace {

// A release record holds a few flat objects; anything deeper is not one.
constexpr int kReleaseRecordNesting = 8;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The empty check is needed because std::all_of is true for an empty range, which would make an
// empty text count as a number.
bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
}

// Refuses a sign and a leading zero, so "0" passes and "01" does not. A number beyond 64 bits
// makes from_chars report an error and is refused too, not wrapped.
std::optional<std::uint64_t> version_number(std::string_view text) {
    if (!all_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Empty parts are kept, and the callers depend on it: "1..2" gives "1", "" and "2", so a stray dot
// reaches their checks and is refused there. The parts are views into `text` and must not outlive
// its characters.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

bool is_identifier(std::string_view part) {
    return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) {
        return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// Numbers are ordered without converting them, so their length is not bound by an integer type:
// "9" is below "10" because it is shorter, and "19" is below "21" by character order.
std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
    const bool a_numeric = all_digits(a);
    const bool b_numeric = all_digits(b);
    if (a_numeric && b_numeric) {
        // Numeric identifiers have no leading zeros, so the longer one is the larger.
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    // A number sorts below an identifier that holds a letter or dash: 1.0.0-7 comes before
    // 1.0.0-alpha.
    if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

// Exactly `width` decimal digits at `pos`.
std::optional<unsigned> fixed_digits(std::string_view text, std::size_t pos, std::size_t width) {
    if (pos + width > text.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        if (!is_digit(text[pos + i])) return std::nullopt;
        value = value * 10 + static_cast<unsigned>(text[pos + i] - '0');
    }
    return value;
}

// `month` indexes the table and must be 1 to 12; parse_release_date tests that earlier in the same
// condition. 2000 is a leap year, 1900 is not.
unsigned days_in_month(std::int64_t year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

std::string_view address_end_marks() { return "\"')]"; }

std::size_t address_length(std::string_view text, std::size_t start) {
    std::size_t pos = start;
    while (pos < text.size()) {
        if (address_end_marks().find(text[pos]) != std::string_view::npos) break;
        if (platform::unicode_whitespace_length_at(text, pos) > 0) break;
        ++pos;
    }
    return pos - start;
}

// The address without a user and password before its host, and without its query.
std::string shortened_address(std::string_view address) {
    std::string out;
    const std::size_t scheme_end = address.find("://");
    if (scheme_end != std::string_view::npos) {
        const std::size_t authority_start = scheme_end + 3;
        const std::size_t authority_end = address.find_first_of("/?#", authority_start);
        const std::string_view authority = address.substr(
            authority_start, authority_end == std::string_view::npos ? std::string_view::npos
                                                                    : authority_end - authority_start);
        // The last "@" is taken, so a password that holds an "@" itself is replaced whole. The
        // authority ends at the first "/", "?" or "#", which keeps an "@" in the path out of this.
        const std::size_t at = authority.rfind('@');
        if (at != std::string_view::npos) {
            out = fmt::format("{}{}{}", address.substr(0, authority_start), kRedacted, address.substr(authority_start + at));
        }
    }
    if (out.empty()) out = std::string(address);
    const std::size_t query = out.find('?');
    if (query != std::string::npos) out = fmt::format("{}?{}", out.substr(0, query), kRedacted);
    return out;
}

std::string without_secrets(std::string text, const std::vector<std::string>& secrets) {
    for (const auto& secret : secrets) {
        // An empty secret would be found at every position and lengthen the text without end.
        if (secret.empty()) continue;
        // The search resumes behind the inserted mark, so a secret that occurs within "[redacted]"
        // does not match its own replacement again and again.
        for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + kRedacted.size())) {
            text.replace(at, secret.size(), kRedacted);
        }
    }
    return text;
}

std::string platform_key() { return fmt::format("{}-{}", kUpdateTarget, kUpdateArch); }

// This station's entry under "platforms": the plain key first, then one with a package kind.
Result<std::optional<PlatformPackage>> platform_entry(const json::Value& record) {
    const json::Value* platforms = record.find("platforms");
    // An absent entry is no failure: the empty optional lets read_release_record try the top-level
    // address, while an error stops it.
    if (platforms == nullptr || platforms->is_null()) return std::nullopt;
    if (!platforms->is_object()) return std::unexpected(std::string("`platforms` is not an object"));
    const std::string key = platform_key();
    const json::Value* chosen = platforms->find(key);
    if (chosen == nullptr) {
        for (const auto& [name, entry] : platforms->as_object()) {
            // At least one character must follow the dash: for the key "linux-x86_64",
            // "linux-x86_64-deb" fits and "linux-x86_64-" does not. The first fit in the object's
            // own order wins.
            if (name.size() > key.size() + 1 && name.starts_with(key) && name[key.size()] == '-') {
                chosen = &entry;
                break;
            }
        }
    }
    if (chosen == nullptr) return std::nullopt;
    auto entry = json::read_record_value<PlatformPackage>(*chosen);
    if (!entry) return std::unexpected(fmt::format("`platforms.{}`: {}", key, entry.error()));
    return *entry;
}

}  // namespace

std::string normalize_channel(const std::optional<std::string>& channel) {
    if (!channel) return std::string(kStableChannel);
    std::string folded(platform::trim_unicode_whitespace(*channel));
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded == kBetaChannel ? std::string(kBetaChannel) : std::string(kStableChannel);
}

Result<ParsedVersion> parse_semantic_version(std::string_view text) {
    const auto invalid = [&] { return std::unexpected(fmt::format("`{}` is not a semantic version", text)); };
    ParsedVersion version;
    std::string_view rest = text;
    // The build part is cut off before a dash is looked for, because it may hold dashes itself:
    // "1.2.3+a-b" has no pre-release.
    if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
        const std::string_view build = rest.substr(plus + 1);
        for (const auto part : split(build, '.')) {
            if (!is_identifier(part)) return invalid();
        }
        version.build = std::string(build);
        rest = rest.substr(0, plus);
    }
    if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
        for (const auto part : split(rest.substr(dash + 1), '.')) {
            // compare_identifiers orders numbers by length, which holds only because leading zeros
            // are refused here. Build parts may have them, as they are not ordered.
            if (!is_identifier(part) || (all_digits(part) && part.size() > 1 && part[0] == '0')) return invalid();
            version.pre_release.emplace_back(part);
        }
        rest = rest.substr(0, dash);
    }
    const auto numbers = split(rest, '.');
    if (numbers.size() != 3) return invalid();
    const auto major = version_number(numbers[0]);
    const auto minor = version_number(numbers[1]);
    const auto patch = version_number(numbers[2]);
    if (!major || !minor || !patch) return invalid();
    // 1000000.0.0 is well formed but above the limit, so it gets a text of its own; a number that
    // overflows 64 bits was already refused above.
    if (std::max({*major, *minor, *patch}) > kMaxVersionNumber) {
        return std::unexpected(fmt::format("`{}` is not a version of this program: no number of a version is above {}",
                                           text, kMaxVersionNumber));
    }
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

std::strong_ordering compare_versions(const ParsedVersion& a, const ParsedVersion& b) {
    if (auto order = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); order != 0) {
        return order;
    }
    // Empty lists are settled before the loop, since the length comparison at the end would put
    // 1.0.0 below 1.0.0-beta. That comparison is meant for beta against beta.1, where the longer
    // list is the higher.
    if (a.pre_release.empty() && b.pre_release.empty()) return std::strong_ordering::equal;
    if (a.pre_release.empty()) return std::strong_ordering::greater;
    if (b.pre_release.empty()) return std::strong_ordering::less;
    const std::size_t common = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (auto order = compare_identifiers(a.pre_release[i], b.pre_release[i]); order != 0) return order;
    }
    return a.pre_release.size() <=> b.pre_release.size();
}

bool same_version(const ParsedVersion& a, const ParsedVersion& b) {
    return compare_versions(a, b) == 0 && a.build == b.build;
}

Result<ReleaseDate> parse_release_date(std::string_view text) {
    const auto invalid = [&] { return std::unexpected(fmt::format("`{}` is not an RFC 3339 date and time", text)); };
    ReleaseDate date;
    const auto year = fixed_digits(text, 0, 4);
    const auto month = fixed_digits(text, 5, 2);
    const auto day = fixed_digits(text, 8, 2);
    const auto hour = fixed_digits(text, 11, 2);
    const auto minute = fixed_digits(text, 14, 2);
    const auto second = fixed_digits(text, 17, 2);
    // The digits come first in this condition: once the seconds at 17 and 18 are read, the text
    // has at least 19 characters and the separator positions are in range.
    if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' || text[7] != '-' ||
        (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || text[13] != ':' || text[16] != ':') {
        return invalid();
    }
    date.year = *year;
    date.month = *month;
    date.day = *day;
    date.hour = *hour;
    date.minute = *minute;
    date.second = *second;
    // The month is tested before days_in_month uses it. A leap second, written as 60, is refused.
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > days_in_month(date.year, date.month) ||
        date.hour > 23 || date.minute > 59 || date.second > 59) {
        return invalid();
    }
    std::size_t pos = 19;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        std::size_t digits = 0;
        // Each digit weighs a tenth of the one before: ".25" gives 2 * 100,000,000 + 5 *
        // 10,000,000 = 250,000,000 nanoseconds.
        std::uint32_t scale = 100'000'000;
        while (pos < text.size() && is_digit(text[pos])) {
            // Beyond nanoseconds the digits are read and dropped.
            if (digits < 9) date.nanosecond += static_cast<std::uint32_t>(text[pos] - '0') * scale;
            scale /= 10;
            ++digits;
            ++pos;
        }
        if (digits == 0) return invalid();
    }
    if (pos >= text.size()) return invalid();
    if (text[pos] == 'Z' || text[pos] == 'z') {
        ++pos;
    } else if (text[pos] == '+' || text[pos] == '-') {
        // Finding the minutes at pos + 4 also proves that the colon's place at pos + 3 exists.
        // "-05:30" gives -(5 * 3600 + 30 * 60) = -19800 seconds.
        const auto offset_hours = fixed_digits(text, pos + 1, 2);
        const auto offset_minutes = fixed_digits(text, pos + 4, 2);
        if (!offset_hours || !offset_minutes || text[pos + 3] != ':' || *offset_hours > 23 || *offset_minutes > 59) {
            return invalid();
        }
        const auto seconds = static_cast<std::int32_t>(*offset_hours * 3600 + *offset_minutes * 60);
        date.offset_seconds = text[pos] == '-' ? -seconds : seconds;
        pos += 6;
    } else {
        return invalid();
    }
    if (pos != text.size()) return invalid();
    return date;
}

std::string release_date_text(const ReleaseDate& date) {
    // Trailing zeros go but one digit stays: 250,000,000 prints as "25" and 0 as "0".
    std::string fraction = fmt::format("{:09}", date.nanosecond);
    while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
    // The sign is printed separately, so the divisions below work on a positive number: -19800
    // gives "-05:30:00".
    const std::int32_t offset = date.offset_seconds < 0 ? -date.offset_seconds : date.offset_seconds;
    const std::string year = date.year < 0 ? fmt::format("-{:04}", -date.year) : fmt::format("{:04}", date.year);
    return fmt::format("{}-{:02}-{:02} {}:{:02}:{:02}.{} {}{:02}:{:02}:{:02}", year, date.month, date.day, date.hour,
                       date.minute, date.second, fraction, date.offset_seconds < 0 ? '-' : '+', offset / 3600,
                       offset / 60 % 60, offset % 60);
}

Result<UpdateOffer> read_release_record(std::string_view text) {
    const auto unreadable = [](std::string_view why) {
        return std::unexpected(fmt::format("The update server's release record cannot be read: {}", why));
    };
    if (text.size() > kMaxReleaseRecordBytes) return unreadable("it is too large");
    auto value = json::parse_text(text, kReleaseRecordNesting);
    if (!value) return unreadable(value.error());
    auto record = json::read_record_value<ReleaseRecord>(*value);
    if (!record) return unreadable(record.error());
    // The parsed version is used only as a check; the offer carries the server's text, so whoever
    // compares it parses it again.
    if (auto version = parse_semantic_version(record->version); !version) return unreadable(version.error());
    UpdateOffer offer{.version = record->version, .notes = record->notes, .pub_date = std::nullopt, .package = {}};
    if (record->pub_date) {
        auto date = parse_release_date(*record->pub_date);
        if (!date) return unreadable(date.error());
        offer.pub_date = *date;
    }
    // Read from the raw JSON value, since ReleaseRecord has no field for "platforms". A malformed
    // entry for this platform fails the whole record, even when a top-level address is there.
    auto entry = platform_entry(*value);
    if (!entry) return unreadable(entry.error());
    if (*entry) {
        offer.package = std::move(**entry);
    } else if (record->url && record->signature) {
        offer.package = {.url = *record->url, .signature = *record->signature};
    } else {
        return unreadable(fmt::format("it offers no package for {}", platform_key()));
    }
    return offer;
}

std::string redact_urls(std::string_view text, const std::vector<std::string>& secrets) {
    std::string out;
    std::size_t pos = 0;
    while (true) {
        const std::size_t start = text.find("http", pos);
        if (start == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        out.append(text.substr(pos, start - pos));
        // At least the four letters of "http" are counted, as none of them ends an address, so
        // each round moves `pos` forward.
        const std::size_t length = address_length(text, start);
        out += shortened_address(text.substr(start, length));
        pos = start + length;
    }
    // Secrets are replaced in the finished text, which also covers those outside an address or in
    // its path.
    return without_secrets(std::move(out), secrets);
}

}  // namespace korva::updater
