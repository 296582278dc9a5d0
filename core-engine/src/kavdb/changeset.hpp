#pragma once

// What a station changed since the document it took, and how the holder applies it onto what it
// holds now: field by field, under one order of edits no station's clock can push.
//
// The order: each change carries a stamp, the larger of the station's clock and one more than the
// highest stamp it has seen in the workspace; the holder lowers a stamp that lies ahead of its own
// clock and of everything it holds. A field only this save changed takes the new value; a field
// another station changed since the base keeps the later edit; a removal stands against every edit
// stamped before it. Stock quantities move by their differences and never below what is held.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/field_table.hpp"
#include "json/result.hpp"
#include "json/value.hpp"
#include "kavdb/delta.hpp"
#include "kavdb/document.hpp"

namespace korva::kavdb {

// The document a changeset was made on, by identity.
struct ChangeBase {
    std::string db_id;
    std::uint64_t revision = 0;
    // The id of the write that made that document, once writes carry one.
    std::optional<std::string> write_id;

    friend bool operator==(const ChangeBase&, const ChangeBase&) = default;

    static constexpr std::string_view json_name = "ChangeBase";
    static constexpr auto json_fields() {
        using S = ChangeBase;
        return std::tuple{
            json::field("db_id", &S::db_id, json::defaulted),
            json::field("revision", &S::revision, json::defaulted),
            json::field("write_id", &S::write_id, json::defaulted, json::omit_when_none),
        };
    }
    KORVA_JSON_RECORD(ChangeBase)
};

// One top-level field of a row (or of the meta), its value before and after the edit; null
// stands for a field without a value.
struct FieldChange {
    std::string field;
    json::Value old_value;
    json::Value new_value;

    friend bool operator==(const FieldChange&, const FieldChange&) = default;

    static constexpr std::string_view json_name = "FieldChange";
    static constexpr auto json_fields() {
        using S = FieldChange;
        return std::tuple{
            json::field("field", &S::field),
            json::field("old", &S::old_value, json::defaulted),
            json::field("new", &S::new_value, json::defaulted),
        };
    }
    KORVA_JSON_RECORD(FieldChange)
};

// One row of one table: added (`put`, the whole row), changed (`fields`) or removed (`removed`,
// with the row as the station last had it where known).
struct RowChange {
    std::string table;
    std::string id;
    std::optional<json::Value> put;
    std::vector<FieldChange> fields;
    bool removed = false;
    std::optional<json::Value> old_row;
    // 0: the changeset's stamp.
    std::uint64_t stamp = 0;

    friend bool operator==(const RowChange&, const RowChange&) = default;

    static constexpr std::string_view json_name = "RowChange";
    static constexpr auto json_fields() {
        using S = RowChange;
        return std::tuple{
            json::field("table", &S::table),
            json::field("id", &S::id),
            json::field("put", &S::put, json::defaulted, json::omit_when_none),
            json::field("fields", &S::fields, json::defaulted, json::omit_when_empty),
            json::field("removed", &S::removed, json::defaulted),
            json::field("old_row", &S::old_row, json::defaulted, json::omit_when_none),
            json::field("stamp", &S::stamp, json::defaulted),
        };
    }
    KORVA_JSON_RECORD(RowChange)
};

struct Changeset {
    ChangeBase base;
    std::uint64_t stamp = 0;
    std::vector<RowChange> rows;
    // `active_material_id` and `auth_enabled`; every other meta field is the holder's.
    std::vector<FieldChange> meta;
    // The page's id of this save: a save sent again after its answer was lost is applied once.
    std::string save_id;

    friend bool operator==(const Changeset&, const Changeset&) = default;

    bool empty() const { return rows.empty() && meta.empty(); }

    static constexpr std::string_view json_name = "Changeset";
    static constexpr auto json_fields() {
        using S = Changeset;
        return std::tuple{
            json::field("base", &S::base, json::defaulted),
            json::field("stamp", &S::stamp, json::defaulted),
            json::field("rows", &S::rows, json::defaulted),
            json::field("meta", &S::meta, json::defaulted, json::omit_when_empty),
            json::field("save_id", &S::save_id, json::defaulted, json::omit_when_empty),
        };
    }
    KORVA_JSON_RECORD(Changeset)
    KORVA_JSON_ARGUMENT(Changeset)
};

// A change the holder did not take as sent: another station's later edit kept (`kept_held`), a
// record removed at another station (`removed_held`), or this save's later edit taken over
// another station's (`took_sent`).
struct ChangeConflict {
    std::string table;
    std::string id;
    std::string field;
    std::string outcome;

    friend bool operator==(const ChangeConflict&, const ChangeConflict&) = default;

    static constexpr std::string_view json_name = "ChangeConflict";
    static constexpr auto json_fields() {
        using S = ChangeConflict;
        return std::tuple{
            json::field("table", &S::table),
            json::field("id", &S::id),
            json::field("field", &S::field, json::defaulted),
            json::field("outcome", &S::outcome),
        };
    }
    KORVA_JSON_RECORD(ChangeConflict)
};

inline constexpr std::string_view kConflictKeptHeld = "kept_held";
inline constexpr std::string_view kConflictRemovedHeld = "removed_held";
inline constexpr std::string_view kConflictTookSent = "took_sent";

// Stamps kept beside the document: the newest, and removed rows at most this many bytes.
inline constexpr std::size_t kEditStampsKept = 20'000;
inline constexpr std::size_t kRemovedRowsKeptBytes = 256u << 10;

// A save refused because it takes stock the holder no longer holds: nothing of it is written.
struct SaveRefusal {
    std::string kind = "stock";
    std::string table;
    std::string id;
    // The plate's label, or the offcut's id.
    std::string name;
    std::uint64_t held = 0;
    std::uint64_t asked = 0;
    std::string message;

    friend bool operator==(const SaveRefusal&, const SaveRefusal&) = default;

    static constexpr std::string_view json_name = "SaveRefusal";
    static constexpr auto json_fields() {
        using S = SaveRefusal;
        return std::tuple{
            json::field("kind", &S::kind),
            json::field("table", &S::table),
            json::field("id", &S::id),
            json::field("name", &S::name),
            json::field("held", &S::held),
            json::field("asked", &S::asked),
            json::field("message", &S::message),
        };
    }
    KORVA_JSON_RECORD(SaveRefusal)
};

struct ChangesetCommit {
    const KavDbDocument& held;
    const Changeset& changes;
    // The save's stock transaction: its ledger and audit rows are recorded, its tx id known;
    // the stock it moved travels in the changes.
    const StockTransactionDelta* delta = nullptr;
    std::string_view machine_label;
    std::uint64_t now_ms = 0;
    // Who saves: its save ids are kept under its id, bound to its secret; none names the station
    // by its label (an older station).
    const StationIdentity* station = nullptr;
};

struct ChangeApplied {
    KavDbDocument document;
    // The holder had moved past the base: other stations' changes are in the document.
    bool merged = false;
    std::vector<ChangeConflict> conflicts;
    // Stock taken that is no longer held: `document` is the held one and nothing is to be written.
    std::optional<SaveRefusal> refused;
};

// The next held document, or the stock refusal in it, or the text of a changeset refused whole (a
// changed row that cannot be read, one of the texts above, or a station the holder takes no save
// from: `station_refusal`). A transaction already committed changes nothing.
Result<ChangeApplied> apply_changeset(const ChangesetCommit& commit);

// The changes that turn `base` into `sent`, every one stamped `stamp`: what a save that carries
// none changed, measured against the exact document it was made on.
Changeset changes_between(const KavDbDocument& base, const KavDbDocument& sent, std::uint64_t stamp);

// The highest edit stamp the document holds, its time of writing included: a station stamps its
// next change above it.
std::uint64_t highest_edit_stamp(const KavDbDocument& document);

// Whether the document is the one the changeset was made on: its workspace, revision and, where
// both name one, its write.
bool is_base_of(const ChangeBase& base, const KavDbDocument& document);

// The refusal of a save whose stock the holder no longer has, naming the first row short.
std::optional<SaveRefusal> stock_shortfall(const KavDbDocument& held, const StockTransactionDelta& delta);

// Counted stock (a plate's count, an offcut's quantity): its changes apply as differences.
bool is_quantity_field(std::string_view table, std::string_view field);

// The logs only grow: their rows are added, never changed or removed.
bool is_log_table(std::string_view table);

// A save that carries no changes onto a holder that moved past its base, whose base the holder
// does not hold: nothing is merged on a guess.
inline constexpr std::string_view kChangedSinceLoaded =
    "The shared vault changed since this copy was loaded (held revision {}, this copy from revision {}); reload "
    "and make the change again.";

// Changes made on a document of another workspace (its id, the held one's) are not applied.
inline constexpr std::string_view kNotStationSaveId =
    "The save's id is not one a station writes (at most 128 letters, digits, '-', '_', '.' or ':').";
inline constexpr std::string_view kOtherWorkspace =
    "This save's changes were made on another workspace ({}) than the one held ({}); reload and make the change "
    "again.";

// What one change may carry (a put's members, a change's fields) and what a record text a merge
// walks may hold at its top level: far above any page's use (a row has at most a few dozen fields;
// a job's record text holds a few dozen members, its whole plan inside one of them).
inline constexpr std::size_t kMaxChangeMembers = 256;
inline constexpr std::size_t kMaxRecordTextMembers = 100'000;
// A counted stock quantity is a whole number from 0 to this.
inline constexpr std::uint64_t kMaxStockCount = UINT32_MAX;

// A changeset is judged before any of it is applied, and against the document it produces: one
// that fails is refused whole with one of these texts.
inline constexpr std::string_view kChangePutsAnotherId =
    "The change of {} ({}) puts a record whose id is \"{}\"; nothing was saved.";
inline constexpr std::string_view kRecordChangedTwice = "The changes name the record \"{}\" of {} twice; nothing was saved.";
inline constexpr std::string_view kChangeTooManyMembers =
    "The change of {} ({}) carries {} fields, more than {}; nothing was saved.";
inline constexpr std::string_view kChangeFieldNotOfTable =
    "The change of {} ({}) names the field `{}`, which a record of {} does not have; nothing was saved.";
inline constexpr std::string_view kChangeFieldTwice = "The change of {} ({}) names the field `{}` twice; nothing was saved.";
inline constexpr std::string_view kRecordTextTooManyMembers =
    "The record text of {} ({}) holds more than {} members; nothing was saved.";
inline constexpr std::string_view kStockNotWholeCount =
    "The stock change of {} ({}) in `{}` is not a whole count from 0 to {}; nothing was saved.";
inline constexpr std::string_view kStockBeyondCount = "The stock of {} ({}) in `{}` would pass {}; nothing was saved.";
inline constexpr std::string_view kPinHashNotStationForm =
    "The PIN hash of user {} is not one a station writes; nothing was saved.";

// One station's save as the holder receives it: the changes, or only the whole document (an
// older page, an import), or both.
struct SaveCommit {
    const KavDbDocument& held;
    // The revision the sent document was made on; with changes, their base names it.
    std::uint64_t base_revision = 0;
    const KavDbDocument* sent = nullptr;
    const Changeset* changes = nullptr;
    const StockTransactionDelta* delta = nullptr;
    // The exact document the save was made on, found by identity, where the holder has it.
    const KavDbDocument* base = nullptr;
    std::string_view machine_label;
    std::uint64_t now_ms = 0;
    const StationIdentity* station = nullptr;
};

// The next held document: a save onto the document it was made on is written as sent; changes
// are applied onto what is held now; a save without changes onto a moved holder is merged only
// against its exact base, and refused without it.
Result<ChangeApplied> commit_save(const SaveCommit& save);

}  // namespace korva::kavdb
