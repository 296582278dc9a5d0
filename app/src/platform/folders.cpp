/*
 * Works out per-user folders from the environment and creates folders on request. A base folder
 * comes from its XDG variable, or else from a default below the home folder, and is only named,
 * not created. The private temporary folder is both created and checked before its path is
 * returned.
 */
#include "platform/folders.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "json/result.hpp"
#include "platform/text.hpp"

namespace korva::platform {
namespace {

// An environment variable holding an absolute path, or nothing.
std::optional<std::filesystem::path> absolute_env(const EnvironmentReader& environment, std::string_view name) {
    auto value = environment(name);
    if (!value || !value->starts_with('/')) return std::nullopt;
    return std::filesystem::path(*value);
}

Result<std::filesystem::path> home_folder(const EnvironmentReader& environment) {
    if (auto home = absolute_env(environment, "HOME")) return *home;
    // getpwuid_r stores the entry's strings in this buffer, so it must live until pw_dir has been
    // copied into the result.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    const int error = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
    // A user without an entry gives no error but a null `found`, so both are tested.
    if (error != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
        return std::unexpected(std::string("the home folder is unknown"));
    }
    return std::filesystem::path(found->pw_dir);
}

}  // namespace

Result<std::filesystem::path> user_base_folder(UserFolder kind, const EnvironmentReader& environment) {
    // These initial values serve UserFolder::data; the other kinds replace both.
    const char* variable = "XDG_DATA_HOME";
    const char* fallback = ".local/share";
    switch (kind) {
    case UserFolder::data: break;
    case UserFolder::state:
        variable = "XDG_STATE_HOME";
        fallback = ".local/state";
        break;
    case UserFolder::config:
        variable = "XDG_CONFIG_HOME";
        fallback = ".config";
        break;
    }
    if (auto set = absolute_env(environment, variable)) return *set;
    auto home = home_folder(environment);
    if (!home) return home;
    return *home / fallback;
}

Result<std::filesystem::path> private_temp_folder(std::string_view name) {
    const std::filesystem::path temp = absolute_env(environment_value, "TMPDIR").value_or("/tmp");
    const std::filesystem::path folder = temp / fmt::format("{}-{}", name, geteuid());
    // EEXIST is no failure yet: the checks below decide whether the existing folder can be used.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected(fmt::format("{}: {}", folder.string(), system_error_text(errno)));
    }
    struct stat info{};
    // lstat, unlike stat, shows a link as a link, so one pointing to a folder of this user is
    // refused as well.
    if (lstat(folder.c_str(), &info) != 0) {
        return std::unexpected(fmt::format("{}: {}", folder.string(), system_error_text(errno)));
    }
    // Someone else may have made the name first, to catch what we write there.
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        return std::unexpected(
            fmt::format("{}: not a folder of this user", folder.string()));
    }
    if ((info.st_mode & 0777) != 0700 && chmod(folder.c_str(), 0700) != 0) {
        return std::unexpected(fmt::format("{}: {}", folder.string(), system_error_text(errno)));
    }
    return folder;
}

Result<void> create_folders(const std::filesystem::path& path, mode_t mode) {
    std::filesystem::path partial;
    for (const auto& part : path) {
        // Grows by one part per round: "/a/b" tries "/a", then "/a/b". The root and the empty part
        // after a trailing slash are skipped.
        partial /= part;
        if (part.empty() || part == "/") continue;
        if (mkdir(partial.c_str(), mode) == 0) continue;
        const int error = errno;
        struct stat info{};
        // mkdir gives EEXIST for files as well as folders. stat follows links, so a link to a
        // folder passes; anything else is reported as ENOTDIR.
        if (error == EEXIST && stat(partial.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
        return std::unexpected(system_error_text(error == EEXIST ? ENOTDIR : error));
    }
    return {};
}

std::string path_text(const std::filesystem::path& path) { return valid_utf8(path.native()); }

}  // namespace korva::platform
