// Two stations edit copies of one document; their changesets reach the holder one after the
// other and the held document keeps both stations' work.

#include <gtest/gtest.h>

#include <functional>

#include "json/text_reader.hpp"
#include "kavdb/changeset.hpp"
#include "kavdb/commit.hpp"

using namespace korva;
using namespace korva::kavdb;

namespace {

// A PIN hash in the older form a station writes.
const std::string kOtherPinHash(64, '2');

// The copy both stations start from, at revision 3. Later cases rely on its numbers: the plate
// count of 10, the single offcut of 500 by 400, and the user's hash-1, which a case expects back
// unchanged after a rename.
KavDbDocument base_document() {
    KavDbDocument doc;
    doc.meta = {.schema_version = 2, .db_id = "db", .revision = 3, .updated_at_ms = 50, .updated_by = "host",
                .active_material_id = "m", .auth_enabled = true};
    doc.materials_table = {{.id = "m", .name = "Birch", .kerf = 3, .min_usable_offcut = 60}};
    doc.plates_table = {{.id = "p", .material_id = "m", .label = "Full", .width = 2440, .height = 1220,
                         .cost = 40.0, .max_quantity = 10, .enabled = true}};
    doc.offcuts_table = {{.id = "o-use", .material_id = "m", .width = 500, .height = 400, .quantity = 1}};
    doc.customers_table = {{.id = "c", .name = "Acme", .created_at = "t0", .updated_at = "t0"}};
    doc.roles_table = {{.id = "r", .name = "Worker", .description = "old",
                        .permissions = {.modules = {"stock", "jobs"}}, .created_at = "t0", .updated_at = "t0"}};
    doc.users_table = {{.id = "u-worker", .name = "Ann", .role_id = "r", .pin_hash = "hash-1", .active = true,
                        .created_at = "t0", .updated_at = "t0"}};
    return doc;
}

using Edit = std::function<void(KavDbDocument&, StockTransactionDelta&)>;

// An edit and the stamp its changeset gets. The stamp is independent of the order of arrival, so a
// case can let the later save carry the earlier stamp.
struct Station {
    Edit edit;
    std::uint64_t stamp;
};

struct Outcome {
    Result<ChangeApplied> first;
    Result<ChangeApplied> second;
};

// held and base are separate on purpose: the edit is made on a copy of base, the changeset is the
// difference from base, and it is applied to held. Passing an older base than held is what makes a
// station stale.
Result<ChangeApplied> save(const KavDbDocument& held, const KavDbDocument& base, const Station& station,
                           std::uint64_t now_ms) {
    KavDbDocument mine = base;
    StockTransactionDelta delta;
    station.edit(mine, delta);
    const Changeset changes = changes_between(base, mine, station.stamp);
    // A transaction id marks an edit that takes stock. Without one a null delta is passed, so a
    // plain edit goes in as a changeset alone.
    const bool moves_stock = !delta.ledger_entry.tx_id.empty();
    return apply_changeset({.held = held, .changes = changes, .delta = moves_stock ? &delta : nullptr,
                            .machine_label = "host", .now_ms = now_ms});
}

// Both stations start from the same base; A's save arrives first.
Outcome both_save(const Station& a, const Station& b) {
    const KavDbDocument base = base_document();
    // B starts as an error so that a failed save by A leaves a readable reason in its place.
    Outcome out{save(base, base, a, 1000), std::unexpected(std::string("A was refused"))};
    if (out.first) out.second = save(out.first->document, base, b, 2000);
    return out;
}

UserRow& user(KavDbDocument& d) { return d.users_table.front(); }

// Tells the same taking twice, as a row gone from the document and as a deduction in the delta.
// The transaction id is what makes save pass the delta on; the edit copies it because it runs
// after this call returns.
Edit take_offcut(std::string tx) {
    return [tx](KavDbDocument& d, StockTransactionDelta& delta) {
        d.offcuts_table.clear();
        delta.deduct_offcuts = {{"o-use", 1}};
        delta.ledger_entry.tx_id = tx;
    };
}

// n may not exceed the 10 in the base, so that the count does not fall below zero. The count is
// lowered in the document and named in the delta; after A takes 10 the held count is expected to
// be 0, so the taking counts once.
Edit take_plates(std::string tx, std::uint32_t n) {
    return [tx, n](KavDbDocument& d, StockTransactionDelta& delta) {
        *d.plates_table.front().max_quantity -= n;
        delta.deduct_plates = {{"p", n}};
        delta.ledger_entry.tx_id = tx;
    };
}

// check runs on the document after B's save, or on A's when refused holds a text, since a refused
// save leaves A's document standing.
struct Case {
    const char* name;
    Station a;
    Station b;
    std::function<void(const KavDbDocument&)> check;
    // The text B's save is refused with; empty: B's save is applied.
    std::string refused = {};
};

TEST(Changeset, TwoStationsOneBase) {
    // Touches the name alone, so a stale station's copies of the other user fields are not to be
    // written back. It serves as A's edit or B's, with the stamp set per case.
    const auto rename = [](KavDbDocument& d, StockTransactionDelta&) { user(d).name = "Anna"; };
    // Edits to different fields both stay. On the same field, or a removal against an edit, the
    // later stamp decides and not the arrival: a note stamped 900 beats one stamped 800 that
    // arrives after it. Plate counts add their differences instead: 10 to 8 is -2, 10 to 15 is +5,
    // and 10 - 2 + 5 gives 13. Stock takings are not merged that way: what A has used refuses B's
    // save.
    const Case cases[] = {
        {"deactivation survives a stale rename", {[](KavDbDocument& d, auto&) { user(d).active = false; }, 100},
         {rename, 200},
         [](const KavDbDocument& d) {
             // B's copy still has the user active. Writing its whole row would switch the account
             // back on; applying the changed name leaves A's deactivation in place.
             ASSERT_EQ(d.users_table.size(), 1u);
             EXPECT_FALSE(d.users_table[0].active);
             EXPECT_EQ(d.users_table[0].name, "Anna");
         }},
        {"a PIN change survives a stale rename", {[](KavDbDocument& d, auto&) { user(d).pin_hash = kOtherPinHash; }, 100},
         {rename, 200},
         [](const KavDbDocument& d) { EXPECT_EQ(d.users_table[0].pin_hash, kOtherPinHash); }},
        {"a removed module stays removed",
         {[](KavDbDocument& d, auto&) { d.roles_table[0].permissions.modules = {"jobs"}; }, 100},
         {[](KavDbDocument& d, auto&) { d.roles_table[0].description = "new"; }, 200},
         [](const KavDbDocument& d) {
             EXPECT_EQ(d.roles_table[0].permissions.modules, std::vector<std::string>{"jobs"});
             EXPECT_EQ(d.roles_table[0].description, "new");
         }},
        {"a deletion stands against a rename stamped before it",
         {[](KavDbDocument& d, auto&) { d.users_table.clear(); }, 300}, {rename, 200},
         [](const KavDbDocument& d) { EXPECT_TRUE(d.users_table.empty()); }},
        {"a rename stamped after the deletion keeps the user",
         {[](KavDbDocument& d, auto&) { d.users_table.clear(); }, 100}, {rename, 200},
         [](const KavDbDocument& d) {
             // The rename at 200 beats the removal at 100 and brings the whole user back, with the
             // PIN hash the rename did not touch.
             ASSERT_EQ(d.users_table.size(), 1u);
             EXPECT_EQ(d.users_table[0].name, "Anna");
             EXPECT_EQ(d.users_table[0].pin_hash, "hash-1");
         }},
        {"a deletion arriving after an earlier rename removes the user", {rename, 100},
         {[](KavDbDocument& d, auto&) { d.users_table.clear(); }, 200},
         [](const KavDbDocument& d) { EXPECT_TRUE(d.users_table.empty()); }},
        {"a deletion stamped before a rename it meets keeps the user", {rename, 300},
         {[](KavDbDocument& d, auto&) { d.users_table.clear(); }, 200},
         [](const KavDbDocument& d) { EXPECT_EQ(d.users_table.size(), 1u); }},
        {"phone and email of one customer",
         {[](KavDbDocument& d, auto&) { d.customers_table[0].phone = "555"; }, 100},
         {[](KavDbDocument& d, auto&) { d.customers_table[0].email = "a@b.c"; }, 200},
         [](const KavDbDocument& d) {
             EXPECT_EQ(d.customers_table[0].phone, "555");
             EXPECT_EQ(d.customers_table[0].email, "a@b.c");
         }},
        {"kerf and smallest offcut of one material",
         {[](KavDbDocument& d, auto&) { d.materials_table[0].kerf = 4; }, 100},
         {[](KavDbDocument& d, auto&) { d.materials_table[0].min_usable_offcut = 90; }, 200},
         [](const KavDbDocument& d) {
             EXPECT_EQ(d.materials_table[0].kerf, 4u);
             EXPECT_EQ(d.materials_table[0].min_usable_offcut, 90u);
         }},
        {"a plate's label and its cost",
         {[](KavDbDocument& d, auto&) { d.plates_table[0].label = "Big"; }, 100},
         {[](KavDbDocument& d, auto&) { d.plates_table[0].cost = 55.5; }, 200},
         [](const KavDbDocument& d) {
             EXPECT_EQ(d.plates_table[0].label, "Big");
             EXPECT_EQ(d.plates_table[0].cost, 55.5);
         }},
        {"plate counts move by their differences",
         {[](KavDbDocument& d, auto&) { d.plates_table[0].max_quantity = 8; }, 100},
         {[](KavDbDocument& d, auto&) { d.plates_table[0].max_quantity = 15; }, 200},
         [](const KavDbDocument& d) { EXPECT_EQ(d.plates_table[0].max_quantity, 13u); }},
        {"a new plate and a new offcut of an existing material",
         {[](KavDbDocument& d, auto&) {
              d.plates_table.push_back({.id = "p2", .material_id = "m", .label = "Half", .max_quantity = 3});
          }, 100},
         {[](KavDbDocument& d, auto&) {
              d.offcuts_table.push_back({.id = "o2", .material_id = "m", .width = 900, .height = 800, .quantity = 2});
          }, 200},
         [](const KavDbDocument& d) {
             EXPECT_EQ(d.plates_table.size(), 2u);
             ASSERT_EQ(d.offcuts_table.size(), 2u);
             EXPECT_EQ(d.offcuts_table[0].id, "o2");  // larger first
         }},
        {"the last offcut is not used twice", {take_offcut("tx-a"), 100}, {take_offcut("tx-b"), 200},
         [](const KavDbDocument& d) { EXPECT_TRUE(d.offcuts_table.empty()); },
         "Offcut o-use was used by another station's job; re-plan this job with the current stock."},
        {"the last plates are not used twice", {take_plates("tx-a", 10), 100}, {take_plates("tx-b", 2), 200},
         [](const KavDbDocument& d) { EXPECT_EQ(d.plates_table[0].max_quantity, 0u); },
         "Plate Full was used by another station's job (0 held, this save takes 2); re-plan this job with the "
         "current stock."},
        {"both change one note: the later stamp wins",
         {[](KavDbDocument& d, auto&) { d.customers_table[0].note = "from A"; }, 900},
         {[](KavDbDocument& d, auto&) { d.customers_table[0].note = "from B"; }, 800},
         [](const KavDbDocument& d) { EXPECT_EQ(d.customers_table[0].note, "from A"); }},
        {"a stamp a day ahead is lowered to the holder's clock",
         {[](KavDbDocument& d, auto&) { d.customers_table[0].note = "from A"; }, 86'400'000},
         {[](KavDbDocument& d, auto&) { d.customers_table[0].note = "from B"; }, 1500},
         [](const KavDbDocument& d) {
             // A's stamp of 86400000 arrives when the holder's clock says 1000. Kept as sent, it
             // would beat B's 1500 and later edits up to that time; lowered on arrival, it loses
             // to B.
             EXPECT_EQ(d.customers_table[0].note, "from B");
             EXPECT_LT(highest_edit_stamp(d), 86'400'000u);
         }},
        {"meta the station did not change stays the holder's",
         {[](KavDbDocument& d, auto&) {
              d.meta.auth_enabled = false;
              d.meta.active_material_id = "m2";
              d.draft_areas_table.push_back({.id = "area", .name = "Hall"});
          }, 100},
         {rename, 200},
         [](const KavDbDocument& d) {
             // B's copy still has auth on, material m and no areas. Its rename changes none of
             // that, so A's three changes stay.
             EXPECT_FALSE(d.meta.auth_enabled);
             EXPECT_EQ(d.meta.active_material_id, "m2");
             EXPECT_EQ(d.draft_areas_table.size(), 1u);
         }},
        {"different records at each station",
         {[](KavDbDocument& d, auto&) { d.customers_table.push_back({.id = "c2", .name = "New"}); }, 100},
         {[](KavDbDocument& d, auto&) { d.materials_table[0].name = "Oak"; }, 200},
         [](const KavDbDocument& d) {
             EXPECT_EQ(d.customers_table.size(), 2u);
             EXPECT_EQ(d.materials_table[0].name, "Oak");
         }},
        {"one station only", {[](KavDbDocument&, auto&) {}, 100}, {rename, 200},
         [](const KavDbDocument& d) { EXPECT_EQ(d.users_table[0].name, "Anna"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = both_save(c.a, c.b);
        ASSERT_TRUE(out.first) << out.first.error();
        ASSERT_FALSE(out.first->refused);
        // A stock refusal is not an error: the result still has a value, with the message in
        // refused and the held document unchanged. So this must pass for the refused cases as
        // well.
        ASSERT_TRUE(out.second) << out.second.error();
        if (!c.refused.empty()) {
            ASSERT_TRUE(out.second->refused);
            EXPECT_EQ(out.second->refused->message, c.refused);
            EXPECT_EQ(out.second->document, out.first->document);
            c.check(out.first->document);
            continue;
        }
        ASSERT_FALSE(out.second->refused) << out.second->refused->message;
        // B's base is behind the held document in these cases, even when A changed nothing, so the
        // save counts as merged.
        EXPECT_TRUE(out.second->merged);
        // 3 in the base, one up for A's save and one for B's; A's save without edits counts too.
        EXPECT_EQ(out.second->document.meta.revision, 5u);
        EXPECT_EQ(out.second->document.meta.updated_by, "host");
        c.check(out.second->document);
    }
}

// A job's whole record is one JSON text: two stations' changes to different members both stay.
TEST(Changeset, JobRecordTextMergesByMember) {
    const std::string base_text = R"({"name":"Job","areas":[{"id":"a1","quantity":2}],"status":"draft"})";
    const auto record = [](std::string text) {
        return [text](KavDbDocument& d, StockTransactionDelta&) { d.jobs_table.front().record_json = text; };
    };
    const auto took = [](std::string field) {
        return ChangeConflict{"jobs_table", "j", std::move(field), std::string(kConflictTookSent)};
    };
    const auto kept = [](std::string field) {
        return ChangeConflict{"jobs_table", "j", std::move(field), std::string(kConflictKeptHeld)};
    };
    // An empty base means base_text, and an empty conflicts list means that none may be reported.
    struct JobCase {
        const char* name;
        std::string base = {};
        Station a;
        Station b;
        std::string expected;
        std::vector<ChangeConflict> conflicts = {};
    };
    // Each top-level member is judged by itself against the base. When both rename and B alone
    // changes areas, the name goes by stamp and is told as a conflict, while B's areas are taken
    // either way, so quantity 3 appears beside From A when A's stamp is 300 and B's is 200. A
    // member keeps the text of the station it came from, down to 3.50 and the spaces in [ 1 ]. If
    // the base or sent text is not a JSON object, the stamp settles the field whole, and the
    // conflict names record_json without a member.
    const JobCase cases[] = {
        {"a rename and an area's quantity", {},
         {record(R"({"name":"Renamed","areas":[{"id":"a1","quantity":2}],"status":"draft"})"), 100},
         {record(R"({"name":"Job","areas":[{"id":"a1","quantity":5}],"status":"draft"})"), 200},
         R"({"name":"Renamed","areas":[{"id":"a1","quantity":5}],"status":"draft"})"},
        {"members added and removed at each station", {},
         {record(R"({"name":"Job","areas":[{"id":"a1","quantity":2}],"status":"draft","note":"A"})"), 100},
         {record(R"({"name":"Job","areas":[{"id":"a1","quantity":2}],"customer":"c"})"), 200},
         R"({"name":"Job","areas":[{"id":"a1","quantity":2}],"note":"A","customer":"c"})"},
        {"both rename: the later save's name, told", {},
         {record(R"({"name":"From A","areas":[{"id":"a1","quantity":2}],"status":"draft"})"), 100},
         {record(R"({"name":"From B","areas":[{"id":"a1","quantity":3}],"status":"draft"})"), 200},
         R"({"name":"From B","areas":[{"id":"a1","quantity":3}],"status":"draft"})",
         {took("record_json.name")}},
        {"both rename: the held later name stays, told", {},
         {record(R"({"name":"From A","areas":[{"id":"a1","quantity":2}],"status":"draft"})"), 300},
         {record(R"({"name":"From B","areas":[{"id":"a1","quantity":3}],"status":"draft"})"), 200},
         R"({"name":"From A","areas":[{"id":"a1","quantity":3}],"status":"draft"})",
         {kept("record_json.name")}},
        {"each member keeps its text as written", R"({"name":"Job", "plan" : {"z":1,"a":2.50}})",
         {record(R"({"name":"Renamed", "plan" : {"z":1,"a":2.50}})"), 100},
         {record(R"({"name":"Job","plan":{"z":1,"a":3.50,"k":[ 1 ]}})"), 200},
         R"({"name":"Renamed","plan":{"z":1,"a":3.50,"k":[ 1 ]}})"},
        {"one station only", {}, {[](KavDbDocument&, auto&) {}, 100},
         {record(R"({"areas":[],"name":"Job","status":"done"})"), 200}, R"({"areas":[],"name":"Job","status":"done"})"},
        {"a base text that is not an object: the later whole text", R"(["Job"])",
         {record(R"({"name":"From A"})"), 100}, {record(R"({"status":"done"})"), 200}, R"({"status":"done"})",
         {took("record_json")}},
        {"a sent text that is not JSON: the later whole text", {},
         {record(R"({"name":"From A","areas":[{"id":"a1","quantity":2}],"status":"draft"})"), 300},
         {record("{not json"), 200}, R"({"name":"From A","areas":[{"id":"a1","quantity":2}],"status":"draft"})",
         {kept("record_json")}},
    };
    for (const JobCase& c : cases) {
        SCOPED_TRACE(c.name);
        KavDbDocument base = base_document();
        base.jobs_table = {{.id = "j", .name = "Job", .created_at = "t0", .record_json = c.base.empty() ? base_text : c.base}};
        // both_save builds its own base, which has no job, so this test calls save itself. B's
        // save below again starts from the old base.
        auto first = save(base, base, c.a, 1000);
        ASSERT_TRUE(first) << first.error();
        auto second = save(first->document, base, c.b, 2000);
        ASSERT_TRUE(second) << second.error();
        ASSERT_EQ(second->document.jobs_table.size(), 1u);
        // Compares text, not parsed JSON, so the order of members and their spacing count.
        EXPECT_EQ(second->document.jobs_table[0].record_json, c.expected);
        EXPECT_EQ(second->conflicts, c.conflicts);
    }
}

TEST(Changeset, SavesInTurnAndTheHoldersOrder) {
    // B took A's document before its edit: its change is measured against it and taken whatever
    // B's clock says.
    const KavDbDocument base = base_document();
    KavDbDocument mine = base;
    mine.customers_table[0].note = "A";
    auto a = apply_changeset({.held = base, .changes = changes_between(base, mine, 5000), .now_ms = 5000});
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->merged);
    EXPECT_TRUE(a->conflicts.empty());
    // Unlike in both_save, B edits the document A's save left, so its base is up to date.
    KavDbDocument theirs = a->document;
    theirs.customers_table[0].note = "B";
    // A clock at 10 is far behind A's edit at 5000. Taking one more than the highest held stamp,
    // when that is larger, puts B's edit after the one it was based on.
    const std::uint64_t slow = 10;
    auto b = apply_changeset({.held = a->document,
                              .changes = changes_between(a->document, theirs,
                                                         std::max(slow, highest_edit_stamp(a->document) + 1)),
                              .now_ms = 4000});
    ASSERT_TRUE(b);
    EXPECT_EQ(b->document.customers_table[0].note, "B");
    // The holder's clock has also gone back, from 5000 to 4000, and the new stamp still has to end
    // above the held ones.
    EXPECT_GT(highest_edit_stamp(b->document), highest_edit_stamp(a->document));
}

TEST(Changeset, ConflictsAreToldAndAKnownTransactionChangesNothing) {
    const KavDbDocument base = base_document();
    KavDbDocument a = base;
    a.customers_table[0].note = "A";
    auto first = apply_changeset({.held = base, .changes = changes_between(base, a, 900), .now_ms = 1000});
    ASSERT_TRUE(first);
    KavDbDocument b = base;
    b.customers_table[0].note = "B";
    // B's save comes second but is stamped 800 against A's 900, so the held note stays and B is
    // told so.
    auto second = apply_changeset({.held = first->document, .changes = changes_between(base, b, 800), .now_ms = 2000});
    ASSERT_TRUE(second);
    ASSERT_EQ(second->conflicts.size(), 1u);
    EXPECT_EQ(second->conflicts[0], (ChangeConflict{"customers_table", "c", "note", std::string(kConflictKeptHeld)}));

    StockTransactionDelta delta;
    delta.ledger_entry.tx_id = "tx-1";
    auto once = apply_changeset({.held = base, .changes = {}, .delta = &delta, .now_ms = 1000});
    ASSERT_TRUE(once);
    auto again = apply_changeset({.held = once->document, .changes = {}, .delta = &delta, .now_ms = 2000});
    ASSERT_TRUE(again);
    // The clock moved from 1000 to 2000 between the saves, so equal documents mean that the repeat
    // touched neither the revision nor the time of the update.
    EXPECT_EQ(again->document, once->document);
}

TEST(Changeset, ReadsBackItsOwnForm) {
    const KavDbDocument base = base_document();
    KavDbDocument mine = base;
    mine.users_table.clear();
    mine.customers_table[0].phone = "1";
    const Changeset changes = changes_between(base, mine, 7);
    auto read = Changeset::from_value(*json::parse_text(changes.to_json(), 128));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, changes);
    // A field change that does not fit its row refuses the save.
    Changeset bad = changes;
    // The name is text and the new value is the number 5. The refusal is an error of the result,
    // not a value with refused set as for stock.
    bad.rows = {{.table = "customers_table", .id = "c", .fields = {{"name", json::Value(), json::Value(std::uint64_t{5})}}}};
    EXPECT_FALSE(apply_changeset({.held = base, .changes = bad, .now_ms = 1}));
}

}  // namespace
