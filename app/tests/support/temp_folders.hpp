#pragma once

// A fresh folder per test, with the XDG folders, HOME and TMPDIR pointed inside it.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace korva::test {

class TempFolders {
public:
    TempFolders() {
        // Captured once: every fixture points TMPDIR into its own folder.
        static const std::filesystem::path base = std::filesystem::temp_directory_path();
        std::string pattern = (base / "korva-app-test-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        setenv("HOME", (root_ / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
        std::filesystem::create_directories(root_ / "tmp");
    }
    ~TempFolders() {
        std::error_code ignored;
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(root_, ignored);
    }
    TempFolders(const TempFolders&) = delete;
    TempFolders& operator=(const TempFolders&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path log_file() const {
        return root_ / "state/com.tornexa.kavrellopt/logs/kavrell-optimizer.log";
    }

private:
    std::filesystem::path root_;
};

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

}  // namespace korva::test
