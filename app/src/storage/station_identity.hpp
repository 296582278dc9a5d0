#pragma once

// The station's own name towards every holder: an id and a secret in its data folder, made at
// first use and never shown, logged or sent but to the holder of its saves.

#include <filesystem>
#include <optional>
#include <string_view>

#include "kavdb/stations.hpp"

namespace korva::storage {

inline constexpr std::string_view kStationIdentityFileName = "station-identity";
// "<id> <secret>\n": a few bytes; anything larger is not ours.
inline constexpr std::size_t kStationIdentityFileBytes = 256;

// The identity kept in `data_dir`, made there when there is none. None where the folder holds a
// file of another form or cannot be written: the station is then named by its label, as an
// older one is, rather than by an identity that would change with every save.
std::optional<kavdb::StationIdentity> station_identity(const std::filesystem::path& data_dir);

}  // namespace korva::storage
