#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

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
    EXPECT_EQ(invoke_text(bridge, "list_installed_lang_packs", "{}"), "[]");
    EXPECT_EQ(save(" Fr-CA ", kHeader + "payload"), "null");
    EXPECT_EQ(read_file(folder() / "fr-ca.kavlang"), kHeader + "payload");
    // Owner-only like every other file of the station's data, whatever the umask.
    EXPECT_EQ(fs::status(folder() / "fr-ca.kavlang").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(save("abcdefghijklmnopqrstuvwxyz0123", kHeader), "null");
    EXPECT_TRUE(fs::exists(folder() / "abcdefghijklmnopqrstuvwx.kavlang"));
    EXPECT_EQ(save("fr-ca", kHeader), "null");  // the later save wins
    EXPECT_EQ(invoke_text(bridge, "list_installed_lang_packs", "{}"),
              R"([{"code":"abcdefghijklmnopqrstuvwx","bytes":)" + bytes_json(kHeader) +
                  R"(},{"code":"fr-ca","bytes":)" + bytes_json(kHeader) + "}]");
    EXPECT_EQ(invoke_text(bridge, "remove_installed_lang_pack", R"({"code":"FR-ca"})"), "null");
    EXPECT_FALSE(fs::exists(folder() / "fr-ca.kavlang"));
    EXPECT_EQ(invoke_text(bridge, "remove_installed_lang_pack", R"({"code":"fr-ca"})"), "null");
    EXPECT_EQ(invoke_text(bridge, "remove_installed_lang_pack", R"({"code":"..."})"),
              "error: Invalid language pack code.");
}

TEST_F(LangPacks, RefusesBadHeadersBeforeTheCode) {
    EXPECT_EQ(save("", kHeader.substr(0, 17)), "error: Invalid .kavlang binary language pack header.");
    EXPECT_EQ(save("", "KAVLANG2" + std::string(10, '\0')), "error: Invalid .kavlang binary language pack header.");
    EXPECT_EQ(save("?!", kHeader), "error: Invalid language pack code.");
    EXPECT_FALSE(fs::exists(folder() / ".kavlang"));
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
    EXPECT_EQ(save("es", kHeader).rfind("error: Failed to create lang-packs dir: ", 0), 0u);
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
