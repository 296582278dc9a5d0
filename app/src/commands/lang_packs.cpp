/*
 * Stores, lists and removes language pack files in one folder, and reads the locale from the
 * environment. A pack on its way in passes through the header test, normalize_code,
 * pack_language_tag and is_usable_language_tag, and the disk is touched once all four have
 * accepted it. pack_language_tag undoes the payload's scrambling, verifies its checksum and takes
 * the tag from the JSON inside. Listing tests the header alone, so a pack with a damaged payload
 * is still listed. No state is kept between calls: the folder is looked up afresh each time.
 */
#include "commands/lang_packs.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "base/app_config.hpp"
#include "commands/export_files.hpp"
#include "json/result.hpp"
#include "json/text_reader.hpp"
#include "json/value.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"

namespace korva::commands {

KORVA_JSON_RECORD_DEFINE(InstalledLangPack)

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFolderName = "lang-packs";
constexpr std::string_view kExtension = "kavlang";
constexpr std::string_view kTempFolderName = "kavrell-opt-vault";

// Plain ASCII ranges, so the result does not change with the C locale. Neither '.' nor '/' passes,
// which keeps a normalized code a single file name inside the pack folder.
bool is_code_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// The folder exists when this returns it; a failure to create it is the caller's to report or not.
Result<std::filesystem::path> ensured_folder() {
    // lang_packs_dir only works out the path; the folder is created here, with mode 0700 so that
    // only its owner can enter it.
    auto folder = lang_packs::lang_packs_dir();
    if (!folder) return folder;
    if (auto created = platform::create_folders(*folder, 0700); !created) return std::unexpected(created.error());
    return folder;
}

std::optional<std::string> locale_from(const char* value) {
    if (value == nullptr || !platform::is_valid_utf8(value)) return std::nullopt;
    std::string_view text = platform::trim_unicode_whitespace(value);
    // "C" and "C.UTF-8" name no language, so they count as unset and let get_system_locale try the
    // next variable.
    if (text.empty() || text == "C" || text == "c" || text.starts_with("C.")) return std::nullopt;
    // Cuts the encoding off: "pt_BR.ISO8859-1" becomes "pt_BR", then "pt-BR". With no '.' the
    // whole text stays; ".UTF-8" leaves nothing and gives none.
    text = text.substr(0, text.find('.'));
    if (text.empty()) return std::nullopt;
    std::string tag(text);
    std::ranges::replace(tag, '_', '-');
    return tag;
}

// A file's name split as the pack folder reads it: the part after the last '.' is the
// extension, unless the '.' is the name's first character.
std::optional<std::pair<std::string, std::string>> stem_and_extension(const std::string& name) {
    // "es.v2.kavlang" splits into "es.v2" and "kavlang"; ".kavlang" and a name without a '.' give
    // none.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return std::pair{name.substr(0, dot), name.substr(dot + 1)};
}

constexpr std::uint8_t kFormatVersion = 1;
constexpr std::uint32_t kSeedMix = 0x4B41564C;
constexpr std::uint32_t kFallbackSeed = 0x2545F491;
// Of a refused tag, so much is quoted back.
constexpr std::size_t kQuotedTagBytes = 64;

// Lowest byte first: 01 02 00 00 reads as 513. The caller must have checked that four bytes exist
// at `at`. The step through unsigned char keeps a byte of 0x80 or more from sign-extending over
// the higher bits.
std::uint32_t little_endian_u32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

// 32-bit FNV-1a: XOR first, then multiply, wrapping modulo 2^32. The unsigned char cast matters,
// since a sign-extended byte would give a different hash. Empty input returns the starting value.
std::uint32_t fnv1a32(std::string_view bytes) {
    std::uint32_t hash = 0x811C9DC5;
    for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x01000193u;
    return hash;
}

// The payload's keystream XOR; its own inverse.
std::string unscrambled(std::string_view payload, std::uint32_t checksum) {
    std::uint32_t state = checksum ^ kSeedMix;
    // A xorshift state of zero stays zero for ever and would leave the payload unchanged. It
    // occurs when the checksum equals kSeedMix.
    if (state == 0) state = kFallbackSeed;
    std::string plain(payload);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // The state advances once per payload byte, and byte i takes byte i % 4 of the new state:
        // i = 5 uses bits 8 to 15. The shifts 13, 17, 5 and their order are part of the format;
        // changing either makes existing packs unreadable.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        plain[i] = static_cast<char>(static_cast<unsigned char>(plain[i]) ^ ((state >> (8 * (i % 4))) & 0xFF));
    }
    return plain;
}

// The text trimmed when it is a text with something in it.
std::optional<std::string> filled_text(const json::Value* value) {
    // An absent field, one of another type and a blank text all count as not given, so the caller
    // has one case to handle.
    if (value == nullptr || !value->is_string()) return std::nullopt;
    const std::string_view trimmed = platform::trim_unicode_whitespace(value->as_string());
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

bool all_of_class(std::string_view text, bool (*in_class)(char)) { return std::ranges::all_of(text, in_class); }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }
bool alpha_of(std::string_view s, std::size_t low, std::size_t high) {
    return s.size() >= low && s.size() <= high && all_of_class(s, is_alpha);
}
bool alnum_of(std::string_view s, std::size_t low, std::size_t high) {
    return s.size() >= low && s.size() <= high && all_of_class(s, is_alnum);
}

std::string quoted_tag(std::string_view tag) { return platform::clipped_utf8(tag, kQuotedTagBytes); }

}  // namespace

namespace lang_packs {

// "  Es_MX! " becomes "es_mx". Dropped characters do not count towards the limit, and anything
// past the 24th kept one is cut without an error. Saving and removing both go through here, so
// "ES" and "es" mean the same file.
Result<std::string> normalize_code(std::string_view text) {
    std::string code;
    for (const char c : platform::trim_unicode_whitespace(text)) {
        if (code.size() == kMaxCodeLength) break;
        if (is_code_char(c)) code += ascii_lower(c);
    }
    if (code.empty()) return std::unexpected(std::string(kInvalidCode));
    return code;
}

bool has_pack_header(std::string_view content) {
    return content.size() >= kPackHeaderBytes && content.starts_with(kPackMagic);
}

// Header layout as read here: magic in bytes 0-7, version in byte 8, checksum in 10-13, payload
// length in 14-17, payload from 18. The size check must come first, because the later reads and
// the subtraction rely on those 18 bytes.
Result<std::string> pack_language_tag(std::string_view content) {
    const auto refuse = [](std::string text) { return std::unexpected(std::move(text)); };
    if (content.size() < kPackHeaderBytes) return refuse("Invalid .kavlang pack: file is too small.");
    if (!content.starts_with(kPackMagic)) return refuse("Invalid .kavlang pack: bad magic header.");
    const auto version = static_cast<std::uint8_t>(content[kPackMagic.size()]);
    if (version != kFormatVersion) return refuse(fmt::format("Unsupported .kavlang version: {}.", version));
    const std::uint32_t checksum = little_endian_u32(content, 10);
    const std::uint32_t length = little_endian_u32(content, 14);
    // The length must match exactly, so trailing bytes are refused as well as a truncated file.
    if (content.size() - kPackHeaderBytes != length) return refuse("Corrupted .kavlang pack: payload length mismatch.");
    // The checksum is both the keystream's seed and the hash of the plain bytes, so a damaged
    // checksum field also spoils the text. It is compared before valid_utf8 can alter any byte.
    const std::string plain = unscrambled(content.substr(kPackHeaderBytes), checksum);
    if (fnv1a32(plain) != checksum) return refuse("Corrupted .kavlang pack: checksum verification failed.");
    auto payload = json::parse_text(platform::valid_utf8(plain), json::kStoredTextNesting);
    if (!payload) return refuse(fmt::format("Invalid .kavlang payload: {}", payload.error()));
    // A payload that is not an object leaves both pointers null and falls into the same refusal as
    // a missing field.
    const json::Value* code = payload->is_object() ? payload->find("code") : nullptr;
    const json::Value* messages = payload->is_object() ? payload->find("messages") : nullptr;
    if (code == nullptr || !code->is_string() || messages == nullptr || !messages->is_object()) {
        return refuse(std::string(kInvalidStructure));
    }
    if (auto tag = filled_text(payload->find("bcp47"))) return *tag;
    // The reader's code rule: trimmed, lower-cased, only the code's characters kept.
    std::string fallback;
    // Unlike normalize_code this neither cuts at 24 characters nor refuses an empty result; an
    // empty tag is turned down later by is_usable_language_tag.
    for (const char c : platform::trim_unicode_whitespace(code->as_string())) {
        if (is_code_char(c)) fallback += ascii_lower(c);
    }
    return fallback;
}

// Splits at '-', lower-cases the subtags, then consumes them from left to right, each optional
// part advancing `at` only when it matches. "es-MX" uses up "es" as language and "mx" as region
// and passes; "en--US" fails on its empty subtag.
bool is_usable_language_tag(std::string_view tag) {
    std::vector<std::string> subtags;
    for (std::size_t start = 0;;) {
        const std::size_t dash = tag.find('-', start);
        std::string subtag(tag.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
        if (subtag.empty()) return false;
        std::ranges::transform(subtag, subtag.begin(), ascii_lower);
        subtags.push_back(std::move(subtag));
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    std::size_t at = 0;
    // Past the end this yields an empty view, which fails every length test below, so no step
    // needs its own bounds check.
    const auto next = [&] { return at < subtags.size() ? std::string_view(subtags[at]) : std::string_view(); };
    const std::string_view language = next();
    if (!alpha_of(language, 2, 3) && !alpha_of(language, 5, 8)) return false;
    ++at;
    if (alpha_of(next(), 4, 4)) ++at;  // script
    // Two letters or three digits, as in "es-419".
    if (alpha_of(next(), 2, 2) || (next().size() == 3 && all_of_class(next(), is_digit))) ++at;  // region
    // The views point into `subtags`, which must not grow or change from here on.
    std::vector<std::string_view> variants;
    // Five to eight letters or digits, or four starting with a digit, such as "1996" in "de-1996".
    while (alnum_of(next(), 5, 8) || (next().size() == 4 && is_digit(next()[0]) && all_of_class(next(), is_alnum))) {
        if (std::ranges::find(variants, next()) != variants.end()) return false;
        variants.push_back(next());
        ++at;
    }
    std::string singletons;
    // Each extension needs at least one subtag of two to eight characters, so "en-u" fails. 'x' is
    // left out because it opens the private-use part, which runs to the end.
    while (next().size() == 1 && is_alnum(next()[0]) && next() != "x") {
        if (singletons.find(next()[0]) != std::string::npos) return false;
        singletons += next()[0];
        ++at;
        if (!alnum_of(next(), 2, 8)) return false;
        while (alnum_of(next(), 2, 8)) ++at;
    }
    if (next() == "x") {
        ++at;
        if (!alnum_of(next(), 1, 8)) return false;
        while (alnum_of(next(), 1, 8)) ++at;
    }
    // Anything left over is out of order or malformed: "es-MX-Latn" stops at "latn", since a
    // script must precede the region.
    return at == subtags.size();
}

Result<std::filesystem::path> lang_packs_dir() {
    auto base = platform::user_base_folder(platform::UserFolder::data);
    if (base) return *base / main::kAppIdentifier / kFolderName;
    auto temp = platform::private_temp_folder(kTempFolderName);
    if (!temp) return temp;
    return *temp / kFolderName;
}

}  // namespace lang_packs

std::optional<std::string> get_system_locale() {
    // A variable that is set but names no locale does not end the search: LC_ALL=C with
    // LANG=tr_TR.UTF-8 gives "tr-TR".
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (auto tag = locale_from(std::getenv(name))) return tag;
    }
    return std::nullopt;
}

Result<void> save_installed_lang_pack(std::string_view code, const Bytes& bytes) {
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!lang_packs::has_pack_header(content)) return std::unexpected(std::string(lang_packs::kInvalidHeader));
    // The file name comes from the caller's code, not from the code in the payload; the two are
    // not compared.
    auto normalized = lang_packs::normalize_code(code);
    if (!normalized) return std::unexpected(normalized.error());
    // The page formats every number and date with the tag: one it cannot use is never stored.
    auto tag = lang_packs::pack_language_tag(content);
    if (!tag) return std::unexpected(tag.error());
    if (!lang_packs::is_usable_language_tag(*tag)) {
        return std::unexpected(fmt::format("The language tag \"{}\" of this pack is not a valid BCP 47 tag (for example "
                                           "\"es\" or \"es-MX\"); the pack was not installed.",
                                           quoted_tag(*tag)));
    }
    auto folder = ensured_folder();
    if (!folder) return std::unexpected(fmt::format("Failed to create lang-packs dir: {}", folder.error()));
    // Written beside and renamed over the old file: a failed write leaves the old pack whole.
    const fs::path file = *folder / fmt::format("{}.{}", *normalized, kExtension);
    if (auto written = platform::write_file_atomically(file, content, platform::kOwnerOnlyFileMode); !written) {
        return std::unexpected(fmt::format("Failed to write .kavlang file: {}", written.error()));
    }
    return {};
}

Result<void> save_sent_lang_pack(std::string_view code, const std::optional<Bytes>& bytes,
                                 const std::optional<std::string>& bytes_base64) {
    // The name passed is that of the command whose call carried the bytes, not of this function.
    auto sent = sent_bytes("save_installed_lang_pack", bytes, bytes_base64);
    if (!sent) return std::unexpected(std::move(sent.error()));
    return save_installed_lang_pack(code, *sent);
}

Result<std::vector<InstalledLangPack>> list_installed_lang_packs() {
    // Creating the folder first makes a fresh installation list as empty instead of failing. If
    // creation fails, the plain path is still tried, as the folder may be readable already.
    auto folder = ensured_folder();
    if (!folder) folder = lang_packs::lang_packs_dir();
    if (!folder) return std::unexpected(fmt::format("Failed to read lang-packs dir: {}", folder.error()));
    std::error_code error;
    fs::directory_iterator entries(*folder, error);
    if (error) return std::unexpected(fmt::format("Failed to read lang-packs dir: {}", error.message()));
    std::vector<InstalledLangPack> packs;
    for (const fs::directory_entry& entry : entries) {
        std::error_code ignored;
        if (!entry.is_regular_file(ignored)) continue;  // follows a link to what it names
        const auto parts = stem_and_extension(entry.path().filename().string());
        if (!parts || !equals_ignoring_ascii_case(parts->second, kExtension)) continue;
        // The stem is answered as JSON text, which has to be UTF-8, while a file name on disk may
        // hold other bytes.
        if (!platform::is_valid_utf8(parts->second) || !platform::is_valid_utf8(parts->first)) continue;
        auto content = platform::read_whole_file(entry.path(), platform::FollowLink::yes);
        // One unreadable or foreign file is passed over so that it does not cost the user the
        // whole list.
        if (!content || !lang_packs::has_pack_header(*content)) continue;
        packs.push_back({.code = parts->first, .bytes = Bytes(content->begin(), content->end())});
    }
    // Directory order is unspecified, so the list is sorted by unsigned byte value, whatever the
    // sign of char: "Es" comes before "es". Files "es.kavlang" and "es.KAVLANG" give equal codes
    // and keep the order they were read in.
    std::ranges::stable_sort(packs, [](const InstalledLangPack& a, const InstalledLangPack& b) {
        return std::ranges::lexicographical_compare(a.code, b.code, [](char x, char y) {
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        });
    });
    return packs;
}

Result<void> remove_installed_lang_pack(std::string_view code) {
    auto normalized = lang_packs::normalize_code(code);
    if (!normalized) return std::unexpected(normalized.error());
    auto folder = ensured_folder();
    if (!folder) folder = lang_packs::lang_packs_dir();
    // With no folder, no file or something other than a regular file under that name, there is
    // nothing to remove and the call succeeds; repeating a removal is no error.
    if (!folder) return {};
    const fs::path file = *folder / fmt::format("{}.{}", *normalized, kExtension);
    struct stat info{};
    if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    // stat follows a link but unlink does not: a linked pack loses its link and the target stays.
    if (::unlink(file.c_str()) != 0) {
        return std::unexpected(fmt::format("Failed to remove .kavlang file: {}", platform::system_error_text(errno)));
    }
    return {};
}

}  // namespace korva::commands
