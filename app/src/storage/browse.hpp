#pragma once

// The folder browser of the interface's pickers: quick locations and one folder's subfolders
// and vault files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/record.hpp"

namespace korva::storage {

class ShopServerManagedState;

inline constexpr std::string_view kVaultExtension = ".kavdb";
// Mount points offered as volumes, at most this many.
inline constexpr std::size_t kMaxVolumeLocations = 23;

struct BrowseLocation {
    std::string label;
    std::string kind;  // "folder", "cloud", "local", "volume"
    std::string path;

    friend bool operator==(const BrowseLocation&, const BrowseLocation&) = default;
    static constexpr std::string_view json_name = "BrowseLocation";
    static constexpr auto json_fields() {
        using S = BrowseLocation;
        return std::tuple{json::field("label", &S::label), json::field("kind", &S::kind),
                          json::field("path", &S::path)};
    }
    KORVA_JSON_RECORD(BrowseLocation)
};

struct BrowseEntry {
    std::string name;
    std::string path;
    bool is_dir = false;
    std::optional<std::uint64_t> size_bytes;

    friend bool operator==(const BrowseEntry&, const BrowseEntry&) = default;
    static constexpr std::string_view json_name = "BrowseEntry";
    static constexpr auto json_fields() {
        using S = BrowseEntry;
        return std::tuple{json::field("name", &S::name), json::field("path", &S::path),
                          json::field("is_dir", &S::is_dir),
                          json::field("size_bytes", &S::size_bytes, json::optional)};
    }
    KORVA_JSON_RECORD(BrowseEntry)
};

struct BrowseListing {
    std::string current_dir;
    std::optional<std::string> parent_dir;
    std::vector<BrowseLocation> quick_locations;
    std::vector<BrowseEntry> entries;

    static constexpr std::string_view json_name = "BrowseListing";
    static constexpr auto json_fields() {
        using S = BrowseListing;
        return std::tuple{json::field("current_dir", &S::current_dir),
                          json::field("parent_dir", &S::parent_dir, json::optional),
                          json::field("quick_locations", &S::quick_locations),
                          json::field("entries", &S::entries)};
    }
    KORVA_JSON_RECORD(BrowseListing)
};

// Lower-cased names compared byte by byte; a prefix first.
bool name_less_ignore_case(std::string_view a, std::string_view b);
// Stable: names equal once lower-cased keep the system's order.
void sort_browse_entries(std::vector<BrowseEntry>& entries);

// Never fails: a missing, blank or non-folder `dir_path` lists the first quick location.
BrowseListing list_browse_locations(ShopServerManagedState& station, const std::optional<std::string>& dir_path);

}  // namespace korva::storage
