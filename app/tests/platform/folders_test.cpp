/*
 * Checks the file system and text helpers: finding the user's base folders, making private
 * folders, replacing files in one step and cleaning UTF-8. `TempFolders` points the environment
 * into a folder of its own, so expected paths are built from `temp.root()`. Several tests first
 * put a link, a file or a folder in the way, then check both the answer and what is left on disk.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "platform/text.hpp"
#include "support/fake_system.hpp"
#include "support/temp_folders.hpp"

namespace korva::platform {
namespace {

using test::TempFolders;

TEST(UserBaseFolder, XdgVariableWhenAbsoluteElseHomeDefault) {
    TempFolders temp;
    EXPECT_EQ(user_base_folder(UserFolder::state).value(), temp.root() / "state");
    struct Case {
        const char* variable;
        UserFolder kind;
        const char* fallback;
    };
    // Each variable has its own default below the home folder, so all three kinds are tried with
    // both a relative and an empty value.
    for (const Case c : {Case{"XDG_DATA_HOME", UserFolder::data, "home/.local/share"},
                         Case{"XDG_STATE_HOME", UserFolder::state, "home/.local/state"},
                         Case{"XDG_CONFIG_HOME", UserFolder::config, "home/.config"}}) {
        // The XDG rules ignore a relative value, and an empty one.
        setenv(c.variable, "relative/folder", 1);
        EXPECT_EQ(user_base_folder(c.kind).value(), temp.root() / c.fallback) << c.variable;
        setenv(c.variable, "", 1);
        EXPECT_EQ(user_base_folder(c.kind).value(), temp.root() / c.fallback) << c.variable;
    }
}

TEST(UserBaseFolder, TheEnvironmentHandedInDecidesNotTheProcessOwn) {
    TempFolders temp;  // the process's own variables point into temp.root()
    struct Case {
        const char* name;
        std::map<std::string, std::string> variables;
        UserFolder kind;
        std::filesystem::path expected;
    };
    // The variables come from the map rather than from the process. The paths need not exist,
    // since only the choice of path is compared.
    const Case cases[] = {
        {"absolute data", {{"XDG_DATA_HOME", "/fake/data"}, {"HOME", "/fake/home"}}, UserFolder::data, "/fake/data"},
        {"relative data ignored", {{"XDG_DATA_HOME", "fake/data"}, {"HOME", "/fake/home"}}, UserFolder::data,
         "/fake/home/.local/share"},
        {"data unset", {{"HOME", "/fake/home"}}, UserFolder::data, "/fake/home/.local/share"},
        {"absolute config", {{"XDG_CONFIG_HOME", "/fake/config"}, {"HOME", "/fake/home"}}, UserFolder::config,
         "/fake/config"},
        {"relative state ignored", {{"XDG_STATE_HOME", "state"}, {"HOME", "/fake/home"}}, UserFolder::state,
         "/fake/home/.local/state"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(user_base_folder(c.kind, test::environment_of(c.variables)).value(), c.expected) << c.name;
    }
    // Looks up the process's own variable again, to show that the calls above did not change it.
    EXPECT_EQ(user_base_folder(UserFolder::data).value(), temp.root() / "data") << "the process's own is untouched";
}

TEST(PrivateTempFolder, CreatedOwnerOnlyAndTightened) {
    TempFolders temp;
    // The effective user id is part of the name, so two users sharing one temporary folder get
    // separate folders.
    const auto expected = temp.root() / "tmp" / ("korva-x-" + std::to_string(geteuid()));
    auto folder = private_temp_folder("korva-x");
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, expected);
    struct stat info{};
    ASSERT_EQ(stat(folder->c_str(), &info), 0);
    // The mask removes the file type bits and leaves only the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Opens the folder to everyone. The second call finds it existing and must bring it back to
    // 0700 instead of accepting it as it is.
    chmod(folder->c_str(), 0777);
    ASSERT_TRUE(private_temp_folder("korva-x"));
    ASSERT_EQ(stat(folder->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(PrivateTempFolder, RefusesALinkOrAFilePlantedAtItsName) {
    TempFolders temp;
    const std::string uid = std::to_string(geteuid());
    std::filesystem::create_directories(temp.root() / "elsewhere");
    // The link leads to a real folder, so a check that follows links would accept it. The name
    // itself has to be examined.
    std::filesystem::create_directory_symlink(temp.root() / "elsewhere",
                                              temp.root() / "tmp" / ("linked-" + uid));
    test::write_file(temp.root() / "tmp" / ("plain-" + uid), "x");
    EXPECT_FALSE(private_temp_folder("linked"));
    EXPECT_FALSE(private_temp_folder("plain"));
}

TEST(CreateFolders, MakesParentsAndAcceptsExisting) {
    TempFolders temp;
    const auto deep = temp.root() / "a/b/c";
    ASSERT_TRUE(create_folders(deep, 0700));
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    // An existing folder counts as success, so callers need not check for it first.
    EXPECT_TRUE(create_folders(deep, 0700));
    test::write_file(temp.root() / "file", "x");
    // A plain file stands where a parent folder is needed. The error is the system's own text for
    // that case.
    auto under_file = create_folders(temp.root() / "file/sub", 0700);
    ASSERT_FALSE(under_file);
    EXPECT_EQ(under_file.error(), "Not a directory");
}

TEST(WriteFileAtomically, ReplacesALinkAtTheNameNotItsTarget) {
    TempFolders temp;
    const auto target = temp.root() / "outside.txt";
    test::write_file(target, "precious");
    std::filesystem::create_directories(temp.root() / "out");
    std::filesystem::create_symlink(target, temp.root() / "out/plan.dxf");
    // Writing through the link would overwrite `outside.txt`. The new file has to take over the
    // name, leaving the link's target alone.
    ASSERT_TRUE(write_file_atomically(temp.root() / "out/plan.dxf", "new", kUserFileMode));
    EXPECT_EQ(test::read_file(target), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(temp.root() / "out/plan.dxf"));
    EXPECT_EQ(test::read_file(temp.root() / "out/plan.dxf"), "new");
    // Only the file itself is left in the folder: no temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.root() / "out"),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(WriteFileAtomically, FailureLeavesTheOldFileAndNoTemporary) {
    TempFolders temp;
    const auto folder = temp.root() / "out";
    // A folder already holds the name, so the finished file cannot take its place. Afterwards the
    // count of one is that folder itself, which shows that the temporary file was removed after
    // the failure.
    std::filesystem::create_directories(folder / "plan.dxf");  // a folder where the file should go
    auto written = write_file_atomically(folder / "plan.dxf", "new", kUserFileMode);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Is a directory");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(Utf8Text, InvalidBytesBecomeReplacementCharacters) {
    struct Case {
        std::string_view input;
        std::string_view expected;
    };
    // A sequence that begins correctly but is cut short gives one mark, so `E2 82` becomes a
    // single one. Where the second byte already rules the sequence out, each byte gets its own
    // mark: three for the surrogate and two for the over-long form. The literal after `\xFF` is
    // split because `b` would otherwise be read as another hex digit.
    const Case cases[] = {
        {"plain", "plain"},
        {"yüzey", "yüzey"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xE2\x82", "\xEF\xBF\xBD"},              // truncated three-byte sequence: one mark
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is not UTF-8
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // over-long form
    };
    for (const auto& c : cases) {
        EXPECT_EQ(valid_utf8(c.input), c.expected) << c.input;
        // No input contains the replacement character itself, so a text is valid exactly when the
        // conversion leaves it unchanged.
        EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected) << c.input;
    }
}

TEST(Utf8Text, TrimsUnicodeWhiteSpace) {
    // Only the ends are trimmed. The no-break space and the ideographic space count as white
    // space, and a text made of nothing else becomes empty.
    EXPECT_EQ(trim_unicode_whitespace(" \t\u00A0\u3000plan\u2003 \n"), "plan");
    EXPECT_EQ(trim_unicode_whitespace("a b"), "a b");
    EXPECT_EQ(trim_unicode_whitespace("\u2028\u0085"), "");
}

}  // namespace
}  // namespace korva::platform
