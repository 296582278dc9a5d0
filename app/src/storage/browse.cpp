/*
 * Builds what a folder picker shows: places to jump to, then the contents of one folder. The
 * places come from the environment, the desktop's user-dirs.dirs file and the mount folders, and
 * their order matters because the first is the folder listed when the request names none that can
 * be used. Places whose folder is absent drop out instead of failing the listing. list_folder then
 * fills the entries, with subfolders ahead of vault files and each group sorted by its lower-cased
 * names.
 */
#include "storage/browse.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include <fmt/format.h>

#include "platform/folders.hpp"
#include "platform/text.hpp"
#include "storage/station.hpp"

namespace korva::storage {

KORVA_JSON_RECORD_DEFINE(BrowseLocation)
KORVA_JSON_RECORD_DEFINE(BrowseEntry)
KORVA_JSON_RECORD_DEFINE(BrowseListing)

namespace {

namespace fs = std::filesystem;

// The overload with an error code answers false for a path that is missing or cannot be looked at,
// instead of throwing.
bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

std::optional<fs::path> home_folder(const platform::EnvironmentReader& environment) {
    auto home = environment("HOME");
    if (!home || !home->starts_with('/')) return std::nullopt;
    return fs::path(*home);
}

// XDG_DOCUMENTS_DIR="$HOME/Documents" and its kin from "user-dirs.dirs"; the rules allow only
// an absolute path or one starting with "$HOME/".
std::map<std::string, fs::path> xdg_user_dirs(const platform::EnvironmentReader& environment,
                                              const std::optional<fs::path>& home) {
    std::map<std::string, fs::path> dirs;
    auto config = platform::user_base_folder(platform::UserFolder::config, environment);
    if (!config) return dirs;
    std::ifstream in(*config / "user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        const auto equals = line.find('=');
        if (line.starts_with('#') || equals == std::string::npos) continue;
        std::string value = line.substr(equals + 1);
        // An empty value has no front to look at, and a lone quote would count as both ends, hence
        // the length test first.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
        value = value.substr(1, value.size() - 2);
        if (value.starts_with("$HOME/") && home) {
            // Dropping the 6 characters of "$HOME/" leaves a relative rest: "$HOME/Papers" with
            // home /home/u gives /home/u/Papers. Were the slash kept, the join would discard home.
            // Without a home such a line matches neither branch and is skipped.
            dirs[line.substr(0, equals)] = *home / value.substr(6);
        } else if (value.starts_with('/')) {
            dirs[line.substr(0, equals)] = value;
        }
    }
    return dirs;
}

// Removable media as desktops mount them, then /mnt.
std::vector<fs::path> mounted_volumes(const platform::EnvironmentReader& environment) {
    std::vector<fs::path> roots;
    // A slash in the name would point the two roots at another folder, so they are then left out.
    if (auto user = environment("USER"); user && !user->empty() && user->find('/') == std::string::npos) {
        roots.push_back(fs::path("/media") / *user);
        roots.push_back(fs::path("/run/media") / *user);
    }
    roots.emplace_back("/mnt");
    std::vector<fs::path> volumes;
    for (const fs::path& root : roots) {
        std::error_code error;
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(root, error)) {
            if (is_folder(entry.path())) found.push_back(entry.path());
        }
        // Directory order is unspecified, so sorting settles which volumes the cap keeps: with 20
        // under the first root and 5 under the second, the second gives its first 3 and /mnt none.
        std::ranges::sort(found);
        for (auto& volume : found) {
            if (volumes.size() < kMaxVolumeLocations) volumes.push_back(std::move(volume));
        }
    }
    return volumes;
}

std::vector<BrowseLocation> quick_locations(const ShopServerManagedState& station) {
    std::vector<BrowseLocation> locations;
    const auto add = [&](std::string label, std::string kind, const fs::path& path) {
        if (is_folder(path)) locations.push_back({std::move(label), std::move(kind), platform::path_text(path)});
    };
    const auto& environment = station.system.environment;
    const auto home = home_folder(environment);
    const auto dirs = xdg_user_dirs(environment, home);
    const auto user_dir = [&](const char* key, const char* fallback) -> std::optional<fs::path> {
        // An entry from the file wins even if its folder is gone: add then drops it and the
        // fallback name is not tried.
        if (auto it = dirs.find(key); it != dirs.end()) return it->second;
        if (home) return *home / fallback;
        return std::nullopt;
    };
    if (auto dir = user_dir("XDG_DOCUMENTS_DIR", "Documents")) add("Documents", "folder", *dir);
    if (auto dir = user_dir("XDG_DESKTOP_DIR", "Desktop")) add("Desktop", "folder", *dir);
    if (auto dir = user_dir("XDG_DOWNLOAD_DIR", "Downloads")) add("Downloads", "folder", *dir);
    if (home && is_folder(*home)) {
        for (const char* cloud : {"Dropbox", "OneDrive", "Google Drive", "iCloud Drive"}) add(cloud, "cloud", *home / cloud);
        add("Home", "folder", *home);
    }
    const fs::path data_dir = station.data_dir();
    // Added without a folder test, so the list has at least one place and front() in
    // list_browse_locations is valid.
    locations.push_back({"App Vault", "local", platform::path_text(data_dir)});
    for (const fs::path& volume : mounted_volumes(environment)) {
        const std::string text = platform::path_text(volume);
        locations.push_back({fmt::format("Drive ({})", text), "volume", text});
    }
    return locations;
}

bool is_vault_file_name(std::string_view name) {
    if (name.size() < kVaultExtension.size()) return false;
    const std::string_view tail = name.substr(name.size() - kVaultExtension.size());
    // Lowers A to Z on the name's side alone, so the extension constant has to stay in lower case;
    // "SHOP.KAVDB" matches.
    return std::ranges::equal(tail, kVaultExtension, [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a + ('a' - 'A')) : a) == b;
    });
}

void list_folder(const fs::path& folder, BrowseListing& listing) {
    std::vector<BrowseEntry> folders;
    std::vector<BrowseEntry> files;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    // A failing step ends the loop and keeps the entries gathered so far.
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const fs::path& path = it->path();
        const std::string name = platform::path_text(path.filename());
        if (name.starts_with('.')) continue;
        struct stat info{};
        // lstat looks at the link itself, so links to folders and to vault files are both left
        // out.
        if (lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) continue;
        if (S_ISDIR(info.st_mode)) {
            folders.push_back({name, platform::path_text(path), true, std::nullopt});
        } else if (S_ISREG(info.st_mode) && is_vault_file_name(name)) {
            files.push_back({name, platform::path_text(path), false, static_cast<std::uint64_t>(info.st_size)});
        }
    }
    sort_browse_entries(folders);
    sort_browse_entries(files);
    listing.entries = std::move(folders);
    listing.entries.insert(listing.entries.end(), std::make_move_iterator(files.begin()),
                           std::make_move_iterator(files.end()));
}

}  // namespace

bool name_less_ignore_case(std::string_view a, std::string_view b) {
    return platform::lowercase_utf8(a) < platform::lowercase_utf8(b);
}

void sort_browse_entries(std::vector<BrowseEntry>& entries) {
    std::vector<std::pair<std::string, BrowseEntry>> keyed;
    keyed.reserve(entries.size());
    // The key is made before emplace_back moves the entry, and each name is lowered once rather
    // than at every comparison.
    for (auto& entry : entries) keyed.emplace_back(platform::lowercase_utf8(entry.name), std::move(entry));
    std::ranges::stable_sort(keyed, {}, &std::pair<std::string, BrowseEntry>::first);
    entries.clear();
    for (auto& [key, entry] : keyed) entries.push_back(std::move(entry));
}

BrowseListing list_browse_locations(ShopServerManagedState& station, const std::optional<std::string>& dir_path) {
    BrowseListing listing;
    listing.quick_locations = quick_locations(station);
    fs::path folder = listing.quick_locations.front().path;
    if (dir_path) {
        const std::string_view trimmed = platform::trim_unicode_whitespace(*dir_path);
        const fs::path asked(trimmed);
        // A relative path is refused, as it would depend on the process's working directory.
        if (asked.is_absolute() && is_folder(asked)) folder = asked;
    }
    // "/a/b/" lists as "/a/b", so that its parent is "/a".
    if (folder.has_relative_path() && !folder.has_filename()) folder = folder.parent_path();
    listing.current_dir = platform::path_text(folder);
    // The root has no relative part and so gets no parent; "/a" gets "/".
    if (folder.has_relative_path()) listing.parent_dir = platform::path_text(folder.parent_path());
    list_folder(folder, listing);
    return listing;
}

}  // namespace korva::storage
