/*
 * Names the station behind a save, decides whether the holder takes the save, and binds a new id
 * to its secret's digest. station_refusal only reads the held document; keep_station_keys then
 * fills the bindings of the next one without checking the secret, so the refusal has to be asked
 * first.
 */
#include "kavdb/stations.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include <fmt/format.h>
#include <sodium.h>

#include "json/record.hpp"
#include "kavdb/commit.hpp"
#include "kavdb/container.hpp"
#include "kavdb/document.hpp"

namespace korva::kavdb {

KORVA_JSON_RECORD_DEFINE(StationKey)

namespace {

// N counts bytes, and each gives two digits: 16 bytes make the 32-digit id, 32 bytes the 64-digit
// secret.
template <std::size_t N>
std::string random_hex() {
    std::array<unsigned char, N> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    // The extra character is for the terminating zero sodium_bin2hex writes; pop_back drops it
    // again so that the size equals the digit count.
    std::string text(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), bytes.data(), bytes.size());
    text.pop_back();
    return text;
}

bool lower_hex(std::string_view text, std::size_t digits) {
    return text.size() == digits &&
           std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Hashes the secret's hex text as it stands, not the bytes it encodes. Decoding it first would
// give other digests and break the bindings already stored.
std::string secret_digest(std::string_view secret) {
    const Digest digest =
        sha256_digest(ByteView(reinterpret_cast<const std::uint8_t*>(secret.data()), secret.size()));
    std::string text(digest.size() * 2 + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), digest.data(), digest.size());
    text.pop_back();
    return text;
}

// The pointer leads into held.station_keys and is good only while that list is unchanged; null
// means the name is not bound.
const StationKey* key_of(const KavDbDocument& held, std::string_view station) {
    auto found = std::ranges::find(held.station_keys, station, &StationKey::station);
    return found == held.station_keys.end() ? nullptr : &*found;
}

}  // namespace

StationIdentity new_station_identity() {
    return {.id = random_hex<kStationIdDigits / 2>(), .secret = random_hex<kStationSecretDigits / 2>()};
}

bool is_station_identity(const StationIdentity& identity) {
    return lower_hex(identity.id, kStationIdDigits) && lower_hex(identity.secret, kStationSecretDigits);
}

std::string station_name(const StationIdentity* identity, std::string_view machine_label) {
    if (identity != nullptr) return identity->id;
    return commit_label(machine_label);
}

std::optional<std::string> station_refusal(const KavDbDocument& held, const StationIdentity* identity,
                                           std::string_view machine_label) {
    if (identity != nullptr && !is_station_identity(*identity)) return std::string(kNotStationIdentity);
    const std::string name = station_name(identity, machine_label);
    // A bound name is settled here, before the station count, so a full holder still takes its
    // known stations. A save without an identity whose label equals a bound id is refused, since
    // it has no secret to show.
    if (const StationKey* bound = key_of(held, name)) {
        if (identity == nullptr || secret_digest(identity->secret) != bound->secret_sha256) {
            return fmt::format(fmt::runtime(kStationKeyMismatch), name);
        }
        return std::nullopt;
    }
    // A station the holder already remembers saves of keeps its place.
    std::unordered_set<std::string_view> stations;
    for (const CommittedTransaction& kept : held.committed_transactions) stations.insert(kept.station);
    if (stations.contains(name)) return std::nullopt;
    // The set counts a name once even if it has both kept saves and a key: saves of A and B with
    // keys of B and C make three. At the limit one more station would exceed it, so equality
    // already refuses.
    for (const StationKey& key : held.station_keys) stations.insert(key.station);
    if (stations.size() >= kCommittedTransactionStations) {
        return fmt::format(fmt::runtime(kTooManyStations), kCommittedTransactionStations);
    }
    return std::nullopt;
}

bool refused_for_station(std::string_view text) {
    for (std::string_view pattern : {kStationKeyMismatch, kTooManyStations, kNotStationIdentity}) {
        // Only the text before the placeholder is compared, as the rest varies with the station or
        // limit. A pattern without a placeholder is compared whole, because find gives npos. A
        // pattern that began with its placeholder would match any text.
        if (text.starts_with(pattern.substr(0, pattern.find('{')))) return true;
    }
    return false;
}

void keep_station_keys(KavDbDocument& result, const KavDbDocument& held, const StationIdentity* identity) {
    // Replaces whatever bindings the result carried, so an incoming document can neither add nor
    // drop one.
    result.station_keys = held.station_keys;
    if (identity == nullptr || key_of(held, identity->id) != nullptr) return;
    result.station_keys.push_back({.station = identity->id, .secret_sha256 = secret_digest(identity->secret)});
}

}  // namespace korva::kavdb
