// A changeset the holder cannot take as sent is refused whole, with a text naming what failed, and
// the next honest save onto the same held document lands.

#include <gtest/gtest.h>

#include <functional>

#include <fmt/format.h>

#include "json/text_reader.hpp"
#include "kavdb/changeset.hpp"
#include "kavdb/commit.hpp"

using namespace korva;
using namespace korva::kavdb;

namespace {

// Argon2id at the station's cost, as libsodium encodes it: salt and hash in unpadded base64.
const std::string kStationArgon = "$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHRzYWx0c2FsdA$"
                                  "aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g";

// The document each case starts from, at revision 3 with one row in each table it fills. The cases
// lean on its values: the plate count of 10, the customer named Acme, the user's older-form PIN
// hash of 64 'a' characters, and a job record with a note that no sent old text mentions.
KavDbDocument held_document() {
    KavDbDocument doc;
    doc.meta = {.schema_version = 2, .db_id = "db", .revision = 3, .updated_at_ms = 50, .updated_by = "host"};
    doc.materials_table = {{.id = "m", .name = "Birch", .kerf = 3, .min_usable_offcut = 60}};
    doc.plates_table = {{.id = "p", .material_id = "m", .label = "Full", .width = 2440, .height = 1220,
                         .max_quantity = 10, .enabled = true}};
    doc.jobs_table = {{.id = "j", .name = "Job", .created_at = "t0", .record_json = R"({"name":"Job","note":"held"})"}};
    doc.customers_table = {{.id = "cust-a", .name = "Acme", .created_at = "t0", .updated_at = "t0"}};
    doc.users_table = {{.id = "u-worker", .name = "Ann", .role_id = "r", .pin_hash = std::string(64, 'a'),
                        .created_at = "t0", .updated_at = "t0"}};
    return doc;
}

// Parses a literal of the test into a JSON value. The result is dereferenced unchecked, so the
// text has to be valid JSON.
json::Value value_of(std::string_view text) { return *json::parse_text(text, 128); }

// Sends a whole row. The id is passed apart from the row, so a case can make the two disagree.
RowChange put(std::string table, std::string id, std::string_view row) {
    return {.table = std::move(table), .id = std::move(id), .put = value_of(row)};
}

RowChange fields(std::string table, std::string id, std::vector<FieldChange> changed) {
    return {.table = std::move(table), .id = std::move(id), .fields = std::move(changed)};
}

// Both values are JSON text, so a string value needs its own quotes inside the literal, while 10
// or null stands bare.
FieldChange field(std::string name, std::string_view old_value, std::string_view new_value) {
    return {std::move(name), value_of(old_value), value_of(new_value)};
}

// Wraps rows in a changeset whose base names the same database and revision 3 as held_document.
// Keep the two in step, so that the rows and not the base decide the outcome. The stamp of 100
// lies before the clock of 1000 the tests apply it at.
Changeset changes_of(std::vector<RowChange> rows) {
    Changeset changes;
    changes.base = {"db", 3, std::nullopt};
    changes.stamp = 100;
    changes.save_id = "save-refused";
    changes.rows = std::move(rows);
    return changes;
}

// A text of `count` members, each `"kNNNNNN":1`.
std::string record_text_of(std::size_t count) {
    std::string text = "{";
    // The comma goes before each member but the first. A count of 2 gives
    // {"k000000":1,"k000001":1}, and 0 gives an empty object.
    for (std::size_t i = 0; i < count; ++i) text += fmt::format("{}\"k{:06}\":1", i == 0 ? "" : ",", i);
    return text + "}";
}

// Wraps the text as a JSON string without parsing it. record_json is a field that holds text, so
// an object meant for it has to travel as a string.
json::Value text_value(std::string text) { return json::Value(std::move(text)); }

struct RefusedCase {
    const char* name;
    std::function<Changeset()> changes;
    std::string refused;
};

// The refusal comes back as an error whose text is compared whole. Where a changeset breaks two
// rules at once, the expected text also fixes which check speaks first.
TEST(ChangesetJudged, RefusedWholeWithTheirText) {
    // The row has id and name besides kMaxChangeMembers made-up members, hence the bound plus 2 in
    // the expected text. The made-up names are unknown to the table too, so that text also shows
    // the count being judged before the names.
    const std::string many_members = [] {
        std::string row = R"({"id":"cust-b","name":"B")";
        for (std::size_t i = 0; i < kMaxChangeMembers; ++i) row += fmt::format(",\"made-up-{}\":1", i);
        return row + "}";
    }();
    // The old value equals the held hash, which leaves the new hash as the reason for a refusal.
    // The inner lambda copies the hash because it runs later, in the loop, after this call has
    // returned.
    const auto pin_change = [](std::string hash) {
        return [hash] {
            return changes_of({fields("users_table", "u-worker",
                                      {{"pin_hash", json::Value(std::string(64, 'a')), json::Value(hash)}})});
        };
    };
    // The copied string_views stay valid until the loop runs the builder, because the callers pass
    // string literals. A temporary string here would dangle.
    const auto plate_count = [](std::string_view old_count, std::string_view new_count) {
        return [=] { return changes_of({fields("plates_table", "p", {field("max_quantity", old_count, new_count)})}); };
    };
    // These expected texts come from shared format constants, so rewording a constant needs no
    // edit here; the texts spelled out in the table do.
    const std::string not_whole = fmt::format(kStockNotWholeCount, "plates_table", "p", "max_quantity", kMaxStockCount);
    const std::string not_station_pin = fmt::format(kPinHashNotStationForm, "u-worker");
    const RefusedCase cases[] = {
        {"a put whose row names another id",
         [] { return changes_of({put("customers_table", "cust-new", R"({"id":"cust-a","name":"Planted"})")}); },
         R"(The change of customers_table (cust-new) puts a record whose id is "cust-a"; nothing was saved.)"},
        {"a ledger row under another transaction's id",
         [] {
             // The ledger's key is tx_id, so the id of the change is compared with that member.
             // The refusal still calls it the id.
             return changes_of({put("stock_ledger_table", "tx-1",
                                    R"({"tx_id":"tx-2","revision":1,"timestamp_ms":1,"machine_label":"A",)"
                                    R"("event_kind":"job","consumed_plates":0,"consumed_offcuts":0,"added_offcuts":0})")});
         },
         R"(The change of stock_ledger_table (tx-1) puts a record whose id is "tx-2"; nothing was saved.)"},
        {"one record changed twice",
         [] {
             return changes_of({fields("customers_table", "cust-a", {field("name", R"("Acme")", R"("One")")}),
                                fields("customers_table", "cust-a", {field("name", R"("Acme")", R"("Two")")})});
         },
         R"(The changes name the record "cust-a" of customers_table twice; nothing was saved.)"},
        {"a put with a member its table does not have",
         [] { return changes_of({put("customers_table", "cust-b", R"({"id":"cust-b","name":"B","made_up":1})")}); },
         "The change of customers_table (cust-b) names the field `made_up`, which a record of customers_table does "
         "not have; nothing was saved."},
        {"a field its table does not have",
         [] { return changes_of({fields("jobs_table", "j", {field("made_up", "null", "1")})}); },
         "The change of jobs_table (j) names the field `made_up`, which a record of jobs_table does not have; "
         "nothing was saved."},
        {"one field changed twice in a change",
         [] {
             return changes_of({fields("customers_table", "cust-a",
                                       {field("note", "null", R"("a")"), field("note", "null", R"("b")")})});
         },
         "The change of customers_table (cust-a) names the field `note` twice; nothing was saved."},
        {"a put of more members than any record has",
         [&] { return changes_of({put("customers_table", "cust-b", many_members)}); },
         fmt::format("The change of customers_table (cust-b) carries {} fields, more than {}; nothing was saved.",
                     kMaxChangeMembers + 2, kMaxChangeMembers)},
        {"more field changes than any record has",
         [] {
             // The copies repeat one field, which breaks the rule on duplicates as well. The
             // expected text names the count, so the count has to be checked first.
             std::vector<FieldChange> many(kMaxChangeMembers + 1, field("name", R"("Acme")", R"("B")"));
             return changes_of({fields("customers_table", "cust-a", std::move(many))});
         },
         fmt::format("The change of customers_table (cust-a) carries {} fields, more than {}; nothing was saved.",
                     kMaxChangeMembers + 1, kMaxChangeMembers)},
        {"a stock count that is not whole", plate_count("10", "2.5"), not_whole},
        {"a negative stock count", plate_count("10", "-1"), not_whole},
        {"a stock count past its range", plate_count("0", "4294967295"),
         fmt::format("The stock of plates_table (p) in `max_quantity` would pass {}; nothing was saved.",
                     kMaxStockCount)},
        {"an Argon2id hash of a planted time cost",
         pin_change("$argon2id$v=19$m=65536,t=4294967295,p=1$c2FsdHNhbHRzYWx0c2FsdA$"
                    "aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g"),
         not_station_pin},
        {"an Argon2id hash of a planted memory cost",
         pin_change("$argon2id$v=19$m=1048576,t=2,p=1$c2FsdHNhbHRzYWx0c2FsdA$"
                    "aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g"),
         not_station_pin},
        {"an Argon2id hash cut short", pin_change(kStationArgon.substr(0, kStationArgon.size() - 1)), not_station_pin},
        {"another algorithm", pin_change("$argon2i$v=19$m=65536,t=2,p=1$c2FsdHNhbHRzYWx0c2FsdA$"
                                         "aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g"),
         not_station_pin},
        {"the older form in capitals", pin_change(std::string(64, 'A')), not_station_pin},
        {"a made-up hash", pin_change("hash-2"), not_station_pin},
        {"a new user with a planted hash",
         [] {
             return changes_of({put("users_table", "u-new",
                                    R"({"id":"u-new","name":"N","role_id":"r","pin_hash":"$argon2id$v=19$m=1048576"})")});
         },
         fmt::format(kPinHashNotStationForm, "u-new")},
        {"a record text of more members than the bound",
         [] {
             // One member past the bound is refused; TakesTheFormsStationsWrite sends exactly the
             // bound and expects it to merge.
             return changes_of({fields("jobs_table", "j",
                                       {{"record_json", text_value(R"({"name":"Job"})"),
                                         text_value(record_text_of(kMaxRecordTextMembers + 1))}})});
         },
         fmt::format("The record text of jobs_table (j) holds more than {} members; nothing was saved.",
                     kMaxRecordTextMembers)},
        // Last: without their check these are undefined behaviour, which the sanitizers stop at.
        {"a stock count past 64 bits", plate_count("10", "1e300"), not_whole},
        {"a stock difference from the lowest 64-bit number", plate_count("-9223372036854775808", "10"), not_whole},
    };
    const KavDbDocument held = held_document();
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto applied = apply_changeset({.held = held, .changes = c.changes(), .machine_label = "host", .now_ms = 1000});
        // If the save was applied there is no error to read, so the case is reported and skipped
        // while the loop goes on to the others.
        if (applied) {
            ADD_FAILURE() << "applied; customers: " << applied->document.customers_table.size();
            continue;
        }
        EXPECT_EQ(applied.error(), c.refused);

        // The next honest save onto the same holder lands, under its own id.
        KavDbDocument mine = held;
        mine.customers_table[0].note = "next";
        Changeset next = changes_between(held, mine, 200);
        next.save_id = "save-next";
        auto landed = apply_changeset({.held = held, .changes = next, .machine_label = "host", .now_ms = 1000});
        ASSERT_TRUE(landed) << landed.error();
        EXPECT_EQ(landed->document.customers_table.size(), 1u);
        EXPECT_EQ(landed->document.customers_table[0].note, "next");
        EXPECT_EQ(landed->document.meta.revision, held.meta.revision + 1);
    }
}

// What honest pages send at the edges of those checks is taken.
TEST(ChangesetJudged, TakesTheFormsStationsWrite) {
    const KavDbDocument held = held_document();
    const auto pin = [](std::string hash) {
        return changes_of({fields("users_table", "u-worker",
                                  {{"pin_hash", json::Value(std::string(64, 'a')), json::Value(std::move(hash))}})});
    };
    struct Case {
        const char* name;
        Changeset changes;
        std::function<void(const KavDbDocument&)> check;
    };
    // Counts move by the difference sent. From 10 to 4294967295 adds 4294967285 to the held 10 and
    // ends at the top of the range; the refused case sends the same new value from an old 0, which
    // would end at 4294967305. The text 4.0 is a double but whole, so it is taken, where 2.5 is
    // refused.
    const Case cases[] = {
        {"an Argon2id hash at the station's cost", pin(kStationArgon),
         [](const KavDbDocument& d) { EXPECT_EQ(d.users_table[0].pin_hash, kStationArgon); }},
        {"the older form", pin(std::string(64, '0')),
         [](const KavDbDocument& d) { EXPECT_EQ(d.users_table[0].pin_hash, std::string(64, '0')); }},
        {"no PIN", pin(""), [](const KavDbDocument& d) { EXPECT_EQ(d.users_table[0].pin_hash, ""); }},
        {"a put of a held row under its own id",
         changes_of({put("customers_table", "cust-a", R"({"id":"cust-a","name":"Acme","note":"put"})")}),
         [](const KavDbDocument& d) {
             // A put under a held id replaces that row; a second row with the same id would show
             // as a count of 2.
             ASSERT_EQ(d.customers_table.size(), 1u);
             EXPECT_EQ(d.customers_table[0].note, "put");
         }},
        {"a plate count as a whole double", changes_of({fields("plates_table", "p", {field("max_quantity", "10", "4.0")})}),
         [](const KavDbDocument& d) { EXPECT_EQ(d.plates_table[0].max_quantity, 4u); }},
        {"a plate count to the top of its range",
         changes_of({fields("plates_table", "p", {field("max_quantity", "10", "4294967295")})}),
         [](const KavDbDocument& d) { EXPECT_EQ(d.plates_table[0].max_quantity, 4294967295u); }},
        {"a removal and a put of a new record in one save",
         changes_of({{.table = "customers_table", .id = "cust-a", .removed = true},
                     put("customers_table", "cust-b", R"({"id":"cust-b","name":"B"})")}),
         [](const KavDbDocument& d) {
             ASSERT_EQ(d.customers_table.size(), 1u);
             EXPECT_EQ(d.customers_table[0].id, "cust-b");
         }},
        {"a record text at the bound, merged", changes_of({fields("jobs_table", "j",
                                                                  {{"record_json", text_value(R"({"name":"Job"})"),
                                                                    text_value(record_text_of(kMaxRecordTextMembers))}})}),
         [](const KavDbDocument& d) {
             // The old text sent holds just the name. So name, missing from the new text, is
             // removed; note, which the sender did not mention, stays; and the new members follow
             // it. The bound is on the text sent: the merged one holds a member more.
             const std::string& text = d.jobs_table[0].record_json;
             EXPECT_TRUE(text.starts_with(R"({"note":"held","k000000":1,)")) << text.substr(0, 40);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto applied = apply_changeset({.held = held, .changes = c.changes, .machine_label = "host", .now_ms = 1000});
        ASSERT_TRUE(applied) << applied.error();
        // An applied result can still carry a refusal of its own, so having no error is not enough
        // to show that the save was taken.
        ASSERT_FALSE(applied->refused);
        c.check(applied->document);
    }
}

}  // namespace
