/*
 * Gives a station a lasting id and secret, read from a file in its data folder and made there when
 * the name is free. A new identity is written to a temporary file and then linked into place, so
 * readers never meet a half-written one.
 */
#include "storage/station_identity.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

#include <fmt/format.h>

#include "platform/files.hpp"

namespace korva::storage {

namespace {

// The secret is the station's alone.
constexpr mode_t kIdentityFileMode = 0600;

std::optional<kavdb::StationIdentity> read_identity(const std::filesystem::path& file) {
    auto text = platform::read_file_within(file, kStationIdentityFileBytes);
    if (!text) return std::nullopt;
    const std::string_view content = *text;
    const auto space = content.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    std::string_view secret = content.substr(space + 1);
    // One closing newline is dropped; a second space would stay in the secret and is left to the
    // form check.
    if (secret.ends_with('\n')) secret.remove_suffix(1);
    kavdb::StationIdentity identity{.id = std::string(content.substr(0, space)), .secret = std::string(secret)};
    if (!kavdb::is_station_identity(identity)) return std::nullopt;
    return identity;
}

}  // namespace

std::optional<kavdb::StationIdentity> station_identity(const std::filesystem::path& data_dir) {
    const std::filesystem::path file = data_dir / kStationIdentityFileName;
    if (auto kept = read_identity(file)) return kept;
    std::error_code missing;
    // Links are not followed: a dangling link or a damaged file counts as taken, and so does a
    // failed lookup.
    if (std::filesystem::symlink_status(file, missing).type() != std::filesystem::file_type::not_found) {
        return std::nullopt;
    }
    const kavdb::StationIdentity made = kavdb::new_station_identity();
    auto temporary = platform::write_temporary_beside(file, fmt::format("{} {}\n", made.id, made.secret),
                                                      kIdentityFileMode);
    if (!temporary) return std::nullopt;
    // A link never replaces a name: of two processes making one at once, the first one's stays.
    const bool linked = ::link(temporary->c_str(), file.c_str()) == 0 || errno == EEXIST;
    std::error_code ignored;
    std::filesystem::remove(*temporary, ignored);
    if (!linked) return std::nullopt;
    platform::sync_folder(data_dir);
    // Read back instead of returning `made`, since another process may have linked its identity
    // first.
    return read_identity(file);
}

}  // namespace korva::storage
