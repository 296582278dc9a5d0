#include "storage/user_pins.hpp"

#include <sodium.h>

#include <map>
#include <mutex>

#include <fmt/format.h>

#include "kavdb/container.hpp"
#include "kavdb/people.hpp"
#include "platform/clock.hpp"
#include "platform/text.hpp"
#include "storage/data_folder.hpp"
#include "storage/in_process_host.hpp"
#include "storage/storage_config.hpp"
#include "storage/vault_files.hpp"

namespace korva::storage {
namespace {

namespace fs = std::filesystem;

// Longer input is no PIN; it is not worth a slow hash.
constexpr std::size_t kMaxPinInputBytes = 64;

// The earliest stamp: an upgrade is no edit of its own and gives way to every stamped edit of the PIN.
constexpr std::uint64_t kPinUpgradeStamp = 1;
// The right a signed-in user needs to set other users' PINs.
constexpr std::string_view kManageUsersAction = "admin.users_roles";

// The hashes of one workspace's users as the station last read, wrote or handed them out, their
// names, the PINs upgraded at a sign-in (old hash, new hash), and who signed in last at the
// station: a user by a right PIN, or the superadmin by the administrator check.
struct HeldPins {
    std::map<std::string, std::string, std::less<>> hashes;
    std::map<std::string, std::string, std::less<>> names;
    std::map<std::string, std::pair<std::string, std::string>, std::less<>> upgrades;
    std::optional<std::string> signed_in_user;
    bool superadmin_signed_in = false;
};

std::mutex held_lock;

std::map<fs::path, HeldPins>& held_pins() {
    static std::map<fs::path, HeldPins> held;
    return held;
}

bool is_pin(std::string_view pin) {
    return pin.size() >= 4 && pin.size() <= 6 && std::ranges::all_of(pin, [](char c) { return c >= '0' && c <= '9'; });
}

bool hidden(std::string_view pin_hash) { return pin_hash.empty() || pin_hash == kPinKeptByStation; }

void note_hashes(HeldPins& held, const kavdb::KavDbDocument& document) {
    for (const auto& user : document.users_table) {
        held.names.insert_or_assign(user.id, user.name);
        if (user.pin_hash == kPinKeptByStation) continue;
        if (user.pin_hash.empty()) {
            held.hashes.erase(user.id);
        } else {
            held.hashes.insert_or_assign(user.id, user.pin_hash);
        }
    }
}

// The document the station holds now: its in-process host's, else its active vault (the remote
// cache for a LAN client).
std::optional<kavdb::KavDbDocument> station_document(ShopServerManagedState& station) {
    const fs::path data_dir = station.data_dir();
    const StorageConfig config = load_storage_config(data_dir);
    if (config.mode == StorageMode::LAN_HOST) {
        if (auto host = in_process_host(station)) return shop_server::host_document(*host);
    }
    auto read = read_vault_file(resolve_vault_paths(data_dir, config).active_vault);
    if (read && *read) return std::move(**read);
    return std::nullopt;
}

// The held hash of the user, the upgraded one where a sign-in replaced it.
std::optional<std::string> held_hash(const HeldPins& held, std::string_view user_id) {
    auto found = held.hashes.find(user_id);
    if (found == held.hashes.end()) return std::nullopt;
    auto upgraded = held.upgrades.find(user_id);
    if (upgraded != held.upgrades.end() && upgraded->second.first == found->second) return upgraded->second.second;
    return found->second;
}

// The held hash, reading the station's document where this process holds none for the user.
std::optional<std::string> held_hash(ShopServerManagedState& station, std::string_view user_id) {
    const fs::path data_dir = station.data_dir();
    {
        std::lock_guard guard(held_lock);
        if (auto hash = held_hash(held_pins()[data_dir], user_id)) return hash;
    }
    auto document = station_document(station);
    std::lock_guard guard(held_lock);
    HeldPins& held = held_pins()[data_dir];
    if (document) note_hashes(held, *document);
    return held_hash(held, user_id);
}

// The user's name for a text, as this station last saw it, else the id.
std::string user_name(ShopServerManagedState& station, std::string_view user_id) {
    std::lock_guard guard(held_lock);
    const HeldPins& held = held_pins()[station.data_dir()];
    auto found = held.names.find(user_id);
    return found != held.names.end() && !found->second.empty() ? found->second : std::string(user_id);
}

bool may_manage_users(const kavdb::KavDbDocument& document, std::string_view user_id) {
    auto user = std::ranges::find(document.users_table, user_id, &kavdb::UserRow::id);
    if (user == document.users_table.end() || !user->active) return false;
    auto role = std::ranges::find(document.roles_table, user->role_id, &kavdb::RoleRow::id);
    if (role == document.roles_table.end()) return false;
    if (role->is_system_admin) return true;
    return std::ranges::find(role->permissions.actions, kManageUsersAction) != role->permissions.actions.end() &&
           std::ranges::find(user->restrictions.denied_actions, kManageUsersAction) ==
               user->restrictions.denied_actions.end();
}

// The superadmin, the user whose PIN it is, or a signed-in user who may manage users and roles.
bool may_set_pin(ShopServerManagedState& station, std::string_view user_id) {
    std::optional<std::string> signed_in;
    {
        std::lock_guard guard(held_lock);
        const HeldPins& held = held_pins()[station.data_dir()];
        if (held.superadmin_signed_in) return true;
        signed_in = held.signed_in_user;
    }
    if (!signed_in) return false;
    if (*signed_in == user_id) return true;
    auto document = station_document(station);
    return document && may_manage_users(*document, *signed_in);
}

}  // namespace

Result<std::string> hash_pin(std::string_view pin) {
    if (!is_pin(pin)) return std::unexpected(std::string(kPinNotDigits));
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, pin.data(), pin.size(), kPinHashCost.operations, kPinHashCost.memory_bytes,
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return std::unexpected(std::string("The PIN could not be stored: not enough memory."));
    }
    return std::string(out);
}

std::string fast_pin_hash(std::string_view pin) {
    const std::string input = fmt::format("{}{}", KORVA_PIN_HASH_PREFIX, platform::trim_unicode_whitespace(pin));
    const kavdb::Digest digest = kavdb::sha256_digest(kavdb::bytes_of(input));
    std::string hex(digest.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    hex.pop_back();
    return hex;
}

bool pin_hash_checkable(std::string_view stored) {
    // The one rule every apply holds a stored hash to: a check then costs only what a station's own does.
    stored = platform::trim_unicode_whitespace(stored);
    return !stored.empty() && kavdb::is_station_pin_hash(stored);
}

bool pin_matches(std::string_view pin, std::string_view stored) {
    stored = platform::trim_unicode_whitespace(stored);
    pin = platform::trim_unicode_whitespace(pin);
    if (stored.empty() || pin.empty() || pin.size() > kMaxPinInputBytes || !pin_hash_checkable(stored)) return false;
    if (stored.starts_with(kSlowPinHashPrefix)) {
        const std::string text(stored);
        return crypto_pwhash_str_verify(text.c_str(), pin.data(), pin.size()) == 0;
    }
    return kavdb::constant_time_eq(kavdb::bytes_of(fast_pin_hash(pin)), kavdb::bytes_of(stored));
}

bool pin_hash_outdated(std::string_view stored) {
    stored = platform::trim_unicode_whitespace(stored);
    if (!stored.starts_with(kSlowPinHashPrefix)) return true;
    const std::string text(stored);
    return crypto_pwhash_str_needs_rehash(text.c_str(), kPinHashCost.operations, kPinHashCost.memory_bytes) != 0;
}

void hide_pin_hashes(const fs::path& data_dir, kavdb::KavDbDocument& document) {
    {
        std::lock_guard guard(held_lock);
        note_hashes(held_pins()[data_dir], document);
    }
    for (auto& user : document.users_table) {
        if (!user.pin_hash.empty()) user.pin_hash = std::string(kPinKeptByStation);
    }
}

void keep_held_pin_hashes(ShopServerManagedState& station, kavdb::KavDbDocument& document) {
    const fs::path data_dir = station.data_dir();
    const auto missing = [&](const HeldPins& held) {
        return std::ranges::any_of(document.users_table, [&](const kavdb::UserRow& user) {
            return user.pin_hash == kPinKeptByStation && !held.hashes.contains(user.id);
        });
    };
    bool read_station = false;
    {
        std::lock_guard guard(held_lock);
        read_station = missing(held_pins()[data_dir]);
    }
    std::optional<kavdb::KavDbDocument> held_document;
    if (read_station) held_document = station_document(station);
    std::lock_guard guard(held_lock);
    HeldPins& held = held_pins()[data_dir];
    if (held_document) {
        // What this process noted already is newer than the file.
        HeldPins read;
        note_hashes(read, *held_document);
        for (auto& [id, hash] : read.hashes) held.hashes.try_emplace(id, std::move(hash));
    }
    for (auto& user : document.users_table) {
        if (!hidden(user.pin_hash)) continue;
        user.pin_hash = held_hash(held, user.id).value_or(std::string());
    }
    note_hashes(held, document);
}

void keep_held_pin_hashes(ShopServerManagedState& station, kavdb::Changeset& changes) {
    constexpr std::string_view kPinField = "pin_hash";
    const auto kept = [](const json::Value& value) { return value.is_string() && value.as_string() == kPinKeptByStation; };
    std::optional<kavdb::KavDbDocument> held_document;
    bool read = false;
    // The hash the holder holds for the user as far as this station knows: its file or cache,
    // else what this process noted.
    const auto holder_hash = [&](std::string_view user_id) -> std::string {
        if (!read) {
            held_document = station_document(station);
            read = true;
        }
        if (held_document) {
            for (const auto& user : held_document->users_table) {
                if (user.id == user_id) return user.pin_hash;
            }
        }
        std::lock_guard guard(held_lock);
        return held_hash(held_pins()[station.data_dir()], user_id).value_or(std::string());
    };
    for (kavdb::RowChange& row : changes.rows) {
        if (row.table != "users_table") continue;
        if (row.put && row.put->is_object()) {
            auto& object = row.put->as_object();
            auto pin = object.find(kPinField);
            if (pin != object.end() && kept(pin->second)) {
                std::lock_guard guard(held_lock);
                pin->second = json::Value(held_hash(held_pins()[station.data_dir()], row.id).value_or(std::string()));
            }
        }
        std::erase_if(row.fields, [&](const kavdb::FieldChange& change) {
            return change.field == kPinField && kept(change.new_value);
        });
        for (kavdb::FieldChange& change : row.fields) {
            if (change.field == kPinField && kept(change.old_value)) change.old_value = json::Value(holder_hash(row.id));
        }
    }
}

PinUpgrades with_pin_upgrades(ShopServerManagedState& station, const kavdb::Changeset& changes) {
    constexpr std::string_view kPinField = "pin_hash";
    // A user whose row the changes put or remove, or whose PIN they set, needs no upgrade.
    const auto named = [&](std::string_view user_id) {
        return std::ranges::any_of(changes.rows, [&](const kavdb::RowChange& row) {
            return row.table == "users_table" && row.id == user_id &&
                   (row.put || row.removed ||
                    std::ranges::any_of(row.fields, [&](const kavdb::FieldChange& f) { return f.field == kPinField; }));
        });
    };
    PinUpgrades upgrades;
    {
        std::lock_guard guard(held_lock);
        const HeldPins& held = held_pins()[station.data_dir()];
        for (const auto& [user_id, hashes] : held.upgrades) {
            auto found = held.hashes.find(user_id);
            if (found == held.hashes.end() || found->second != hashes.first || named(user_id)) continue;
            upgrades.users.push_back({user_id, hashes.first, hashes.second});
        }
    }
    if (upgrades.users.empty()) return upgrades;
    upgrades.changes = changes;
    for (const PinUpgrade& upgrade : upgrades.users) {
        upgrades.changes->rows.push_back({.table = "users_table", .id = upgrade.user_id,
                                          .fields = {{std::string(kPinField), json::Value(upgrade.checked),
                                                      json::Value(upgrade.upgraded)}},
                                          .stamp = kPinUpgradeStamp});
    }
    return upgrades;
}

void settle_pin_upgrades(ShopServerManagedState& station, const PinUpgrades& upgrades, bool written,
                         std::vector<kavdb::ChangeConflict>& conflicts) {
    if (upgrades.users.empty()) return;
    const auto kept_other = [&](const PinUpgrade& upgrade) {
        return std::ranges::any_of(conflicts, [&](const kavdb::ChangeConflict& c) {
            return c.table == "users_table" && c.id == upgrade.user_id && c.field == "pin_hash";
        });
    };
    std::lock_guard guard(held_lock);
    HeldPins& held = held_pins()[station.data_dir()];
    for (const PinUpgrade& upgrade : upgrades.users) {
        auto pending = held.upgrades.find(upgrade.user_id);
        if (pending == held.upgrades.end() || pending->second != std::pair{upgrade.checked, upgrade.upgraded}) continue;
        auto hash = held.hashes.find(upgrade.user_id);
        const bool held_checked = hash != held.hashes.end() && hash->second == upgrade.checked;
        if (kept_other(upgrade)) {
            // A PIN set meanwhile elsewhere: the station reads it afresh at the next sign-in.
            held.upgrades.erase(pending);
            if (held_checked) held.hashes.erase(hash);
        } else if (written) {
            held.upgrades.erase(pending);
            if (held_checked) hash->second = upgrade.upgraded;
        }
    }
    // The holder kept another PIN over an upgrade: no edit of the page's was overruled.
    std::erase_if(conflicts, [&](const kavdb::ChangeConflict& c) {
        return c.table == "users_table" && c.field == "pin_hash" &&
               std::ranges::any_of(upgrades.users, [&](const PinUpgrade& u) { return u.user_id == c.id; });
    });
}

void superadmin_signed_in(ShopServerManagedState& station) {
    std::lock_guard guard(held_lock);
    HeldPins& held = held_pins()[station.data_dir()];
    held.superadmin_signed_in = true;
    held.signed_in_user.reset();
}

Result<std::string> hash_new_user_pin(ShopServerManagedState& station, std::string_view user_id, const std::string& pin) {
    if (user_id.empty() || user_id.size() > kMaxPinUserIdBytes) return std::unexpected(std::string(kPinUserIdInvalid));
    if (!may_set_pin(station, user_id)) return std::unexpected(std::string(kPinSetNotAllowed));
    auto hash = hash_pin(pin);
    if (!hash) return hash;
    std::lock_guard guard(held_lock);
    HeldPins& held = held_pins()[station.data_dir()];
    held.hashes.insert_or_assign(std::string(user_id), *hash);
    held.upgrades.erase(std::string(user_id));
    return hash;
}

Result<PinAttempt> report_pin_attempt_at(ShopServerManagedState& station, std::string_view user_id,
                                         const std::string& pin, std::uint64_t now_ms) {
    if (user_id.empty() || user_id.size() > kMaxPinUserIdBytes) return std::unexpected(std::string(kPinUserIdInvalid));
    // Only users the workspace holds are counted: ids made up by whoever holds the page's token
    // cannot fill the table and push a running lock out.
    const std::optional<std::string> stored = held_hash(station, user_id);
    if (!stored || stored->empty()) return std::unexpected(std::string(kPinUserUnknown));
    // A hash of other limits would be checked at the cost it names: refused at once, not counted.
    if (!pin_hash_checkable(*stored)) {
        return std::unexpected(fmt::format(fmt::runtime(kPinCannotBeChecked), user_name(station, user_id)));
    }
    auto attempt = report_pin_attempt_at(station.data_dir(), user_id, [&] { return pin_matches(pin, *stored); }, now_ms);
    if (attempt && attempt->accepted) {
        std::lock_guard guard(held_lock);
        HeldPins& held = held_pins()[station.data_dir()];
        held.signed_in_user = std::string(user_id);
        held.superadmin_signed_in = false;
    }
    if (attempt && attempt->accepted && pin_hash_outdated(*stored)) {
        if (auto upgraded = hash_pin(platform::trim_unicode_whitespace(pin))) {
            std::lock_guard guard(held_lock);
            held_pins()[station.data_dir()].upgrades.insert_or_assign(std::string(user_id),
                                                                     std::pair{*stored, std::move(*upgraded)});
        }
    }
    return attempt;
}

Result<PinAttempt> report_pin_attempt(ShopServerManagedState& station, std::string_view user_id, const std::string& pin) {
    return report_pin_attempt_at(station, user_id, pin, platform::now_unix_ms());
}

}  // namespace korva::storage
