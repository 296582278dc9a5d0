/*
 * Runs the updater against a temporary station and writes what it does into one journal, so that a
 * test can check both the steps and their order. The fixture's constructor points the updater
 * state at an installed program, a package folder and a clock that the test controls, with hooks
 * that only add journal lines. For a release, a test calls make_keys, then packs a program, signs
 * the archive's bytes, and puts the signature into the release record. Keys must come first, since
 * signing uses their folder and secret key.
 */
#pragma once

// A station with its own update settings, a fake update server, a publisher key pair made by
// Debian's minisign for the test, and every event and station step the updater takes, in order.

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/app_handle.hpp"
#include "json/result.hpp"
#include "json/text_reader.hpp"
#include "platform/program_run.hpp"
#include "support/temp_folders.hpp"
#include "updater/app_update.hpp"
#include "updater/release.hpp"
#include "updater/update_settings.hpp"
#include "updater/updater_state.hpp"
#include "fake_update_server.hpp"

namespace korva::test {

// The encoded length counts a terminating NUL, so 3 bytes give a buffer of 5 and a string of 4
// characters.
inline std::string base64_of(std::string_view bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A system program by name, from $PATH.
inline std::string tool(std::string_view name) {
    // A missing program fails the test here, but the bare name is still returned because the
    // callers need a string.
    const auto found = platform::find_executable(name);
    EXPECT_TRUE(found.has_value()) << name << " is not installed (scripts/install-deps installs it)";
    return found ? found->string() : std::string(name);
}

inline std::string check_path(std::string_view channel) {
    return fmt::format("/api/v1/updates/{}/linux/{}/0.1.1", channel, updater::kUpdateArch);
}

// Every event and station step, as one ordered list of lines.
class StationJournal {
public:
    // The lock gives steps from different threads one order.
    void add(std::string line) {
        const std::lock_guard guard(lock_);
        lines_.push_back(std::move(line));
    }
    void clear() {
        const std::lock_guard guard(lock_);
        lines_.clear();
    }
    // Returns a copy, so the caller reads it without the lock.
    std::vector<std::string> lines() const {
        const std::lock_guard guard(lock_);
        return lines_;
    }
    // Takes the lock only through lines(), because the mutex is not recursive and holding it here
    // would deadlock. Station steps such as "stop daemons" are skipped; "event " is 6 characters,
    // so the payload starts at 6.
    std::vector<json::Value> progress() const {
        std::vector<json::Value> out;
        for (const auto& line : lines()) {
            if (line.starts_with("event ")) out.push_back(*json::parse_text(line.substr(6), 16));
        }
        return out;
    }
    // Every progress payload must have a "phase" member.
    std::vector<std::string> phases() const {
        std::vector<std::string> out;
        for (const auto& event : progress()) out.push_back(event.find("phase")->as_string());
        return out;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

class UpdaterTest : public ::testing::Test {
protected:
    UpdaterTest()
        : app_([this](std::string_view event, const std::string& payload) {
              if (event == updater::kProgressEvent) journal_.add("event " + payload);
          }) {
        // sodium_init gives 1 when an earlier test in the process already initialised it, so only
        // a negative result is a failure.
        EXPECT_GE(sodium_init(), 0);
        // Reads now_ at each call, so a test moves time by assigning to it.
        state_.clock = [this] { return now_; };
        state_.hooks = {.stop_daemons = [this] { journal_.add("stop daemons"); },
                        .start_daemons_again = [this] { journal_.add("start daemons"); },
                        .restart = [this](const std::filesystem::path& program) {
                            // Only the file name is kept, as in "restart korva", so the expected
                            // line doesn't depend on the temporary folder.
                            journal_.add("restart " + program.filename().string());
                        }};
        std::filesystem::create_directories(temp_.root() / "opt" / "bin");
        installed_ = temp_.root() / "opt" / "bin" / "korva";
        write_bytes(installed_, old_program());
        // A newly written file has no execute permission, so it is set here.
        std::filesystem::permissions(installed_, std::filesystem::perms(0755));
        state_.installed_executable = installed_;
        // The machine's own package database never decides a test.
        state_.package_database = temp_.root() / "dpkg-info";
        std::filesystem::create_directories(state_.package_database);
        settings_.client_key = "korvaupd-v01-0123456789abcdef0123456789abcdef";
        settings_.allow_loopback_http = true;
    }

    // The publisher's key pair, made once per test by Debian's minisign.
    void make_keys() {
        const auto keys = temp_.root() / "keys";
        std::filesystem::create_directories(keys);
        public_key_file_ = keys / "publisher.pub";
        secret_key_file_ = keys / "publisher.key";
        // -W leaves the secret key without a password, so nothing waits for input.
        const auto made = platform::run_program(
            {tool("minisign"), "-G", "-W", "-p", public_key_file_.string(), "-s", secret_key_file_.string()});
        // A failed ASSERT leaves only make_keys; the calling test goes on unless it checks for the
        // failure.
        ASSERT_TRUE(made.started && made.exit_code == 0) << made.error_output;
        // The whole key file is encoded, its comment line included, not just the key line.
        settings_.public_key = base64_of(read_file(public_key_file_));
    }

    // The package signed by minisign with the version it is in its trusted comment; the record
    // carries the signature file as Base64.
    std::string sign(std::string_view package, std::string_view trusted_comment = "korva test release version:0.2.0") {
        // The counter gives each call its own file: package-0.tar.gz, then package-1.tar.gz.
        const auto path = temp_.root() / "keys" / fmt::format("package-{}.tar.gz", signed_++);
        write_bytes(path, package);
        const auto run = platform::run_program({tool("minisign"), "-S", "-s", secret_key_file_.string(), "-m", path.string(),
                                                "-t", std::string(trusted_comment)});
        // EXPECT, since ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(run.started && run.exit_code == 0) << run.error_output;
        return read_file(path.string() + ".minisig");
    }

    // A tar.gz made by the system's tar, holding bin/korva.
    std::string tar_gz_with_program(std::string_view program) {
        // The number is read but not advanced, so two calls without a sign between them reuse the
        // tree and archive; each still returns the bytes of its own program.
        const auto tree = temp_.root() / fmt::format("tree-{}", signed_);
        std::filesystem::create_directories(tree / "korva-0.2.0" / "bin");
        write_bytes(tree / "korva-0.2.0" / "bin" / "korva", program);
        write_bytes(tree / "korva-0.2.0" / "README", "notes\n");
        const auto archive = temp_.root() / fmt::format("package-{}.tar.gz", signed_);
        const auto run =
            platform::run_program({tool("tar"), "-czf", archive.string(), "-C", tree.string(), "korva-0.2.0"});
        EXPECT_TRUE(run.started && run.exit_code == 0) << run.error_output;
        return read_file(archive);
    }

    // The literal is split because \x would take the E of ELF as another hex digit. The length is
    // 1 + 15 = 16.
    static std::string old_program() { return std::string("\x7f" "ELF old program", 16); }
    static std::string new_program() { return std::string("\x7f" "ELF new program 0.2.0", 22); }

    // The URL and version go in unescaped, so they must be valid inside a JSON string. The
    // signature file has line breaks, which its Base64 form removes.
    std::string release_json(const std::string& package_url, const std::string& signature_file,
                             std::string_view version = "0.2.0") {
        return fmt::format(
            R"({{"version":"{}","notes":"Faster cutting plans.\nNew labels.","pub_date":"2025-11-20T14:30:15.250+03:00",)"
            R"("platforms":{{"linux-{}":{{"url":"{}","signature":"{}"}}}}}})",
            version, updater::kUpdateArch, package_url, base64_of(signature_file));
    }

    // Copies settings_ at the call, so later changes don't reach a result already handed out.
    Result<updater::UpdateSettings> settings() const { return settings_; }

    TempFolders temp_;
    // Declared before app_, whose callback writes to it, so it is built first and destroyed last.
    StationJournal journal_;
    main::AppHandle app_;
    updater::UpdaterManagedState state_;
    updater::UpdateSettings settings_;
    updater::SteadyTime now_{std::chrono::hours(1)};
    std::filesystem::path installed_;
    std::filesystem::path public_key_file_;
    std::filesystem::path secret_key_file_;
    int signed_ = 0;
};

}  // namespace korva::test
