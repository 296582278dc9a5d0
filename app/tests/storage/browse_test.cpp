// The folder browser: quick locations and one folder's listing.

#include <gtest/gtest.h>

#include "storage/browse.hpp"
#include "storage_fixture.hpp"

namespace korva {
namespace {

namespace fs = std::filesystem;
using test::write_file;

class Browse : public test::StationTest {};

std::vector<std::string> names_of(const storage::BrowseListing& listing) {
    std::vector<std::string> names;
    for (const auto& entry : listing.entries) names.push_back(entry.name);
    return names;
}

// Folders come before files, each group by name with case ignored: "sub" precedes "Zeta", although
// in byte order the capital Z would come first. The text file, the dot names and both links must
// be missing from the result.
TEST_F(Browse, ListsFoldersFirstThenVaultFilesByName) {
    const fs::path tree = root() / "tree";
    fs::create_directories(tree / "sub");
    fs::create_directories(tree / "Zeta");
    write_file(tree / "a.kavdb", "12345");
    write_file(tree / "B.KAVDB", "1");
    write_file(tree / "x.txt", "");
    write_file(tree / ".hidden", "");
    // A name that is nothing but the extension is not listed, so ending in ".kavdb" is not enough.
    write_file(tree / ".kavdb", "");
    // Both links point at entries that are listed themselves; neither may appear under its own
    // name.
    fs::create_directory_symlink(tree / "sub", tree / "link");
    fs::create_symlink(tree / "a.kavdb", tree / "c.kavdb");

    // The blanks around the path must be trimmed, since current_dir is expected without them.
    const auto listing = storage::list_browse_locations(state(), " " + tree.string() + " ");
    EXPECT_EQ(listing.current_dir, tree.string());
    EXPECT_EQ(listing.parent_dir, root().string());
    EXPECT_EQ(names_of(listing), (std::vector<std::string>{"sub", "Zeta", "a.kavdb", "B.KAVDB"}));
    EXPECT_EQ(listing.entries[0].path, (tree / "sub").string());
    EXPECT_TRUE(listing.entries[0].is_dir);
    // A folder has no size at all rather than a size of 0; the file's 5 is the length of "12345".
    EXPECT_EQ(listing.entries[0].size_bytes, std::nullopt);
    EXPECT_EQ(listing.entries[2].size_bytes, 5u);
    EXPECT_FALSE(listing.entries[2].is_dir);
}

TEST_F(Browse, QuickLocationsAndTheDefaultFolder) {
    // No Documents or Desktop: Downloads is the first location and the default listing.
    fs::create_directories(root() / "home" / "Downloads");
    fs::create_directories(root() / "home" / "Dropbox");
    // The empty string is passed as no path at all. Blanks, a missing folder and a relative path
    // must end in the same default instead of an error.
    for (const std::string asked : {"", "   ", "/no/such/folder", "relative"}) {
        const auto listing = storage::list_browse_locations(state(), asked.empty() ? std::nullopt : std::optional(asked));
        EXPECT_EQ(listing.current_dir, (root() / "home" / "Downloads").string()) << asked;
    }
    const auto listing = storage::list_browse_locations(state(), std::nullopt);
    std::vector<std::string> labels;
    for (const auto& location : listing.quick_locations) {
        // Mounted volumes depend on the machine that runs the test, so they are left out of the
        // comparison.
        if (location.kind != "volume") labels.push_back(location.label + ":" + location.kind);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Downloads:folder", "Dropbox:cloud", "Home:folder", "App Vault:local"}));
    // This index counts the unfiltered list, so it holds only while no volume is listed ahead of
    // these four.
    EXPECT_EQ(listing.quick_locations[3].path, data_dir().string());
}

TEST_F(Browse, UserFoldersFile) {
    fs::create_directories(root() / "home" / "Belgeler");
    // The comment line must be passed over and $HOME replaced by the test's home folder.
    write_file(root() / "config" / "user-dirs.dirs", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Belgeler\"\n");
    const auto listing = storage::list_browse_locations(state(), std::nullopt);
    EXPECT_EQ(listing.quick_locations.front().label, "Documents");
    EXPECT_EQ(listing.quick_locations.front().path, (root() / "home" / "Belgeler").string());
}

TEST_F(Browse, RootHasNoParentAndAFileListsTheDefault) {
    EXPECT_EQ(storage::list_browse_locations(state(), "/").parent_dir, std::nullopt);
    write_file(root() / "file.kavdb", "");
    // A file's path does not open the folder that holds it; it gives the same listing as no path.
    EXPECT_EQ(storage::list_browse_locations(state(), (root() / "file.kavdb").string()).current_dir,
              storage::list_browse_locations(state(), std::nullopt).current_dir);
}

TEST_F(Browse, NameOrder) {
    EXPECT_TRUE(storage::name_less_ignore_case("abc", "ABD"));
    EXPECT_TRUE(storage::name_less_ignore_case("ab", "AB c"));
    // Digits compare one by one, not as numbers: '1' is below '9', so file10 comes first.
    EXPECT_TRUE(storage::name_less_ignore_case("file10", "file9"));
    // Case must be ignored beyond ASCII too: in UTF-8 the bytes of "ç" are above those of "Ç", so
    // folding only a to z would make this false. Once folded, the shorter name is a prefix of the
    // longer and comes first.
    EXPECT_TRUE(storage::name_less_ignore_case("Ölçü", "ÖLÇÜM"));
    // "A" and "a" tie when case is ignored; "A" first agrees with both byte order and the order
    // given here.
    std::vector<storage::BrowseEntry> entries{{"b", "", false, 0}, {"A", "", false, 0}, {"a", "", false, 0}};
    storage::sort_browse_entries(entries);
    EXPECT_EQ(entries[0].name, "A");
    EXPECT_EQ(entries[1].name, "a");
    EXPECT_EQ(entries[2].name, "b");
}

}  // namespace
}  // namespace korva
