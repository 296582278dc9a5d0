#include "commands/lang_packs.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "base/app_config.hpp"
#include "json/result.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"

namespace korva::commands {

KORVA_JSON_RECORD_DEFINE(InstalledLangPack)

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFolderName = "lang-packs";
constexpr std::string_view kExtension = "kavlang";
constexpr std::string_view kTempFolderName = "kavrell-opt-vault";

bool is_code_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// The folder exists when this returns it; a failure to create it is the caller's to report or not.
Result<std::filesystem::path> ensured_folder() {
    auto folder = lang_packs::lang_packs_dir();
    if (!folder) return folder;
    if (auto created = platform::create_folders(*folder, 0700); !created) return std::unexpected(created.error());
    return folder;
}

std::optional<std::string> locale_from(const char* value) {
    if (value == nullptr || !platform::is_valid_utf8(value)) return std::nullopt;
    std::string_view text = platform::trim_unicode_whitespace(value);
    if (text.empty() || text == "C" || text == "c" || text.starts_with("C.")) return std::nullopt;
    text = text.substr(0, text.find('.'));
    if (text.empty()) return std::nullopt;
    std::string tag(text);
    std::ranges::replace(tag, '_', '-');
    return tag;
}

// A file's name split as the pack folder reads it: the part after the last '.' is the
// extension, unless the '.' is the name's first character.
std::optional<std::pair<std::string, std::string>> stem_and_extension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return std::pair{name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

namespace lang_packs {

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

Result<std::filesystem::path> lang_packs_dir() {
    auto base = platform::user_base_folder(platform::UserFolder::data);
    if (base) return *base / main::kAppIdentifier / kFolderName;
    auto temp = platform::private_temp_folder(kTempFolderName);
    if (!temp) return temp;
    return *temp / kFolderName;
}

}  // namespace lang_packs

std::optional<std::string> get_system_locale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (auto tag = locale_from(std::getenv(name))) return tag;
    }
    return std::nullopt;
}

Result<void> save_installed_lang_pack(std::string_view code, const Bytes& bytes) {
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!lang_packs::has_pack_header(content)) return std::unexpected(std::string(lang_packs::kInvalidHeader));
    auto normalized = lang_packs::normalize_code(code);
    if (!normalized) return std::unexpected(normalized.error());
    auto folder = ensured_folder();
    if (!folder) return std::unexpected(fmt::format("Failed to create lang-packs dir: {}", folder.error()));
    // Written beside and renamed over the old file: a failed write leaves the old pack whole.
    const fs::path file = *folder / fmt::format("{}.{}", *normalized, kExtension);
    if (auto written = platform::write_file_atomically(file, content, platform::kOwnerOnlyFileMode); !written) {
        return std::unexpected(fmt::format("Failed to write .kavlang file: {}", written.error()));
    }
    return {};
}

Result<std::vector<InstalledLangPack>> list_installed_lang_packs() {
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
        if (!platform::is_valid_utf8(parts->second) || !platform::is_valid_utf8(parts->first)) continue;
        auto content = platform::read_whole_file(entry.path(), platform::FollowLink::yes);
        if (!content || !lang_packs::has_pack_header(*content)) continue;
        packs.push_back({.code = parts->first, .bytes = Bytes(content->begin(), content->end())});
    }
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
    if (!folder) return {};
    const fs::path file = *folder / fmt::format("{}.{}", *normalized, kExtension);
    struct stat info{};
    if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    if (::unlink(file.c_str()) != 0) {
        return std::unexpected(fmt::format("Failed to remove .kavlang file: {}", platform::system_error_text(errno)));
    }
    return {};
}

}  // namespace korva::commands
