// The storage configuration file: its exact text, its strict reading and the PIN rules.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <set>

#include "base/log.hpp"
#include "storage/storage_status.hpp"
#include "storage_fixture.hpp"
#include "support/fake_system.hpp"

namespace korva {
namespace {

namespace fs = std::filesystem;
using storage::StorageConfig;
using storage::StorageMode;
using test::read_file;
using test::write_file;

// Writes storage-config.json, either through save_config or as raw text through load_text, and
// checks what load_storage_config makes of it. Loading has to end in a usable configuration: a
// missing or damaged file gives the defaults, and a stored PIN of the wrong form is replaced by a
// new one. The last tests leave the file aside and check that a station's data folder and default
// name come from the environment it was given.
const fs::path kGolden = fs::path(KORVA_SOURCE_DIR) / "app/tests/storage/golden/storage-config.json";

// The values are awkward on purpose: backslashes and quotes need escaping, the label is not plain
// ASCII, and the PIN starts with a zero that a number would lose.
StorageConfig golden_config() {
    StorageConfig config;
    config.mode = StorageMode::CUSTOM_FILE_PATH;
    config.custom_vault_path = "C:\\Share\\workshop \"A\".kavdb";
    config.machine_label = "Atölye-1";
    config.host_port = 47821;
    config.host_pin = "012345";
    return config;
}

class StorageConfigFile : public test::StationTest {
protected:
    StorageConfig load_text(const std::string& text) {
        write_file(data_dir() / "storage-config.json", text);
        return storage::load_storage_config(data_dir());
    }
};

TEST_F(StorageConfigFile, WritesTheGoldenTextOwnerOnly) {
    save_config(golden_config());
    EXPECT_EQ(read_file(data_dir() / "storage-config.json"), read_file(kGolden));
    struct stat info{};
    // The file holds the PIN, so other users of the machine must not be able to read it.
    ASSERT_EQ(stat((data_dir() / "storage-config.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(storage::load_storage_config(data_dir()), golden_config());
}

TEST_F(StorageConfigFile, MissingFileGivesDefaultsWithAFreshPinEachTime) {
    // Set for the whole process, because load_storage_config is given a folder and no environment
    // of its own.
    setenv("HOSTNAME", "bench-3", 1);
    const StorageConfig first = storage::load_storage_config(data_dir());
    EXPECT_EQ(first.mode, StorageMode::APP_DATA_DEFAULT);
    EXPECT_EQ(first.machine_label, "bench-3");
    EXPECT_EQ(first.host_port, 47820);
    EXPECT_FALSE(first.custom_vault_path || first.remote_host || first.remote_pin);
    std::set<std::string> pins;
    for (int i = 0; i < 20; ++i) {
        const std::string pin = storage::load_storage_config(data_dir()).host_pin;
        ASSERT_TRUE(storage::normalized_pin(pin)) << pin;
        // A new PIN does not start with a zero, although a stored one may, as 000123 in the next
        // test shows.
        EXPECT_GE(std::stoi(pin), 100000);
        pins.insert(pin);
    }
    // Of 20 draws a few may be equal by chance, so the test does not ask for 20 different ones.
    EXPECT_GT(pins.size(), 15u) << "PINs come from the random source";
    EXPECT_FALSE(fs::exists(data_dir() / "storage-config.json")) << "loading never writes";
}

TEST_F(StorageConfigFile, StoredPins) {
    // A stored PIN is kept only if it is exactly six ASCII digits. It is not trimmed, so a leading
    // blank spoils it, and the six full-width digits of the last case do not count as digits.
    struct Case {
        std::string pin;
        bool kept;
    } cases[] = {{"000123", true}, {"999999", true}, {"12345", false}, {"1234567", false},
                 {" 123456", false}, {"12a456", false}, {"１２３４５６", false}};
    for (const auto& c : cases) {
        StorageConfig config;
        config.host_pin = c.pin;
        save_config(config);
        const std::string loaded = storage::load_storage_config(data_dir()).host_pin;
        if (c.kept) {
            EXPECT_EQ(loaded, c.pin);
        } else {
            // The replacement cannot equal the stored text, since that text does not have the form
            // of a PIN.
            EXPECT_NE(loaded, c.pin);
            EXPECT_TRUE(storage::normalized_pin(loaded)) << loaded;
        }
    }
}

TEST_F(StorageConfigFile, DamagedFilesGiveTheDefaultsAndAreSetAside) {
    // One case each: an unknown mode, null for a text, a repeated key, a port one above the 16-bit
    // range, and text after the end of the object.
    const std::string damaged[] = {
        R"({"mode":"NETWORK","machine_label":"keep-me"})",
        R"({"machine_label":null})",
        R"({"mode":"LAN_HOST","mode":"LAN_HOST"})",
        R"({"host_port":65536})",
        R"({"machine_label":"x"} trailing)",
    };
    for (const auto& text : damaged) {
        const StorageConfig config = load_text(text);
        EXPECT_EQ(config.mode, StorageMode::APP_DATA_DEFAULT) << text;
        // One bad member discards the whole file: the label beside the unknown mode is readable
        // but is not used.
        EXPECT_NE(config.machine_label, "keep-me");
        // The copy keeps the text exactly as it was, and each new damage replaces the copy before
        // it.
        EXPECT_EQ(read_file(data_dir() / "storage-config.json.bad"), text);
    }
    // The same damage again is not copied or logged a second time.
    const auto entries = diagnostics::recent_entries().size();
    // This must be the text that the loop loaded last, since that is the one now in the .bad file.
    load_text(damaged[4]);
    EXPECT_EQ(diagnostics::recent_entries().size(), entries);
}

TEST_F(StorageConfigFile, LenientParts) {
    // Neither part counts as damage: port 0 is replaced by the default, and the unknown member is
    // passed over.
    StorageConfig config = load_text(R"({"host_port":0,"extra":{"a":[1]},"machine_label":"M"})");
    EXPECT_EQ(config.host_port, 47820);
    EXPECT_EQ(config.machine_label, "M");
    // The members may also stand in an array, matched by position. Here null is the vault path,
    // and the missing seventh value leaves the remote PIN unset.
    config = load_text(R"(["LAN_CLIENT", null, "Arr", 5000, "111111", "10.0.0.2:47820"])");
    EXPECT_EQ(config.mode, StorageMode::LAN_CLIENT);
    EXPECT_EQ(config.host_port, 5000);
    EXPECT_EQ(config.host_pin, "111111");
    EXPECT_EQ(config.remote_host, "10.0.0.2:47820");
    EXPECT_EQ(config.remote_pin, std::nullopt);
    save_config(config);
    EXPECT_EQ(read_file(data_dir() / "storage-config.json").find("extra"), std::string::npos);
}

// The folder named at start-up is one station's: another station in the process keeps the
// user's data folder, and the status of each names its own vault.
TEST_F(StorageConfigFile, TheNamedDataFolderIsTheStationsOwn) {
    const fs::path named = root() / "named-data";
    state().set_data_dir(named);
    EXPECT_EQ(state().data_dir(), named);
    EXPECT_TRUE(fs::is_directory(named)) << "created when missing";
    EXPECT_EQ(storage::get_storage_status(state()).default_vault_path, (named / "workspace.kavdb").string());

    // Made after the first station got its folder, so a folder kept for the whole process would
    // show up here.
    storage::ShopServerManagedState other;
    EXPECT_EQ(other.data_dir(), data_dir());
    EXPECT_EQ(storage::get_storage_status(other).default_vault_path, vault().string());
}

TEST_F(StorageConfigFile, TheStationsEnvironmentNamesItsDataFolder) {
    // The process's XDG_DATA_HOME names root()/data; each station reads its own environment.
    struct Case {
        std::string xdg_data_home;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {(root() / "elsewhere").string(), root() / "elsewhere" / "com.tornexa.kavrellopt"},
        {"relative/data", root() / "home/.local/share/com.tornexa.kavrellopt"},  // the XDG rules ignore it
    };
    for (const Case& c : cases) {
        platform::SystemCalls calls = platform::linux_system_calls();
        // Only the environment is replaced. The other system calls are the real ones, since the
        // folder must really be created.
        calls.environment = test::environment_of({{"XDG_DATA_HOME", c.xdg_data_home}, {"HOME", (root() / "home").string()}});
        const storage::ShopServerManagedState station(std::move(calls));
        EXPECT_EQ(station.data_dir(), c.expected) << c.xdg_data_home;
        EXPECT_TRUE(fs::is_directory(c.expected)) << c.xdg_data_home;
    }
}

// HOSTNAME is asked first and trimmed. When it is set but blank the fixed name is used at once, so
// the second case gives Workshop-PC and not PC; COMPUTERNAME counts only when HOSTNAME is not set
// at all.
TEST_F(StorageConfigFile, MachineLabelFromTheEnvironment) {
    struct Case {
        const char* hostname;
        const char* computername;
        std::string label;
    } cases[] = {{"  saw-1 ", "PC", "saw-1"}, {"   ", "PC", "Workshop-PC"}, {nullptr, "PC-2", "PC-2"},
                 {nullptr, nullptr, "Workshop-PC"}};
    for (const auto& c : cases) {
        std::map<std::string, std::string> variables;
        // A null pointer leaves the variable out altogether, which the cases need to tell apart
        // from a blank one.
        if (c.hostname) variables["HOSTNAME"] = c.hostname;
        if (c.computername) variables["COMPUTERNAME"] = c.computername;
        EXPECT_EQ(storage::default_machine_label(test::environment_of(variables)), c.label);
    }
}

}  // namespace
}  // namespace korva
