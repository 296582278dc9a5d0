#pragma once

// The installed external language packs: "{code}.kavlang" files in one folder of the user's data,
// stored as the interface sends them once their header and language tag are checked, and the
// system's locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "commands/command_io.hpp"
#include "json/record.hpp"
#include "json/result.hpp"
#include "platform/folders.hpp"

namespace korva::commands {

// One installed pack as the list answers it: {"code": …, "bytes": […]}.
struct InstalledLangPack {
    std::string code;
    std::vector<std::uint8_t> bytes;

    friend bool operator==(const InstalledLangPack&, const InstalledLangPack&) = default;

    static constexpr std::string_view json_name = "InstalledLangPack";
    static constexpr auto json_fields() {
        return std::tuple{
            json::field("code", &InstalledLangPack::code),
            json::field("bytes", &InstalledLangPack::bytes),
        };
    }
    KORVA_JSON_RECORD(InstalledLangPack)
};

namespace lang_packs {

inline constexpr std::string_view kPackMagic = "KAVLANG1";
inline constexpr std::size_t kPackHeaderBytes = 18;
inline constexpr std::size_t kMaxCodeLength = 24;
inline constexpr std::string_view kInvalidHeader = "Invalid .kavlang binary language pack header.";
inline constexpr std::string_view kInvalidCode = "Invalid language pack code.";
inline constexpr std::string_view kInvalidStructure = "Invalid .kavlang payload structure.";

// Trimmed; ASCII letters, digits, '_' and '-' kept up to 24 of them, lower-cased.
Result<std::string> normalize_code(std::string_view text);

// At least 18 bytes beginning with the magic.
bool has_pack_header(std::string_view content);

// The language tag of a whole pack file: its payload's `bcp47`, or its code when it names none;
// the interface reader's text when the file cannot be read that far.
Result<std::string> pack_language_tag(std::string_view content);

// A well-formed language tag that the interface's formatters take: language (2-3 or 5-8
// letters), script, region, variants and extensions, private use; no variant or extension twice.
bool is_usable_language_tag(std::string_view tag);

// "$XDG_DATA_HOME/<application>/lang-packs", else the private temporary folder's "lang-packs".
Result<std::filesystem::path> lang_packs_dir();

}  // namespace lang_packs

// LC_ALL, LC_MESSAGES, LANG in that order: the first that names a locale, as a language tag
// ("tr_TR.UTF-8" → "tr-TR"); none when no variable does.
std::optional<std::string> get_system_locale();

Result<void> save_installed_lang_pack(std::string_view code, const Bytes& bytes);
// save_installed_lang_pack with the pack as the call carries it (commands::sent_bytes): the page
// sends Base64 text; a pack of 8 MiB as an array of numbers cost the reader 24 s and 1 GB.
Result<void> save_sent_lang_pack(std::string_view code, const std::optional<Bytes>& bytes,
                                 const std::optional<std::string>& bytes_base64);
Result<std::vector<InstalledLangPack>> list_installed_lang_packs();
Result<void> remove_installed_lang_pack(std::string_view code);

}  // namespace korva::commands
