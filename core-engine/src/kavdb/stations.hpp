#pragma once

// Which station a save comes from. A station names itself by an id and a secret it keeps in its
// data folder; the holder binds the id to the secret's digest at the station's first commit, so
// no other peer can save under that name and push its remembered save ids out. A save without an
// identity (an older station) is named by its machine label, as before.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "json/field_table.hpp"
#include "json/result.hpp"

namespace korva::kavdb {

struct KavDbDocument;

// The station's own identity: never written into a document or a log.
struct StationIdentity {
    std::string id;
    std::string secret;
};

// An id bound at the station's first commit: the digest of its secret, never the secret.
struct StationKey {
    std::string station;
    std::string secret_sha256;

    friend bool operator==(const StationKey&, const StationKey&) = default;

    static constexpr std::string_view json_name = "StationKey";
    static constexpr auto json_fields() {
        using S = StationKey;
        return std::tuple{
            json::field("station", &S::station),
            json::field("secret_sha256", &S::secret_sha256),
        };
    }
    KORVA_JSON_RECORD(StationKey)
};

// A station's id and secret: 32 and 64 lowercase hexadecimal digits.
inline constexpr std::size_t kStationIdDigits = 32;
inline constexpr std::size_t kStationSecretDigits = 64;

// A fresh identity from the operating system's random source.
StationIdentity new_station_identity();
// Whether both parts have the form a station writes.
bool is_station_identity(const StationIdentity& identity);

// The name the holder remembers a save's ids under: the identity's id, else the trimmed label
// (the default label where that is empty).
std::string station_name(const StationIdentity* identity, std::string_view machine_label);

// The station whose id another secret is bound to, or a label that names a bound station.
inline constexpr std::string_view kStationKeyMismatch =
    "This save names the station {}, whose key it does not carry; nothing was saved.";
// A new station past kCommittedTransactionStations.
inline constexpr std::string_view kTooManyStations =
    "The workspace already keeps the saves of {} stations, the most it tells apart; nothing of this station's "
    "save was written.";
inline constexpr std::string_view kNotStationIdentity =
    "The save's station id or key is not of the form a station writes; nothing was saved.";

// Why the holder takes no save from this station now: its name is bound to another secret, or it
// is new and the holder already keeps as many stations as it tells apart. None: it may commit.
std::optional<std::string> station_refusal(const KavDbDocument& held, const StationIdentity* identity,
                                           std::string_view machine_label);

// Whether a refusal's text is one of the above: a station's saves are refused for good, not retried.
bool refused_for_station(std::string_view text);

// The held bindings go on into `result`, with this station's where it is new.
void keep_station_keys(KavDbDocument& result, const KavDbDocument& held, const StationIdentity* identity);

}  // namespace korva::kavdb
