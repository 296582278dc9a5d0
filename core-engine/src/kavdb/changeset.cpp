/*
 * Works out the edits between two documents and replays edits onto a document that may have moved
 * on since they were made. commit_save chooses the path: a save whose base is still current is
 * written as sent, while an older one goes through apply_changeset, with its edits derived by
 * changes_between if it brought none. apply_changeset judges the edits first and then works on a
 * copy through Applier, so a refusal leaves the held document as it was. Field clashes go to the
 * later stamp and a tie keeps the held value, but stock counts move by their difference.
 */
#include "kavdb/changeset.hpp"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "json/command_args.hpp"
#include "json/record.hpp"
#include "json/text_reader.hpp"
#include "kavdb/commit.hpp"
#include "kavdb/ledger.hpp"
#include "kavdb/merge.hpp"
#include "model/orderings.hpp"

namespace korva::kavdb {

KORVA_JSON_RECORD_DEFINE(ChangeBase)
KORVA_JSON_RECORD_DEFINE(FieldChange)
KORVA_JSON_RECORD_DEFINE(RowChange)
KORVA_JSON_RECORD_DEFINE(Changeset)
KORVA_JSON_ARGUMENT_DEFINE(Changeset)
KORVA_JSON_RECORD_DEFINE(ChangeConflict)
KORVA_JSON_RECORD_DEFINE(SaveRefusal)

namespace {

// The depth limit given to the parser for whole rows and for the record texts kept inside them.
constexpr int kRowNesting = 128;
constexpr std::string_view kMetaTable = "meta";

// Writes the row as JSON and reads it back, so a typed row can be compared and edited by field
// name with values of the same kinds as those in a sent change. A text that does not parse gives
// null, which is why apply_field tests for an object first.
json::Value value_of(const auto& row) {
    auto parsed = json::parse_text(json::to_json_text(row), kRowNesting);
    return parsed ? std::move(*parsed) : json::Value();
}

// A missing field reads as null, so a row that leaves out an optional field and one that writes it
// as null do not differ.
json::Value field_of(const json::Value& row, std::string_view field) {
    const json::Value* found = row.find(field);
    return found ? *found : json::Value();
}

// Numbers compare by value: a plate's cost read back as 12.0 is the page's 12.
bool same_value(const json::Value& a, const json::Value& b) {
    if (a.is_number() && b.is_number()) {
        // Doubles are used only when one side is floating. Two integers compare exactly:
        // 9007199254740993 and 9007199254740992 stay different, though both round to the same
        // double.
        if (a.is_f64() || b.is_f64()) return a.number_as_f64() == b.number_as_f64();
        return a == b;
    }
    // Elements go back through same_value and not through ==, so [12] equals [12.0]. Order counts:
    // [1,2] is not [2,1].
    if (a.is_array() && b.is_array()) {
        const auto& x = a.as_array();
        const auto& y = b.as_array();
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!same_value(x[i], y[i])) return false;
        }
        return true;
    }
    if (a.is_object() && b.is_object()) {
        const auto& x = a.as_object();
        const auto& y = b.as_object();
        // With equal sizes, finding each key of x in y proves that the key sets match, so y needs
        // no walk of its own. Here a missing member is not the same as a null one, unlike in
        // field_of.
        if (x.size() != y.size()) return false;
        for (const auto& [key, value] : x) {
            auto it = y.find(key);
            if (it == y.end() || !same_value(value, it->second)) return false;
        }
        return true;
    }
    // Values of different kinds end here and are unequal, since a variant compares its alternative
    // before its content: null is not false and "1" is not 1.
    return a == b;
}

// The separator keeps the three parts apart; without it table "ab" with id "c" would share a key
// with table "a" and id "bc". An empty field stands for the row as a whole, which is how removal
// marks are filed and how judged_changes tells records apart.
std::string stamp_key(std::string_view table, std::string_view id, std::string_view field) {
    std::string key;
    key.reserve(table.size() + id.size() + field.size() + 2);
    key.append(table).push_back('\x1f');
    key.append(id).push_back('\x1f');
    key.append(field);
    return key;
}

// Finds and updates edit stamps in a document's own list, which it refers to and does not copy.
// The index holds positions, so entries are not erased while this object is in use: clear sets a
// stamp to zero, find treats zero as absent, and bound_stamps drops such entries at the end.
class Stamps {
public:
    explicit Stamps(std::vector<EditStamp>& list) : list_(list) {
        // If the list holds two entries with one key, the later one is the one found and updated.
        for (std::size_t i = 0; i < list_.size(); ++i) index_[stamp_key(list_[i].table, list_[i].id, list_[i].field)] = i;
    }
    // The pointer leads into the vector, so it is good only until a call to set adds an entry.
    const EditStamp* find(std::string_view table, std::string_view id, std::string_view field) const {
        auto it = index_.find(stamp_key(table, id, field));
        return it == index_.end() || list_[it->second].stamp == 0 ? nullptr : &list_[it->second];
    }
    std::uint64_t of(std::string_view table, std::string_view id, std::string_view field) const {
        const EditStamp* found = find(table, id, field);
        return found ? found->stamp : 0;
    }
    void set(std::string_view table, std::string_view id, std::string_view field, std::uint64_t stamp,
             std::optional<json::Value> row = std::nullopt) {
        // The current size is the position the push_back below will fill, so it has to be taken
        // before the entry is added. A cleared entry is found again here and reused.
        auto [it, fresh] = index_.try_emplace(stamp_key(table, id, field), list_.size());
        if (fresh) list_.push_back({std::string(table), std::string(id), std::string(field), 0, std::nullopt});
        EditStamp& entry = list_[it->second];
        // A stamp does not move backwards: setting 40 over 50 leaves 50. After a clear the entry
        // starts from zero and takes the new stamp as given.
        entry.stamp = std::max(entry.stamp, stamp);
        // The row is replaced even when none is passed, so a kept row lasts only as long as the
        // mark it was stored with.
        entry.row = std::move(row);
    }
    // A removal's mark or a field's stamp no longer needed; dropped when the list is written.
    void clear(std::string_view table, std::string_view id, std::string_view field) {
        auto it = index_.find(stamp_key(table, id, field));
        if (it != index_.end()) list_[it->second].stamp = 0;
    }

private:
    std::vector<EditStamp>& list_;
    std::unordered_map<std::string, std::size_t> index_;
};

// Newest first, within the count; removed rows within their bytes (an older mark keeps its stamp
// and loses its row).
void bound_stamps(std::vector<EditStamp>& list) {
    // Cleared entries go first, so they use up none of the count kept below.
    std::erase_if(list, [](const EditStamp& e) { return e.stamp == 0; });
    // Sorting newest first makes the cut fall on the oldest entries; the stable sort leaves
    // entries with equal stamps in their earlier order.
    std::stable_sort(list.begin(), list.end(), [](const EditStamp& a, const EditStamp& b) { return a.stamp > b.stamp; });
    if (list.size() > kEditStampsKept) list.resize(kEditStampsKept);
    std::size_t bytes = 0;
    for (EditStamp& e : list) {
        if (!e.row) continue;
        const std::size_t size = json::to_json(*e.row).size();
        // A row that does not fit is passed over, but the walk goes on and a smaller, older one
        // may still fit. With room for 100 bytes and rows of 60, 50 and 30, the first and third
        // are kept. A mark without its row still blocks an older put, but apply_row can no longer
        // revive the record from it.
        if (bytes + size > kRemovedRowsKeptBytes) {
            e.row.reset();
        } else {
            bytes += size;
        }
    }
}

// A job keeps its whole record as one JSON text; its members meet one by one.
bool is_record_text(std::string_view table, std::string_view field) {
    return table == "jobs_table" && field == "record_json";
}

// One top-level member of an object's text, its key and value as the text writes them.
struct WrittenMember {
    // The key is decoded for lookups, while key_text keeps its quotes and escapes for writing it
    // out again. Both views point into the text that was read, so that string must outlive the
    // member.
    std::string key;
    std::string_view key_text;
    std::string_view value_text;
};

// Whether two members hold the same value: the same text does; other texts are read and compared
// by value (2.50 is 2.5). None where one cannot be read.
std::optional<bool> same_member_value(const WrittenMember& a, const WrittenMember& b) {
    if (a.value_text == b.value_text) return true;
    auto x = json::parse_text(a.value_text, kRowNesting);
    auto y = json::parse_text(b.value_text, kRowNesting);
    // Kept apart from false so that merge_record_text can give up on merging by members instead of
    // counting an unreadable value as a change.
    if (!x || !y) return std::nullopt;
    return same_value(*x, *y);
}

// The members of an object's text in their order, and each key's member. Members are kept as
// written so a merge rewrites none (a plan's text stays as is).
struct WrittenMembers {
    std::vector<WrittenMember> list;
    // Positions by key, open addressing in one flat table: a text of many members costs no
    // allocation per key.
    std::vector<std::size_t> slots;

    static constexpr std::size_t kEmpty = SIZE_MAX;

    // False where a key repeats.
    bool index_keys() {
        // More than twice as many slots as members, rounded up to a power of two: 3 members get 8
        // slots, and none get 1. The power of two lets a mask do the work of a modulo, and the
        // free slots are what end the search in named when a key is absent.
        slots.assign(std::bit_ceil(list.size() * 2 + 1), kEmpty);
        for (std::size_t i = 0; i < list.size(); ++i) {
            std::size_t at = slot_of(list[i].key);
            for (; slots[at] != kEmpty; at = (at + 1) & (slots.size() - 1)) {
                if (list[slots[at]].key == list[i].key) return false;
            }
            slots[at] = i;
        }
        return true;
    }

    // The member of a key, looked for first at `hint`: texts of one record mostly keep their order.
    const WrittenMember* named(std::string_view key, std::size_t hint) const {
        // The guess costs one string comparison and no hash. A wrong or out-of-range hint falls
        // through to the table.
        if (hint < list.size() && list[hint].key == key) return &list[hint];
        for (std::size_t at = slot_of(key); slots[at] != kEmpty; at = (at + 1) & (slots.size() - 1)) {
            if (list[slots[at]].key == key) return &list[slots[at]];
        }
        return nullptr;
    }

private:
    // The mask needs a slot count that is a non-zero power of two, so index_keys must have run
    // before named is called. Changing the list afterwards would leave the stored positions wrong.
    std::size_t slot_of(std::string_view key) const { return std::hash<std::string_view>{}(key) & (slots.size() - 1); }
};

// Nothing where the text holds no object, repeats a key or holds more than `limit` members.
std::optional<WrittenMembers> members_as_written(const json::Value& text, std::size_t limit, bool& over_limit) {
    // Tells the caller which kind of nothing it got: true for too many members, false for a text
    // that is not a usable object.
    over_limit = false;
    if (!text.is_string()) return std::nullopt;
    // The members returned hold views into this string, so the value passed in must stay alive and
    // unchanged while they are used.
    const std::string_view input = text.as_string();
    json::TextReader reader(input, kRowNesting);
    reader.skip_whitespace();
    if (reader.at_end() || reader.peek() != '{') return std::nullopt;
    reader.advance();
    WrittenMembers members;
    // Room for as many members as the text can hold (each takes at least `"":0,`) within the
    // bound: the list is not moved again while it fills.
    members.list.reserve(std::min(input.size() / 5 + 1, limit));
    auto empty = reader.object_starts_empty();
    if (!empty) return std::nullopt;
    for (bool closed = *empty; !closed;) {
        // Tested before a further member is read, so exactly `limit` members are accepted and only
        // one more sets the flag.
        if (members.list.size() == limit) {
            over_limit = true;
            return std::nullopt;
        }
        reader.skip_whitespace();
        const std::size_t key_start = reader.position();
        auto key = reader.member_key();
        if (!key) return std::nullopt;
        // member_key has read past the colon, so one character is taken off the end, and then any
        // space before the colon: from `"a" : 1` the key text is `"a"`.
        std::string_view key_text = input.substr(key_start, reader.position() - 1 - key_start);
        while (!key_text.empty() && std::isspace(static_cast<unsigned char>(key_text.back()))) key_text.remove_suffix(1);
        reader.skip_whitespace();
        const std::size_t value_start = reader.position();
        // The value is stepped over and not built. Only its extent is needed here, and
        // same_member_value parses it later if the texts differ.
        if (!reader.skip_value()) return std::nullopt;
        const std::string_view value_text = input.substr(value_start, reader.position() - value_start);
        members.list.push_back({std::move(*key), key_text, value_text});
        auto next = reader.next_in_object();
        if (!next) return std::nullopt;
        closed = *next;
    }
    reader.skip_whitespace();
    // Anything but whitespace after the closing brace means the text is not one object. The keys
    // are indexed last because the slots store positions in the finished list.
    if (!reader.at_end() || !members.index_keys()) return std::nullopt;
    return members;
}

// Builds the refusal for both ways a shortage is found: stock_shortfall, for a transaction's
// deductions, and apply_quantity, for an edited count. The offcut message leaves out the figures,
// but held and asked carry them for either table.
SaveRefusal shortfall(std::string_view table, std::string_view id, std::string_view name, std::uint64_t held,
                      std::uint64_t asked) {
    SaveRefusal refusal{.table = std::string(table), .id = std::string(id), .name = std::string(name),
                        .held = held, .asked = asked};
    if (table == "offcuts_table") {
        refusal.message =
            fmt::format("Offcut {} was used by another station's job; re-plan this job with the current stock.", name);
    } else {
        refusal.message = fmt::format("Plate {} was used by another station's job ({} held, this save takes {}); "
                                      "re-plan this job with the current stock.",
                                      name, held, asked);
    }
    return refusal;
}

// A counted quantity as a change or a row holds it: a whole number from 0 to kMaxStockCount.
std::optional<std::uint64_t> stock_count(const json::Value& value) {
    if (value.is_u64()) return value.as_u64() <= kMaxStockCount ? std::optional(value.as_u64()) : std::nullopt;
    // A count may come back from JSON as a double, so 12.0 counts as 12 while 12.5 and -1 give
    // none. The range is tested before the cast because converting a double that does not fit the
    // integer is undefined; NaN fails the first comparison.
    if (value.is_f64()) {
        const double d = value.as_f64();
        if (d >= 0 && d <= static_cast<double>(kMaxStockCount) && d == std::floor(d)) {
            return static_cast<std::uint64_t>(d);
        }
    }
    return std::nullopt;
}

// Where each row of a table stands, by its key: looked up once per change instead of walked.
// Removed rows leave the table when the changeset is through, so positions hold meanwhile.
struct TableIndex {
    std::unordered_map<std::string, std::size_t> rows;
    // Positions, not keys. apply_row erases the key from rows as it adds the position here, so a
    // later lookup no longer finds the row though it still stands in the table.
    std::vector<std::size_t> removed;
};

// Carries one changeset onto the document copy. The apply methods return nothing about failure:
// they record it in refusal or short_of, and the caller has to look at both after a row and stop,
// since the document may by then be partly changed. The stamps and conflicts refer to lists owned
// by the result being built, which must stay in place meanwhile.
struct Applier {
    KavDbDocument& doc;
    Stamps stamps;
    std::vector<ChangeConflict>& conflicts;
    std::optional<std::string> refusal;
    std::optional<SaveRefusal> short_of;
    // The keys are views of the literal table names that each_table passes, so they stay valid for
    // the life of the map.
    std::unordered_map<std::string_view, TableIndex> indexes;

    void conflict(std::string_view table, std::string_view id, std::string_view field, std::string_view outcome) {
        conflicts.push_back({std::string(table), std::string(id), std::string(field), std::string(outcome)});
    }

    void refuse(std::string text) {
        // The first reason is the one reported; later ones do not replace it.
        if (!refusal) refusal = std::move(text);
    }

    template <class Row, class Key>
    TableIndex& index_of(std::string_view table, const std::vector<Row>& rows, Key key) {
        // Built when the first change to a table arrives and kept from then on, so code that adds
        // or removes a row has to update the index as well.
        auto [it, fresh] = indexes.try_emplace(table);
        if (fresh) {
            it->second.rows.reserve(rows.size());
            // try_emplace keeps the first position for a key, so if a table already holds two rows
            // with one id, changes go to the earlier one.
            for (std::size_t i = 0; i < rows.size(); ++i) it->second.rows.try_emplace(std::string(key(rows[i])), i);
        }
        return it->second;
    }

    // The rows removed by the changeset leave their tables, the others keep their order.
    template <class Row>
    void drop_removed(std::string_view table, std::vector<Row>& rows) {
        // Closes the gaps in one pass: with rows a, b, c and position 1 removed, c moves to
        // position 1 and the tail is erased. The stored positions no longer fit afterwards, so
        // this must follow the last change. A table that no change touched has no index and is
        // left alone.
        auto found = indexes.find(table);
        if (found == indexes.end() || found->second.removed.empty()) return;
        std::vector<bool> gone(rows.size(), false);
        for (std::size_t i : found->second.removed) gone[i] = true;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (gone[i]) continue;
            // Skipped while nothing has been removed yet, since the row would otherwise be moved
            // onto itself.
            if (kept != i) rows[kept] = std::move(rows[i]);
            ++kept;
        }
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(kept), rows.end());
    }

    // A counted quantity moves by the change's difference, checked as whole counts in range.
    void apply_quantity(std::string_view table, std::string_view id, json::Object& object, const FieldChange& change,
                        const json::Value& held, std::uint64_t stamp) {
        const auto have = stock_count(held);
        const auto was = stock_count(change.old_value);
        const auto now = stock_count(change.new_value);
        // All three counts have to be whole and in range, otherwise the changeset is refused.
        // Letting the later stamp win instead would lose the stock movement of the other side.
        if (!have || !was || !now) {
            refuse(fmt::format(kStockNotWholeCount, table, id, change.field, kMaxStockCount));
            return;
        }
        // Each below 2^32: no sum or difference leaves 64 bits.
        const std::int64_t next =
            static_cast<std::int64_t>(*have) + static_cast<std::int64_t>(*now) - static_cast<std::int64_t>(*was);
        // With 10 at the base, 7 sent and 8 held, the result is 8 + 7 - 10 = 5, so both
        // withdrawals count. With 2 held it would be -1, and the shortfall reports 2 held and 3
        // asked. A negative result implies that the old count is above the new one, so the
        // unsigned subtraction below cannot wrap.
        if (next < 0) {
            const auto label = object.find("label");
            const std::string name = table == "plates_table" && label != object.end() && label->second.is_string()
                                         ? label->second.as_string()
                                         : std::string(id);
            if (!short_of) short_of = shortfall(table, id, name, *have, *was - *now);
            return;
        }
        if (static_cast<std::uint64_t>(next) > kMaxStockCount) {
            refuse(fmt::format(kStockBeyondCount, table, id, change.field, kMaxStockCount));
            return;
        }
        object[change.field] = json::Value(static_cast<std::uint64_t>(next));
        stamps.set(table, id, change.field, stamp);
    }

    // One field onto a row's value.
    void apply_field(std::string_view table, std::string_view id, json::Value& row, const FieldChange& change,
                     std::uint64_t stamp) {
        if (!row.is_object()) return;
        auto& object = row.as_object();
        // Stands in for a field the row lacks, so a change whose old value is null matches an
        // absent field.
        const json::Value none;
        const auto found = object.find(change.field);
        const json::Value& held = found == object.end() ? none : found->second;
        // A plate may have no count, which reads as null and leaves no difference to take. When
        // any of the three values is not a number, the field follows the ordinary rule below.
        if (is_quantity_field(table, change.field) && held.is_number() && change.old_value.is_number() &&
            change.new_value.is_number()) {
            apply_quantity(table, id, object, change, held, stamp);
            return;
        }
        // The held value is still the one the edit started from, so nothing clashes and the stamps
        // are not compared.
        if (same_value(held, change.old_value)) {
            object[change.field] = change.new_value;
            stamps.set(table, id, change.field, stamp);
        } else if (same_value(held, change.new_value)) {
            stamps.set(table, id, change.field, stamp);
        } else if (is_record_text(table, change.field) && merge_record_text(table, id, object, change, held, stamp)) {
            return;
        } else if (stamp > stamps.of(table, id, change.field)) {
            object[change.field] = change.new_value;
            stamps.set(table, id, change.field, stamp);
            conflict(table, id, change.field, kConflictTookSent);
        } else {
            conflict(table, id, change.field, kConflictKeptHeld);
        }
    }

    // A record text both sides changed, merged by its top-level members under the rule of fields;
    // false (the whole text follows that rule) where any of the three is not an object's text.
    // Every member keeps the text of the side it comes from.
    bool merge_record_text(std::string_view table, std::string_view id, json::Object& row, const FieldChange& change,
                           const json::Value& held, std::uint64_t stamp) {
        bool over[3] = {false, false, false};
        const auto before = members_as_written(change.old_value, kMaxRecordTextMembers, over[0]);
        const auto ours = members_as_written(change.new_value, kMaxRecordTextMembers, over[1]);
        // Returning true tells apply_field that the field is dealt with, so it does not go on to
        // write the oversized text by the stamp rule.
        if (over[0] || over[1]) {
            refuse(fmt::format(kRecordTextTooManyMembers, table, id, kMaxRecordTextMembers));
            return true;
        }
        // A held text past the bound was written whole; it is merged whole too.
        const auto theirs = members_as_written(held, kMaxRecordTextMembers, over[2]);
        if (!before || !theirs || !ours) return false;
        // One stamp covers the whole text, so it decides for each clashing member. It is read
        // before the set at the end, which may raise it.
        const std::uint64_t held_stamp = stamps.of(table, id, change.field);
        // Remembered so that conflicts noted for single members can be taken back if the merge is
        // abandoned.
        const std::size_t conflicts_before = conflicts.size();
        bool unreadable = false;

        // An absent member is a value of its own: only another absence equals it.
        const auto same = [&](const WrittenMember* a, const WrittenMember* b) {
            // With at least one pointer null, comparing the pointers is true only when both are.
            if (a == nullptr || b == nullptr) return a == b;
            const auto equal = same_member_value(*a, *b);
            // Noted and answered as different, so the loops can run to their end; the result is
            // thrown away below.
            if (!equal) unreadable = true;
            return equal.value_or(false);
        };
        // Held members in the held order, then the ones only this save has, in its order.
        std::vector<const WrittenMember*> merged;
        merged.reserve(theirs->list.size() + ours->list.size());
        // Picks one side for a key, using the base as the reference. If this save did not change
        // the member, the held one stays; if only this save did, the sent one is used; if both did
        // and differ, the stamps decide. A null result means that the chosen side has no such
        // member, so leaving it out of the merged text is how a removal takes effect.
        const auto take = [&](const std::string& key, std::size_t hint) {
            const WrittenMember* was = before->named(key, hint);
            const WrittenMember* kept = theirs->named(key, hint);
            const WrittenMember* sent = ours->named(key, hint);
            if (same(sent, was)) return kept;
            // From 1 at the base, held 3 and sent 2 is a clash. Held 1, or held 2 as well, is not,
            // and the sent member is used without a report.
            if (!same(kept, was) && !same(kept, sent)) {
                const std::string field = change.field + "." + key;
                if (stamp <= held_stamp) {
                    conflict(table, id, field, kConflictKeptHeld);
                    return kept;
                }
                conflict(table, id, field, kConflictTookSent);
            }
            return sent;
        };
        for (std::size_t i = 0; i < theirs->list.size(); ++i) {
            if (const WrittenMember* chosen = take(theirs->list[i].key, i)) merged.push_back(chosen);
        }
        for (std::size_t i = 0; i < ours->list.size(); ++i) {
            const std::string& key = ours->list[i].key;
            // Handled in the first loop. A key that only the base has is visited by neither loop,
            // so it stays removed.
            if (theirs->named(key, i)) continue;
            if (const WrittenMember* chosen = take(key, i)) merged.push_back(chosen);
        }

        // A member that cannot be read as a value: the whole text follows the rule of fields.
        if (unreadable) {
            // The caller now settles the field as a whole and reports that outcome, so the entries
            // for single members would describe a merge that did not happen.
            conflicts.resize(conflicts_before);
            return false;
        }
        std::string text = "{";
        for (const WrittenMember* m : merged) {
            if (text.size() > 1) text += ',';
            text += m->key_text;
            text += ':';
            text += m->value_text;
        }
        text += '}';
        // This replaces the string that the held members point into, so the merged text has to be
        // complete before the assignment.
        row[change.field] = json::Value(std::move(text));
        if (stamp > held_stamp) stamps.set(table, id, change.field, stamp);
        return true;
    }

    // The latest stamp of any field of a held row.
    std::uint64_t latest_field_stamp(std::string_view table, std::string_view id, const json::Value& row) const {
        // Zero means that no field of the row has a stamp, and a removal with any stamp then goes
        // through.
        std::uint64_t latest = 0;
        if (!row.is_object()) return latest;
        for (const auto& [field, value] : row.as_object()) latest = std::max(latest, stamps.of(table, id, field));
        return latest;
    }

    // Applies one change to one row: a removal, a put, field edits, or a put followed by edits.
    // Edits are made on the row's JSON value, and the row is read back through its codec at the
    // end, so a value that does not fit the row type is refused before it reaches the table.
    template <class Row, class Key>
    void apply_row(std::string_view table, std::vector<Row>& rows, Key key, const RowChange& change,
                   std::uint64_t stamp) {
        TableIndex& index = index_of(table, rows, key);
        const auto position = index.rows.find(change.id);
        auto it = position == index.rows.end() ? rows.end() : rows.begin() + static_cast<std::ptrdiff_t>(position->second);
        // A removed job leaves a mark without its row, so a later edit cannot bring the job back.
        // In the other tables the mark keeps the row and an edit made afterwards can revive it.
        const bool keep_removed_row = table != "jobs_table";
        if (change.removed) {
            // The row is already gone, so there is nothing to do and no new mark is made.
            if (it == rows.end()) return;
            json::Value held = value_of(*it);
            // A field edited after the removal keeps the row. With equal stamps the removal goes
            // through.
            if (latest_field_stamp(table, change.id, held) > stamp) {
                conflict(table, change.id, "", kConflictKeptHeld);
                return;
            }
            if constexpr (std::is_same_v<Row, OffcutRow>) {
                // Pieces another station added since stay in stock.
                const json::Value old_quantity = change.old_row ? field_of(*change.old_row, "quantity") : json::Value();
                // Removing an offcut means using up the pieces this station knew of. With 5 known
                // and 8 held, 3 remain and the row stays. Without an old quantity, or with no more
                // held than known, the whole row goes.
                if (old_quantity.is_u64() && it->quantity > old_quantity.as_u64()) {
                    it->quantity -= static_cast<std::uint32_t>(old_quantity.as_u64());
                    return;
                }
            }
            // The mark set below takes over from the field stamps, which would otherwise use up
            // room in the bounded list. It also means that a revived row starts with no stamps.
            if (held.is_object()) {
                for (const auto& [field, value] : held.as_object()) stamps.clear(table, change.id, field);
            }
            // The empty field files the mark under the row itself. The held value is moved into
            // it, so its fields have to be walked before this line.
            stamps.set(table, change.id, "", stamp, keep_removed_row ? std::optional<json::Value>(std::move(held)) : std::nullopt);
            // The position is copied out first, because erasing the entry invalidates the
            // iterator. The row itself stays in the vector until drop_removed.
            index.removed.push_back(position->second);
            index.rows.erase(position);
            return;
        }
        std::vector<FieldChange> fields = change.fields;
        // The held row as a value, made once for every field that meets it.
        json::Value value;
        if (change.put && it != rows.end()) {
            // Both stations made a row of that id: the put's fields meet the held row's.
            value = value_of(*it);
            if (change.put->is_object()) {
                for (const auto& [field, put] : change.put->as_object()) {
                    const json::Value* held = value.find(field);
                    // Differing fields become edits with a null old value. A field the held row
                    // lacks is then simply filled in, and one it has goes to the later stamp. A
                    // stock count is not added up, because its old value is not a number. Held
                    // fields that the put does not mention stay as they are.
                    if (!same_value(held ? *held : json::Value(), put)) fields.push_back({field, json::Value(), put});
                }
            }
        } else if (change.put) {
            const EditStamp* mark = stamps.find(table, change.id, "");
            // A removal at the same time or later outranks the put, so sending an old row again
            // does not bring it back.
            if (mark && mark->stamp >= stamp) {
                conflict(table, change.id, "", kConflictRemovedHeld);
                return;
            }
            auto row = json::Codec<Row>::from_value(*change.put);
            if (!row) {
                refuse(fmt::format("A changed row of {} ({}) cannot be read: {}", table, change.id, row.error()));
                return;
            }
            // The row exists again, so the removal mark must no longer count against later
            // changes.
            stamps.clear(table, change.id, "");
            rows.push_back(std::move(*row));
            index.rows.insert_or_assign(change.id, rows.size() - 1);
            // push_back may have moved the vector's storage, so the iterator found earlier cannot
            // be used.
            it = rows.end() - 1;
        }
        if (fields.empty()) return;
        bool revived = false;
        if (it == rows.end()) {
            const EditStamp* mark = stamps.find(table, change.id, "");
            // Reviving needs a removal older than this edit and a mark that still has its row.
            // Jobs have no such row, and bound_stamps may have taken it from older marks; those
            // edits are reported as lost to the removal.
            if (!mark || mark->stamp >= stamp || !mark->row) {
                conflict(table, change.id, "", kConflictRemovedHeld);
                return;
            }
            // An edit made after the removal keeps the record.
            value = *mark->row;
            revived = true;
        } else if (value.is_null()) {
            value = value_of(*it);
        }
        for (const FieldChange& field : fields) {
            // The index and the stamps are filed under the id, so an edit may not change it.
            if (field.field == "id") continue;
            apply_field(table, change.id, value, field, stamp);
        }
        // The edits were made on a value outside the table, so returning here leaves the row
        // unwritten.
        if (refusal) return;
        auto row = json::Codec<Row>::from_value(value);
        if (!row) {
            refuse(fmt::format("A changed row of {} ({}) cannot be read: {}", table, change.id, row.error()));
            return;
        }
        if (revived) {
            stamps.clear(table, change.id, "");
            rows.push_back(std::move(*row));
            index.rows.insert_or_assign(change.id, rows.size() - 1);
            // Reported because this edit overruled a removal made elsewhere.
            conflict(table, change.id, "", kConflictTookSent);
        } else {
            *it = std::move(*row);
        }
    }

    void apply_meta(const std::vector<FieldChange>& changes, std::uint64_t stamp) {
        if (changes.empty()) return;
        json::Value meta = value_of(doc.meta);
        for (const FieldChange& change : changes) {
            // The other meta fields, such as the revision and the write time, describe the
            // document itself. They are set by the commit and not taken from a station.
            if (change.field != "active_material_id" && change.field != "auth_enabled") continue;
            // There is a single meta record, so its stamps are filed under an empty id.
            apply_field(kMetaTable, "", meta, change, stamp);
        }
        if (auto read = KavDbMeta::from_value(meta)) doc.meta = std::move(*read);
    }
};

// The view points into the row, so it must not be kept past a move or removal of that row; the
// indexes copy it into a string.
const auto kById = [](const auto& row) -> std::string_view { return row.id; };
const auto kByTx = [](const StockLedgerEntry& row) -> std::string_view { return row.tx_id; };

// Calls fn(name, rows, key) for every table a changeset names.
template <class Doc, class Fn>
void each_table(Doc& doc, Fn&& fn) {
    // The two log tables are left out. Their rows are only added, without edits or removals, so
    // apply_log_row and the separate calls in changes_between deal with them.
    fn(std::string_view("materials_table"), doc.materials_table, kById);
    fn(std::string_view("plates_table"), doc.plates_table, kById);
    fn(std::string_view("offcuts_table"), doc.offcuts_table, kById);
    fn(std::string_view("jobs_table"), doc.jobs_table, kById);
    fn(std::string_view("draft_areas_table"), doc.draft_areas_table, kById);
    fn(std::string_view("customers_table"), doc.customers_table, kById);
    fn(std::string_view("roles_table"), doc.roles_table, kById);
    fn(std::string_view("users_table"), doc.users_table, kById);
}

// Whether a record of a table has a field: the one check of a change's members.
using FieldTest = bool (*)(std::string_view);

template <class Row>
bool row_has_field(std::string_view field) {
    // A name that is not in the row's field table gives an index at or past the field count.
    return json::visit_field<Row>(field) < json::field_count<Row>();
}

// None for a table no change names (such a change is passed over).
FieldTest field_test_of(const KavDbDocument& doc, std::string_view table) {
    if (table == "audit_log_table") return &row_has_field<AuditLogEntry>;
    if (table == "stock_ledger_table") return &row_has_field<StockLedgerEntry>;
    // The document is walked for the row types of its tables, not for its rows: the name picks the
    // table, and the row type found there picks the test.
    FieldTest test = nullptr;
    each_table(doc, [&](std::string_view name, const auto& rows, auto) {
        using Row = typename std::remove_cvref_t<decltype(rows)>::value_type;
        if (name == table) test = &row_has_field<Row>;
    });
    return test;
}

// The member of a put that names its row: the ledger's transaction id, every other table's id.
std::string_view key_member(std::string_view table) { return table == "stock_ledger_table" ? "tx_id" : "id"; }

// A value a change writes into a field, as far as it can be judged without the held row.
std::optional<std::string> judged_value(std::string_view table, std::string_view id, std::string_view field,
                                        const json::Value& value) {
    if (table == "users_table" && field == "pin_hash" && value.is_string() && !is_station_pin_hash(value.as_string())) {
        // The message names the user and leaves out the rejected value.
        return fmt::format(kPinHashNotStationForm, id);
    }
    return std::nullopt;
}

// Checks one change for what can be known without looking at the held row. The caller passes a
// usable field test, having skipped the tables that have none.
std::optional<std::string> judged_change(FieldTest has_field, const RowChange& change) {
    const std::string_view table = change.table;
    const std::string_view id = change.id;
    if (change.put && change.put->is_object()) {
        const json::Object& put = change.put->as_object();
        // The count is tested before the walk, so an oversized put is turned away without looking
        // at its members.
        if (put.size() > kMaxChangeMembers) {
            return fmt::format(kChangeTooManyMembers, table, id, put.size(), kMaxChangeMembers);
        }
        for (const auto& [field, value] : put) {
            if (!has_field(field)) return fmt::format(kChangeFieldNotOfTable, table, id, field, table);
            if (auto refused = judged_value(table, id, field, value)) return refused;
        }
        // A row filed in the index and the stamps under one id must not carry another. A put whose
        // key is missing or is not text passes this point and meets the row's own reader later.
        const auto named = put.find(key_member(table));
        if (named != put.end() && named->second.is_string() && named->second.as_string() != id) {
            return fmt::format(kChangePutsAnotherId, table, id, named->second.as_string());
        }
    }
    if (change.fields.size() > kMaxChangeMembers) {
        return fmt::format(kChangeTooManyMembers, table, id, change.fields.size(), kMaxChangeMembers);
    }
    std::unordered_set<std::string_view> named;
    for (const FieldChange& field : change.fields) {
        if (!has_field(field.field)) return fmt::format(kChangeFieldNotOfTable, table, id, field.field, table);
        // A second edit of a field would be measured against the result of the first and not
        // against what the station had loaded.
        if (!named.insert(field.field).second) return fmt::format(kChangeFieldTwice, table, id, field.field);
        if (auto refused = judged_value(table, id, field.field, field.new_value)) return refused;
    }
    return std::nullopt;
}

// The refusal of a changeset that cannot be applied as sent, judged before any of it is: each
// record changed once, with members of its own table only.
std::optional<std::string> judged_changes(const KavDbDocument& held, const Changeset& changes) {
    std::unordered_set<std::string> changed;
    changed.reserve(changes.rows.size());
    for (const RowChange& change : changes.rows) {
        const FieldTest has_field = field_test_of(held, change.table);
        // Changes to unknown tables are skipped here and match no table in apply_changeset, so
        // they have no effect.
        if (!has_field) continue;
        if (!changed.insert(stamp_key(change.table, change.id, "")).second) {
            return fmt::format(kRecordChangedTwice, change.id, change.table);
        }
        if (auto refused = judged_change(has_field, change)) return refused;
    }
    return std::nullopt;
}

// Audit rows are gathered and go into the log at once (see insert_audit_entries).
void apply_log_row(KavDbDocument& doc, const RowChange& change, std::vector<AuditLogEntry>& audit_rows,
                   std::optional<std::string>& refusal) {
    // The logs accept new rows only, so a removal or field edits aimed at a log row do nothing.
    if (!change.put) return;
    if (change.table == "audit_log_table") {
        auto row = AuditLogEntry::from_value(*change.put);
        if (row) {
            audit_rows.push_back(std::move(*row));
        } else if (!refusal) {
            refusal = fmt::format("A changed row of audit_log_table ({}) cannot be read: {}", change.id, row.error());
        }
    } else {
        auto row = StockLedgerEntry::from_value(*change.put);
        if (row) {
            // Ledger rows go in one at a time as they are met, unlike audit rows.
            insert_ledger_entry(doc.stock_ledger_table, std::move(*row));
        } else if (!refusal) {
            refusal = fmt::format("A changed row of stock_ledger_table ({}) cannot be read: {}", change.id, row.error());
        }
    }
}

// Appends to `out` what turns the base rows into the sent ones: whole rows that are new, single
// fields that changed, and removals. The maps hold views and pointers into both tables, which must
// not change meanwhile.
template <class Row, class Key>
void diff_rows(std::string_view table, const std::vector<Row>& base, const std::vector<Row>& sent, Key key,
               std::uint64_t stamp, std::vector<RowChange>& out) {
    std::unordered_map<std::string_view, const Row*> before;
    for (const Row& row : base) before.emplace(key(row), &row);
    std::unordered_map<std::string_view, bool> seen;
    for (const Row& row : sent) {
        auto it = before.find(key(row));
        seen[key(row)] = true;
        if (it == before.end()) {
            out.push_back({std::string(table), std::string(key(row)), value_of(row), {}, false, std::nullopt, stamp});
            continue;
        }
        // Comparing the typed rows first spares unchanged ones the trip through JSON. A log row
        // that the base already has is passed over, since logs are not edited.
        if (is_log_table(table) || *it->second == row) continue;
        const json::Value old_row = value_of(*it->second);
        const json::Value new_row = value_of(row);
        RowChange change{std::string(table), std::string(key(row)), std::nullopt, {}, false, std::nullopt, stamp};
        for (const auto& [field, value] : new_row.as_object()) {
            const json::Value old_value = field_of(old_row, field);
            if (!same_value(old_value, value)) change.fields.push_back({field, old_value, value});
        }
        // A field the new row no longer writes would not be met in the loop above, so it is
        // recorded as changing to null.
        for (const auto& [field, value] : old_row.as_object()) {
            if (!new_row.find(field)) change.fields.push_back({field, value, json::Value()});
        }
        // Rows can differ as structs and still write the same values, in which case there is no
        // change to send.
        if (!change.fields.empty()) out.push_back(std::move(change));
    }
    // A log row missing from the sent document is not treated as a removal, so a station cannot
    // shorten a log by sending fewer rows.
    if (is_log_table(table)) return;
    for (const Row& row : base) {
        if (!seen.contains(key(row))) {
            // A removal carries the row as the station knew it, because apply_row needs its
            // quantity to tell how many pieces of an offcut were used.
            out.push_back({std::string(table), std::string(key(row)), std::nullopt, {}, true, value_of(row), stamp});
        }
    }
}

}  // namespace

// Names the two counts that stations draw down independently. They are merged by difference, since
// taking either side's number would lose the other's withdrawal.
bool is_quantity_field(std::string_view table, std::string_view field) {
    return (table == "plates_table" && field == "max_quantity") || (table == "offcuts_table" && field == "quantity");
}

bool is_log_table(std::string_view table) { return table == "audit_log_table" || table == "stock_ledger_table"; }

std::uint64_t highest_edit_stamp(const KavDbDocument& document) {
    // Starting from the write time gives a floor for a document that has no stamps yet.
    std::uint64_t highest = document.meta.updated_at_ms;
    for (const EditStamp& e : document.edit_stamps) highest = std::max(highest, e.stamp);
    return highest;
}

bool is_base_of(const ChangeBase& base, const KavDbDocument& document) {
    // A document written before writes had ids is named by its revision within its workspace.
    if (base.db_id != document.meta.db_id || base.revision != document.meta.revision) return false;
    // Two writes may reach the same revision number, and the write id tells them apart. When
    // either side has none, the workspace and the revision are enough.
    return !base.write_id || base.write_id->empty() || document.meta.write_id.empty() ||
           *base.write_id == document.meta.write_id;
}

// Adds up what a transaction takes for each piece of stock and compares it with what is held,
// before anything is changed. It returns the first shortage met; the maps have no fixed order, so
// with several shortages that may be any of them.
std::optional<SaveRefusal> stock_shortfall(const KavDbDocument& held, const StockTransactionDelta& delta) {
    std::unordered_map<std::string_view, std::uint64_t> plates;
    for (const PlateDeduction& d : delta.deduct_plates) plates[d.plate_id] += d.count;
    for (const PlateDeduction& d : delta.restore_plates) {
        auto it = plates.find(d.plate_id);
        // Stock given back offsets what is taken: 5 taken and 2 returned asks for 3. The
        // subtraction stops at zero because the total is unsigned and would wrap, so returning 9
        // asks for nothing.
        if (it != plates.end()) it->second -= std::min<std::uint64_t>(it->second, d.count);
    }
    std::unordered_map<std::string_view, const PlateRow*> held_plates;
    for (const PlateRow& p : held.plates_table) held_plates.try_emplace(p.id, &p);
    for (const auto& [id, asked] : plates) {
        if (asked == 0) continue;
        auto found = held_plates.find(id);
        const PlateRow* row = found == held_plates.end() ? nullptr : found->second;
        // A held plate without a count is not limited. A plate that is not held at all counts as
        // zero, so taking any of it is a shortfall.
        if (row && !row->max_quantity) continue;
        const std::uint64_t have = row ? *row->max_quantity : 0;
        if (have < asked) {
            return shortfall("plates_table", id, !row || row->label.empty() ? std::string(id) : row->label, have,
                             asked);
        }
    }
    std::unordered_map<std::string_view, std::uint64_t> offcuts;
    for (const OffcutDeduction& d : delta.deduct_offcuts) offcuts[d.offcut_id] += d.count;
    // Offcuts follow the same steps, except that they have a plain quantity, so there is no
    // unlimited case, and one that is gone counts as zero.
    for (const OffcutRow& r : delta.restore_offcuts) {
        auto it = offcuts.find(r.id);
        if (it != offcuts.end()) it->second -= std::min<std::uint64_t>(it->second, r.quantity);
    }
    std::unordered_map<std::string_view, std::uint64_t> held_offcuts;
    for (const OffcutRow& o : held.offcuts_table) held_offcuts.try_emplace(o.id, o.quantity);
    for (const auto& [id, asked] : offcuts) {
        if (asked == 0) continue;
        auto found = held_offcuts.find(id);
        const std::uint64_t have = found == held_offcuts.end() ? 0 : found->second;
        if (have < asked) return shortfall("offcuts_table", id, id, have, asked);
    }
    return std::nullopt;
}

// Expresses a whole sent document as edits against its base, each carrying the same stamp. Old
// values come from the base, and they let apply_changeset see whether the held document has moved
// on.
Changeset changes_between(const KavDbDocument& base, const KavDbDocument& sent, std::uint64_t stamp) {
    Changeset changes;
    changes.base = {base.meta.db_id, base.meta.revision,
                    base.meta.write_id.empty() ? std::nullopt : std::optional<std::string>(base.meta.write_id)};
    changes.stamp = stamp;
    each_table(sent, [&](std::string_view table, const auto& rows, auto key) {
        using Rows = std::remove_cvref_t<decltype(rows)>;
        const Rows* before = nullptr;
        each_table(base, [&](std::string_view other, const auto& base_rows, auto) {
            // The tables have different row types, so the pointer may only be assigned where the
            // types agree. The name is compared too, so that tables sharing a row type are not
            // mixed up. Both walks go through the same list, so a match is found.
            if constexpr (std::is_same_v<Rows, std::remove_cvref_t<decltype(base_rows)>>) {
                if (other == table) before = &base_rows;
            }
        });
        diff_rows(table, *before, rows, key, stamp, changes.rows);
    });
    diff_rows("audit_log_table", base.audit_log_table, sent.audit_log_table, kById, stamp, changes.rows);
    diff_rows("stock_ledger_table", base.stock_ledger_table, sent.stock_ledger_table, kByTx, stamp, changes.rows);
    const json::Value old_meta = value_of(base.meta);
    const json::Value new_meta = value_of(sent.meta);
    // The same two fields that apply_meta accepts.
    for (std::string_view field : {std::string_view("active_material_id"), std::string_view("auth_enabled")}) {
        const json::Value before = field_of(old_meta, field);
        const json::Value after = field_of(new_meta, field);
        if (!same_value(before, after)) changes.meta.push_back({std::string(field), before, after});
    }
    return changes;
}

namespace {

// A save's id is kept beside the transaction ids, under the same per-station bound.
void remember_save(KavDbDocument& doc, std::string_view save_id, std::string_view station, std::uint64_t now_ms) {
    // A save without an id leaves nothing to remember.
    if (save_id.empty()) return;
    KavDbDocument before;
    // The list is taken from the document being written and not from the held one, so the
    // transaction id added just before counts as already present.
    before.committed_transactions = doc.committed_transactions;
    remember_transaction(doc, before, committed_transaction(save_id, station, now_ms, nullptr));
}

}  // namespace

// Has three outcomes. An error string means that the changes cannot be accepted as sent. A refusal
// inside the result means that stock ran short, and it comes with the held document. Otherwise the
// result carries the merged document and the conflicts met on the way.
Result<ChangeApplied> apply_changeset(const ChangesetCommit& commit) {
    const KavDbDocument& held = commit.held;
    const Changeset& changes = commit.changes;
    const std::string_view tx_id = commit.delta ? trim(commit.delta->ledger_entry.tx_id) : std::string_view();
    const std::string_view save_id = trim(changes.save_id);
    if (!is_station_tx_id(save_id)) return std::unexpected(std::string(kNotStationSaveId));
    if (auto refusal = station_refusal(held, commit.station, commit.machine_label)) {
        return std::unexpected(std::move(*refusal));
    }
    // A station that got no answer may send the same save again. Returning the held document
    // without applying anything keeps stock from being deducted twice.
    if (was_committed(held, tx_id) || was_committed(held, save_id)) return ChangeApplied{held, false, {}, std::nullopt};
    const auto refused = [&](SaveRefusal refusal) { return ChangeApplied{held, false, {}, std::move(refusal)}; };
    if (commit.delta) {
        if (auto short_of = stock_shortfall(held, *commit.delta)) return refused(std::move(*short_of));
    }

    // Done before the document is copied, so a malformed changeset costs no copy.
    if (auto judged = judged_changes(held, changes)) return std::unexpected(std::move(*judged));

    // Everything below works on this copy. The second member says whether the held document has
    // moved on from the base of the changes.
    ChangeApplied applied{held, !is_base_of(changes.base, held), {}, std::nullopt};
    KavDbDocument& doc = applied.document;
    // No stamp lies ahead of the holder's clock and of everything it holds.
    const std::uint64_t cap = std::max(commit.now_ms, sat_add64(highest_edit_stamp(held), 1));
    const auto stamp_of = [&](std::uint64_t sent) { return sent == 0 || sent > cap ? cap : sent; };

    Applier applier{doc, Stamps(doc.edit_stamps), applied.conflicts, std::nullopt, std::nullopt, {}};
    std::vector<AuditLogEntry> audit_rows;
    for (const RowChange& change : changes.rows) {
        // The change's own stamp is preferred, and the one for the whole changeset serves changes
        // without it.
        const std::uint64_t stamp = stamp_of(change.stamp != 0 ? change.stamp : changes.stamp);
        if (is_log_table(change.table)) {
            apply_log_row(doc, change, audit_rows, applier.refusal);
            // A refusal noted by apply_log_row is picked up after the next table row, or at the
            // latest by the check after the loop.
            continue;
        }
        each_table(doc, [&](std::string_view table, auto& rows, auto key) {
            if (table == change.table) applier.apply_row(table, rows, key, change, stamp);
        });
        if (applier.refusal) return std::unexpected(std::move(*applier.refusal));
        // Answers with the held document and no conflicts, since the rows changed so far are
        // dropped with the copy.
        if (applier.short_of) return refused(std::move(*applier.short_of));
    }
    applier.apply_meta(changes.meta, stamp_of(changes.stamp));
    if (applier.refusal) return std::unexpected(std::move(*applier.refusal));
    if (!audit_rows.empty()) insert_audit_entries(doc.audit_log_table, std::move(audit_rows));
    // The stored positions are not needed after the last change, so the removed rows can leave
    // their tables now.
    each_table(doc, [&](std::string_view table, auto& rows, auto) { applier.drop_removed(table, rows); });
    // A holder that holds a twin already (written before puts were checked) still takes saves.
    if (auto repeated = repeated_record_id(doc); repeated && !repeated_record_id(held)) {
        return std::unexpected(std::move(*repeated));
    }
    // This erases and reorders entries, so the applier's stamp index is out of date from here on.
    bound_stamps(doc.edit_stamps);
    // Put and revived rows were appended at the end, so the tables that have a fixed order are
    // sorted again.
    model::sort_by(doc.jobs_table, by_created_at_desc{});
    model::sort_by(doc.offcuts_table, by_offcut_area_desc{});

    const std::string label = commit_label(commit.machine_label);
    const std::uint64_t revision = sat_add64(held.meta.revision, 1);
    if (commit.delta) record_delta_rows(doc, *commit.delta, revision, label);
    // The write time is not set below the newest stamp kept in the document, even when the clock
    // is behind.
    stamp_meta(doc.meta, revision, std::max(commit.now_ms, highest_edit_stamp(doc)), label);
    const std::string station = station_name(commit.station, commit.machine_label);
    // The transaction comes first, because remember_save builds on the list as this call leaves
    // it.
    remember_transaction(doc, held, committed_transaction(tx_id, station, commit.now_ms, commit.delta));
    remember_save(doc, save_id, station, commit.now_ms);
    keep_station_keys(doc, held, commit.station);
    return applied;
}

// Decides how a save reaches the held document: ignored as a repeat, merged from its changes,
// written whole, or merged after its changes are worked out from its base. A stale document
// without a matching base is turned away, because its edits cannot be told from what it merely
// failed to load.
Result<ChangeApplied> commit_save(const SaveCommit& save) {
    const KavDbDocument& held = save.held;
    // A transaction already committed changes nothing, however stale the save that brings it.
    const std::string_view tx_id = save.delta ? trim(save.delta->ledger_entry.tx_id) : std::string_view();
    const std::string_view save_id = save.changes ? trim(save.changes->save_id) : std::string_view();
    if (auto refusal = station_refusal(held, save.station, save.machine_label)) {
        return std::unexpected(std::move(*refusal));
    }
    if (was_committed(held, tx_id) || was_committed(held, save_id)) return ChangeApplied{held, false, {}, std::nullopt};
    const auto written_as_sent = [&]() -> Result<ChangeApplied> {
        // The held revision is given as the base, since the callers have already settled that the
        // document may be written. They have also tested that a document was sent, which is
        // required here.
        KavDbDocument next = apply_transaction_delta({.held = held, .base_revision = held.meta.revision,
                                                      .sent = *save.sent, .delta = save.delta,
                                                      .machine_label = save.machine_label, .now_ms = save.now_ms,
                                                      .station = save.station});
        return ChangeApplied{std::move(next), false, {}, std::nullopt};
    };
    if (save.changes != nullptr) {
        const std::string_view db_id = save.changes->base.db_id;
        // The ids are compared only when both sides have one, so a document without a workspace id
        // is not turned away here.
        if (!db_id.empty() && !held.meta.db_id.empty() && db_id != held.meta.db_id) {
            return std::unexpected(fmt::format(fmt::runtime(kOtherWorkspace), db_id, held.meta.db_id));
        }
        auto applied = apply_changeset({.held = held, .changes = *save.changes, .delta = save.delta,
                                        .machine_label = save.machine_label, .now_ms = save.now_ms,
                                        .station = save.station});
        // The merged result stands when stock ran short, when no whole document came along, or
        // when the held document has moved on from the base.
        if (!applied || applied->refused || save.sent == nullptr || !is_base_of(save.changes->base, held)) {
            return applied;
        }
        // Onto its own base the document is written as sent; the edits' stamps are kept all the same.
        auto next = written_as_sent();
        // The sent document knows nothing of what was recorded while its changes were applied, so
        // the stamps, the committed ids and the station keys are carried over from that result.
        next->document.edit_stamps = std::move(applied->document.edit_stamps);
        next->document.committed_transactions = std::move(applied->document.committed_transactions);
        next->document.station_keys = std::move(applied->document.station_keys);
        return next;
    }
    if (save.sent == nullptr) return std::unexpected(std::string("A save carries a document or its changes."));
    // Nothing newer than the sender's base is held, so writing the document whole overwrites no
    // one's edits.
    if (save.base_revision >= held.meta.revision) return written_as_sent();
    // The edits can only be worked out from the document the station started with, and it has to
    // belong to the same workspace.
    if (save.base == nullptr || save.base->meta.db_id != held.meta.db_id) {
        return std::unexpected(fmt::format(fmt::runtime(kChangedSinceLoaded), held.meta.revision, save.base_revision));
    }
    // Its edits were made after its base: stamped just after it, they give way to every later edit.
    const Changeset changes = changes_between(*save.base, *save.sent, sat_add64(highest_edit_stamp(*save.base), 1));
    return apply_changeset({.held = held, .changes = changes, .delta = save.delta,
                            .machine_label = save.machine_label, .now_ms = save.now_ms, .station = save.station});
}

}  // namespace korva::kavdb
