#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>
#include <sodium.h>

#include "commands/lang_packs.hpp"
#include "main/command_bridge.hpp"
#include "support/calls.hpp"
#include "support/temp_folders.hpp"

namespace korva::commands {
namespace {

namespace fs = std::filesystem;
using test::invoke_text;
using test::read_file;
using test::TempFolders;
using test::write_file;

std::string bytes_json(const std::string& content) {
    std::string out = "[";
    for (const unsigned char c : content) out += (out.size() > 1 ? "," : "") + std::to_string(c);
    return out + "]";
}

const std::string kHeader = std::string("KAVLANG1") + std::string(10, '\1');

// The .kavlang file of `payload` (a JSON object) as the independent reference writer makes it.
std::string pack_of(const std::string& payload) {
    std::string name = (fs::temp_directory_path() / "pack-XXXXXX").string();
    const int fd = mkstemp(name.data());
    if (fd < 0) return {};
    close(fd);
    const fs::path out = name;
    const std::string command = fmt::format("python3 {}/tools/kavlang/kavlang_reference.py encode '{}'", KORVA_SOURCE_DIR, out.string());
    FILE* pipe = popen(command.c_str(), "w");
    if (pipe == nullptr) return {};
    fwrite(payload.data(), 1, payload.size(), pipe);
    pclose(pipe);
    std::string content = read_file(out);
    fs::remove(out);
    return content;
}

std::string pack_tagged(std::string_view tag) {
    return pack_of(fmt::format(R"({{"code":"es","bcp47":"{}","messages":{{"common.close":"Cerrar"}}}})", tag));
}

class LangPacks : public ::testing::Test {
protected:
    TempFolders temp;
    main::CommandBridge bridge;
    fs::path folder() const { return temp.root() / "data/com.tornexa.kavrellopt/lang-packs"; }
    std::string save(std::string_view code, const std::string& content) {
        return invoke_text(bridge, "save_installed_lang_pack",
                           fmt::format(R"({{"code":"{}","bytes":{}}})", code, bytes_json(content)));
    }
};

TEST(LangPackCode, NormalisesOrRefuses) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {" Fr-CA ", "fr-ca"},
        {"pt_BR", "pt_br"},
        {"a.b/c", "abc"},
        {"ÄBC", "bc"},
        {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwx"},
        {"!!!", ""},
        {"  ", ""},
    };
    for (const auto& [text, code] : cases) {
        auto normalized = lang_packs::normalize_code(text);
        if (code.empty()) {
            ASSERT_FALSE(normalized) << text;
            EXPECT_EQ(normalized.error(), "Invalid language pack code.");
        } else {
            EXPECT_EQ(normalized.value_or("?"), code) << text;
        }
    }
}

TEST_F(LangPacks, SavesListsAndRemoves) {
    const std::string first = pack_tagged("fr-CA");
    const std::string later = pack_tagged("fr");
    EXPECT_EQ(invoke_text(bridge, "list_installed_lang_packs", "{}"), "[]");
    EXPECT_EQ(save(" Fr-CA ", first), "null");
    EXPECT_EQ(read_file(folder() / "fr-ca.kavlang"), first);
    // Owner-only like every other file of the station's data, whatever the umask.
    EXPECT_EQ(fs::status(folder() / "fr-ca.kavlang").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(save("abcdefghijklmnopqrstuvwxyz0123", later), "null");
    EXPECT_TRUE(fs::exists(folder() / "abcdefghijklmnopqrstuvwx.kavlang"));
    EXPECT_EQ(save("fr-ca", later), "null");  // the later save wins
    EXPECT_EQ(invoke_text(bridge, "list_installed_lang_packs", "{}"),
              R"([{"code":"abcdefghijklmnopqrstuvwx","bytes":)" + bytes_json(later) +
                  R"(},{"code":"fr-ca","bytes":)" + bytes_json(later) + "}]");
    EXPECT_EQ(invoke_text(bridge, "remove_installed_lang_pack", R"({"code":"FR-ca"})"), "null");
    EXPECT_FALSE(fs::exists(folder() / "fr-ca.kavlang"));
    EXPECT_EQ(invoke_text(bridge, "remove_installed_lang_pack", R"({"code":"fr-ca"})"), "null");
    EXPECT_EQ(invoke_text(bridge, "remove_installed_lang_pack", R"({"code":"..."})"),
              "error: Invalid language pack code.");
}

// An 8 MiB pack as an array of numbers cost the reader 24 s and 1 GB: the page sends Base64 text.
TEST_F(LangPacks, APackSentAsBase64TextIsTheSamePack) {
    const std::string pack = pack_tagged("fr-CA");
    std::string base64(sodium_base64_ENCODED_LEN(pack.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(base64.data(), base64.size(), reinterpret_cast<const unsigned char*>(pack.data()), pack.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    base64.pop_back();
    EXPECT_EQ(invoke_text(bridge, "save_installed_lang_pack", fmt::format(R"({{"code":"fr-ca","bytesBase64":"{}"}})", base64)),
              "null");
    EXPECT_EQ(read_file(folder() / "fr-ca.kavlang"), pack);
    EXPECT_EQ(invoke_text(bridge, "save_installed_lang_pack", R"({"code":"fr-ca","bytesBase64":"not base64!"})"),
              "error: invalid args `bytesBase64` for command `save_installed_lang_pack`: not Base64 text");
    EXPECT_EQ(invoke_text(bridge, "save_installed_lang_pack", R"({"code":"fr-ca"})"),
              "error: invalid args `bytes` for command `save_installed_lang_pack`: command save_installed_lang_pack missing "
              "required key bytes");
}

TEST_F(LangPacks, RefusesBadHeadersBeforeTheCode) {
    EXPECT_EQ(save("", kHeader.substr(0, 17)), "error: Invalid .kavlang binary language pack header.");
    EXPECT_EQ(save("", "KAVLANG2" + std::string(10, '\0')), "error: Invalid .kavlang binary language pack header.");
    EXPECT_EQ(save("?!", kHeader), "error: Invalid language pack code.");
    EXPECT_FALSE(fs::exists(folder() / ".kavlang"));
}

TEST(LangPackTag, WellFormedTagsTheFormattersTake) {
    const std::pair<std::string_view, bool> cases[] = {
        {"es", true},
        {"es-MX", true},
        {"EN-us", true},
        {"zh-Hant-TW", true},
        {"es-419", true},
        {"de-CH-1901", true},
        {"ca-ES-valencia", true},
        {"en-Latn-US-valencia-u-ca-gregory-x-priv", true},
        {"und", true},
        {"not a tag!!", false},
        {"", false},
        {"es-", false},
        {"-es", false},
        {"es--MX", false},
        {"e", false},
        {"abcdefghi", false},     // a language of nine letters
        {"es-abcdefghi", false},  // a subtag of nine
        {"../../etc/passwd", false},
        {"es/MX", false},
        {"es\\MX", false},
        {"es_MX", false},
        {"abcd", false},      // four letters name no language
        {"zh-yue", false},    // extended language subtags the formatters refuse
        {"x-private", false}, // private use alone
        {"sl-rozaj-rozaj", false},
        {"en-a-bbb-a-ccc", false},
        {"en-a", false},
        {"en-x", false},
    };
    for (const auto& [tag, usable] : cases) EXPECT_EQ(lang_packs::is_usable_language_tag(tag), usable) << tag;
}

TEST_F(LangPacks, RefusesAPackWhoseTagOrPayloadCannotBeReadAndKeepsTheOldOne) {
    const std::string good = pack_tagged("es-MX");
    ASSERT_EQ(save("es", good), "null");
    std::string flipped = good;
    flipped.back() ^= 0x01;
    std::string version_two = good;
    version_two[8] = 2;
    const std::string long_tag(200, 'a');
    const std::pair<std::string, std::string> cases[] = {
        {pack_tagged("not a tag!!"),
         R"(The language tag "not a tag!!" of this pack is not a valid BCP 47 tag (for example "es" or "es-MX"); the pack was not installed.)"},
        {pack_tagged("../../x"),
         R"(The language tag "../../x" of this pack is not a valid BCP 47 tag (for example "es" or "es-MX"); the pack was not installed.)"},
        {pack_tagged(long_tag), fmt::format(R"(The language tag "{}…" of this pack is not a valid BCP 47 tag (for example "es" or "es-MX"); the pack was not installed.)",
                                            long_tag.substr(0, 64))},
        // No tag: the code stands for it, as the page reads it.
        {pack_of(R"({"code":"pt_BR","bcp47":"  ","messages":{}})"),
         R"(The language tag "pt_br" of this pack is not a valid BCP 47 tag (for example "es" or "es-MX"); the pack was not installed.)"},
        {flipped, "Corrupted .kavlang pack: checksum verification failed."},
        {good + "x", "Corrupted .kavlang pack: payload length mismatch."},
        {version_two, "Unsupported .kavlang version: 2."},
        {pack_of(R"({"code":"es","bcp47":"es"})"), "Invalid .kavlang payload structure."},
        {kHeader + "payload", "Corrupted .kavlang pack: payload length mismatch."},
    };
    for (const auto& [content, error] : cases) {
        EXPECT_EQ(save("es", content), "error: " + error);
        EXPECT_EQ(save("refused", content), "error: " + error);
    }
    EXPECT_EQ(read_file(folder() / "es.kavlang"), good);
    EXPECT_FALSE(fs::exists(folder() / "refused.kavlang"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
    // A pack without a tag is read with its code as one.
    EXPECT_EQ(save("de-ch", pack_of(R"({"code":" De-CH ","messages":{}})")), "null");
}

TEST_F(LangPacks, ListsOnlyPackFiles) {
    write_file(folder() / "DE.KAVLANG", kHeader + "1");
    write_file(folder() / "de.kavlang", kHeader + "2");
    write_file(folder() / "short.kavlang", "KAVLANG1");
    write_file(folder() / "x.kavlang.bak", kHeader);
    write_file(folder() / "notes.txt", kHeader);
    write_file(folder() / ".kavlang", kHeader);
    write_file(folder() / "x.kavlang/inner", kHeader);
    fs::create_symlink(folder() / "de.kavlang", folder() / "link.Kavlang");
    EXPECT_EQ(invoke_text(bridge, "list_installed_lang_packs", "{}"),
              R"([{"code":"DE","bytes":)" + bytes_json(kHeader + "1") + R"(},{"code":"de","bytes":)" +
                  bytes_json(kHeader + "2") + R"(},{"code":"link","bytes":)" + bytes_json(kHeader + "2") + "}]");
}

TEST_F(LangPacks, ReportsAFolderThatCannotBeMade) {
    write_file(temp.root() / "data/com.tornexa.kavrellopt", "a file where the folder belongs");
    EXPECT_EQ(save("es", pack_tagged("es")).rfind("error: Failed to create lang-packs dir: ", 0), 0u);
    EXPECT_EQ(invoke_text(bridge, "list_installed_lang_packs", "{}").rfind("error: Failed to read lang-packs dir: ", 0), 0u);
    EXPECT_EQ(invoke_text(bridge, "remove_installed_lang_pack", R"({"code":"es"})"), "null");
}

// The locale as korva-probe answers it in an environment holding only `environment`.
std::string locale_under(const std::string& environment) {
    const std::string command = "env -i " + environment + " " KORVA_PROBE_PATH " invoke get_system_locale < /dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    for (std::size_t n = 0; pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    if (pipe) pclose(pipe);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(SystemLocale, FollowsTheVariablesInOrder) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "null"},
        {"LC_MESSAGES=C.UTF-8 LANG=en_US.UTF-8", "\"en-US\""},
        {"LANG=.UTF-8", "null"},
        {"LC_ALL=c LANG=tr_TR", "\"tr-TR\""},
        {"LC_ALL=C LC_MESSAGES=POSIX LANG=de_DE", "\"POSIX\""},
        {"LC_ALL=de_CH.UTF-8@euro LANG=fr_FR", "\"de-CH\""},
        {"LANG=sr_RS@latin", "\"sr-RS@latin\""},
        {"LC_ALL=' ' LC_MESSAGES='  ar_AE.UTF-8 ' LANG=en_US", "\"ar-AE\""},
        {"LC_ALL=c.UTF-8 LANG=ru_RU", "\"c\""},
        {"LANG=$(printf 'x\\377')", "null"},
    };
    for (const auto& [environment, locale] : cases) EXPECT_EQ(locale_under(environment), locale) << environment;
}

}  // namespace
}  // namespace korva::commands
