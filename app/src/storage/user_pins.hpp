#pragma once

// Users' sign-in PINs at the station. New and changed PINs are stored in a salted, slow form;
// the older fast form (SHA-256 of a fixed prefix and the PIN) is still accepted and replaced on
// the next right sign-in. A page never holds a user's `pin_hash`: the station compares the PIN,
// counts the attempt (so the lock-out guards the workspace, not only the screen) and puts the
// held hashes back into what the page saves.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/result.hpp"
#include "kavdb/changeset.hpp"
#include "kavdb/document.hpp"
#include "kavdb/people.hpp"
#include "storage/pin_lockout.hpp"
#include "storage/station.hpp"

namespace korva::storage {

// The cost of one stored PIN's check, where the apply of a save judges hashes too.
inline constexpr kavdb::PinHashCost kPinHashCost = kavdb::kPinHashCost;
// How the slow form begins (libsodium's encoded Argon2id string); the older form is 64 hex digits.
inline constexpr std::string_view kSlowPinHashPrefix = "$argon2id$";
// What a page holds in a user's `pin_hash` where the station keeps one.
inline constexpr std::string_view kPinKeptByStation = "kept-by-station";
inline constexpr std::string_view kPinUserUnknown = "This user has no PIN in the station's workspace.";
inline constexpr std::string_view kPinNotDigits = "A PIN is four to six digits.";
// The user's name.
inline constexpr std::string_view kPinCannotBeChecked =
    "The PIN of \"{}\" cannot be checked: it is not stored in a form this station writes. An administrator can set a "
    "new PIN for this user.";
inline constexpr std::string_view kPinSetNotAllowed =
    "A PIN is set here only for the user signed in at this station, or by a signed-in user who may manage users and "
    "roles.";

// The slow form of a new PIN (4 to 6 digits), with a fresh salt.
Result<std::string> hash_pin(std::string_view pin);
// The older form, as stations wrote it before.
std::string fast_pin_hash(std::string_view pin);
// Whether the PIN matches a stored hash of either form; an empty one matches nothing.
bool pin_matches(std::string_view pin, std::string_view stored);
// The older form, or a slow one of other limits than kPinHashCost.
bool pin_hash_outdated(std::string_view stored);
// The older form, or the slow one at exactly kPinHashCost: the two this station writes, and the
// only ones it checks (another cost would be paid as the stored text names it).
bool pin_hash_checkable(std::string_view stored);

// What the page is handed: each `pin_hash` replaced by kPinKeptByStation (empty stays empty); the
// hashes are held by the station for the page's next save and its sign-ins.
void hide_pin_hashes(const std::filesystem::path& data_dir, kavdb::KavDbDocument& document);
// A save from a page that carries no user's `pin_hash` (kPinKeptByStation or empty) keeps the one
// the station holds; a PIN upgraded at a sign-in is written in its new form. A new PIN comes from
// `hash_new_user_pin` and is kept as it came.
void keep_held_pin_hashes(ShopServerManagedState& station, kavdb::KavDbDocument& document);
// The same for a page's changes: a change to kPinKeptByStation is none; a new PIN's change is
// measured from the hash the station holds for the user, and a user the page adds gets it.
void keep_held_pin_hashes(ShopServerManagedState& station, kavdb::Changeset& changes);

// A PIN upgraded at a sign-in travels with the next save of changes, as a change of its user's
// `pin_hash` from the hash that was checked, stamped to give way to every stamped edit of it: a
// PIN set meanwhile at another station stays. None for a user whose row or PIN the changes put,
// remove or set.
struct PinUpgrade {
    std::string user_id;
    std::string checked;
    std::string upgraded;
};
struct PinUpgrades {
    // The save's changes with the upgrades; none where there is no upgrade to send.
    std::optional<kavdb::Changeset> changes;
    std::vector<PinUpgrade> users;
};
PinUpgrades with_pin_upgrades(ShopServerManagedState& station, const kavdb::Changeset& changes);
// After the save that carried them: written or queued, the new hashes are the held ones; one the
// holder kept another PIN over is let go, and that conflict is dropped (the page edited nothing
// there). A save that failed or was refused keeps them for the next.
void settle_pin_upgrades(ShopServerManagedState& station, const PinUpgrades& upgrades, bool written,
                         std::vector<kavdb::ChangeConflict>& conflicts);

// The superadmin passed the administrator check at this station: it is the one signed in there.
void superadmin_signed_in(ShopServerManagedState& station);

// The commands. A new PIN's hash is held for its user at once: the user signs in with it before
// the page's save of it has landed. It is made only for the user signed in at this station, or
// when that one is the superadmin or may manage users and roles. A wrong PIN for a user the
// workspace does not hold is refused and not counted; a right one signs its user in at the
// station. A stored hash the station does not check is refused at once.
Result<std::string> hash_new_user_pin(ShopServerManagedState& station, std::string_view user_id, const std::string& pin);
Result<PinAttempt> report_pin_attempt(ShopServerManagedState& station, std::string_view user_id,
                                      const std::string& pin);
// The same at a given time.
Result<PinAttempt> report_pin_attempt_at(ShopServerManagedState& station, std::string_view user_id,
                                         const std::string& pin, std::uint64_t now_ms);

}  // namespace korva::storage
