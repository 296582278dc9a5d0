// Two stations save what their person changed onto one workspace, through the real save command:
// on one shared file and behind one LAN host. B's page holds the document both started from
// while A saves first. The holder ends with every field either station's answer acknowledged,
// nothing one deleted comes back, stock is what was held minus what was taken, and the station
// whose change gave way is the one told.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "../shop_server/raw_http.hpp"
#include "kavdb/changeset.hpp"
#include "platform/clock.hpp"
#include "shop_server/lan_host.hpp"
#include "storage/data_folder.hpp"
#include "storage/outbox.hpp"
#include "storage/vault_commands.hpp"
#include "storage_fixture.hpp"

namespace korva {
namespace {

// A PIN hash in the older form a station writes.
const std::string kOtherPinHash(64, '2');

namespace fs = std::filesystem;
using kavdb::KavDbDocument;
using storage::StorageConfig;
using storage::StorageMode;
using test::kApp;

// A linear scan that gives a pointer into the vector itself, so a write through it changes the
// document. It is null when no row has the id, which is how the cases check that a deleted row
// stayed away. Adding or erasing rows can leave the pointer dangling.
template <class Row>
Row* find_row(std::vector<Row>& rows, std::string_view id) {
    for (Row& row : rows) {
        if (row.id == id) return &row;
    }
    return nullptr;
}

// For rows that must exist: a missing one throws with its id instead of giving a null to
// dereference. The reference has the same lifetime limit as the pointer from find_row.
template <class Row>
Row& row_of(std::vector<Row>& rows, std::string_view id) {
    Row* row = find_row(rows, id);
    if (row == nullptr) throw std::runtime_error("no row " + std::string(id));
    return *row;
}

// The document both stations start from. The checks count from these numbers, so changing one here
// changes expected results below: two customers, ten sheets of p1, two of p2, one piece of o2 and
// two of o1. Fields not listed keep their defaults.
KavDbDocument workshop() {
    KavDbDocument d = test::document_at(1, "db-shop");
    d.meta.active_material_id = "m1";
    d.meta.auth_enabled = true;
    d.materials_table = {{.id = "m1", .name = "Birch", .kerf = 3, .min_usable_offcut = 60},
                         {.id = "m2", .name = "Oak", .kerf = 4}};
    d.plates_table = {{.id = "p1", .material_id = "m1", .label = "2440x1220", .cost = 40.0, .max_quantity = 10},
                      {.id = "p2", .material_id = "m2", .label = "2800x2070", .max_quantity = 2}};
    d.offcuts_table = {{.id = "o1", .material_id = "m1", .width = 600, .height = 400, .quantity = 2},
                       {.id = "o2", .material_id = "m1", .width = 300, .height = 300, .quantity = 1}};
    d.customers_table = {{.id = "c1", .name = "Ali", .updated_at = "t0"}, {.id = "c2", .name = "Ayse", .updated_at = "t0"}};
    d.roles_table = {{.id = "r1", .name = "Cutter", .description = "old",
                      .permissions = {.modules = {"stock", "jobs"}}, .updated_at = "t0"}};
    d.users_table = {{.id = "u-worker", .name = "Can", .role_id = "r1", .pin_hash = "hash-1", .active = true,
                      .updated_at = "t0"},
                     {.id = "u2", .name = "Deniz", .role_id = "r1", .updated_at = "t0"}};
    return d;
}

// Builds the stock movement that goes with a save. Zero plates or an empty offcut id leaves that
// deduction list as it was, so one call can take plates, an offcut, both or neither. An offcut is
// taken one piece at a time.
kavdb::StockTransactionDelta taking(std::string tx_id, std::string_view plate, std::uint32_t plates,
                                    std::string_view offcut = {}) {
    auto delta = test::delta_with(std::move(tx_id), 0);
    delta.ledger_entry.timestamp_ms = platform::now_unix_ms();
    if (plates > 0) delta.deduct_plates = {{.plate_id = std::string(plate), .count = plates}};
    if (!offcut.empty()) delta.deduct_offcuts = {{.offcut_id = std::string(offcut), .count = 1}};
    return delta;
}

// One station's page over its own data folder: the document it took, and its saves as the page
// makes them, carrying what the edit changed since that document.
struct Station {
    fs::path dir;
    std::unique_ptr<storage::ShopServerManagedState> state;
    // The base every save is compared with. It must stay the document last taken from the holder,
    // or the changes worked out in save would include other stations' work or miss this one's.
    KavDbDocument held;

    // A failed ASSERT here returns from load alone: held keeps its old value and the caller runs
    // on, so run asks HasFatalFailure after the start step. The outer result carries an error; the
    // inner one is empty when there is no vault.
    void load() {
        auto loaded = storage::load_workspace_vault(kApp, *state);
        ASSERT_TRUE(loaded && *loaded) << (loaded ? "no vault" : loaded.error());
        held = (*loaded)->document;
    }
    // `stamp` stands for the station's clock: 0 is the time now.
    storage::VaultSaveResult save(const std::function<void(KavDbDocument&, kavdb::StockTransactionDelta*)>& edit,
                                  bool moves_stock = false, std::uint64_t clock = 0, bool sent_again = false) {
        // The edit works on a copy, because held is still needed unchanged as the other side of
        // the comparison.
        KavDbDocument document = held;
        kavdb::StockTransactionDelta delta = taking("", "", 0);
        // The edit gets a null delta unless the move says it moves stock, so an edit that writes
        // through the pointer needs moves_stock set to true.
        edit(document, moves_stock ? &delta : nullptr);
        document.meta.revision = held.meta.revision + 1;
        std::optional<kavdb::StockTransactionDelta> sent;
        if (moves_stock) {
            // The new entry goes in at the front, which is why the checks read
            // stock_ledger_table.front() to learn whose movement was last accepted.
            document.stock_ledger_table.insert(document.stock_ledger_table.begin(), delta.ledger_entry);
            sent = delta;
        }
        const std::uint64_t now = clock == 0 ? platform::now_unix_ms() : clock;
        // The stamp is the clock or one past the highest stamp in held, whichever is larger. With
        // a held stamp of 1,000,000 and a slow clock at 400,000 it becomes 1,000,001, so an edit
        // made after seeing another station's work is still stamped later. A change this station
        // has not taken yet cannot raise it.
        auto changes = kavdb::changes_between(held, document, std::max(now, kavdb::highest_edit_stamp(held) + 1));
        // Set before the first send, so that both sends carry the same id.
        if (sent_again) changes.save_id = "save-" + std::to_string(now);
        auto saved = storage::save_workspace_vault(kApp, *state, {.document = &document, .delta = sent, .changes = &changes});
        // Thrown rather than asserted, since gtest's ASSERT macros can only return from a void
        // function and this one returns the answer.
        if (!saved) throw std::runtime_error(saved.error());
        if (sent_again) {
            // Its answer lost, the page sends the same save again: answered as written, with what is held.
            auto again = storage::save_workspace_vault(kApp, *state, {.document = &document, .delta = sent, .changes = &changes});
            if (!again) throw std::runtime_error(again.error());
            // A repeat taken for a new save would show up here as another revision, or below as a
            // merge with the station's own first send.
            EXPECT_EQ(again->revision, saved->revision);
            EXPECT_FALSE(again->merged);
            EXPECT_FALSE(again->refused);
        }
        // An answer that brings a document makes it the next base. An accepted save without one
        // reads the holder again. A refused save without one leaves held as it was before the
        // edit, so the refused change is not carried into a later save.
        if (saved->document) {
            held = *saved->document;
        } else if (!saved->refused) {
            load();
        }
        // The caller judges the first answer; the repeated one has been checked above.
        return *saved;
    }
};

using Edit = std::function<void(KavDbDocument&, kavdb::StockTransactionDelta*)>;

// One station's part in a case. The defaults give a plain edit, made with a correct clock and
// taking no stock.
struct Move {
    Edit edit;
    bool moves_stock = false;
    // The station's clock against the holder's: added to the time now.
    std::int64_t clock_offset_ms = 0;
};

// The cases fill this by position, so a field added in the middle would shift the values after it.
// An empty b_told is itself an expectation: B must be told of no conflict.
struct Case {
    std::string name;
    Move at_a;
    Move at_b;
    std::function<void(KavDbDocument&)> check;
    // What B's answer tells: its conflicts' outcomes, by field; or the stock it was refused for.
    std::vector<std::string> b_told = {};
    // When this is set, run takes the refusal path: it compares the whole message and leaves
    // b_told unused.
    std::string b_refused = {};
    // A saves this many times before B's stale save (a client far behind).
    int a_saves = 1;
    // B takes A's document before its edit: saves in turn.
    bool b_polls_first = false;
    // A's save is sent a second time, its answer lost.
    bool a_sent_again = false;
};

// The station still sends a save, only without an edit. B's save after it is therefore still
// expected to be answered as merged.
Edit nothing() {
    return [](KavDbDocument&, kavdb::StockTransactionDelta*) {};
}

std::vector<Case> cases() {
    using D = KavDbDocument;
    using T = kavdb::StockTransactionDelta*;
    // Shared by several cases. It touches one field of one user, so anything else that changes in
    // that row after B's save was brought back from its stale page.
    const Edit rename = [](D& d, T) { row_of(d.users_table, "u-worker").name = "Can Demir"; };
    return {
        {"a deactivation survives a stale rename", {[](D& d, T) { row_of(d.users_table, "u-worker").active = false; }},
         {rename},
         [](D& d) {
             // B's page still has this user active, so writing its whole row would undo the
             // deactivation. Only the name may come from B.
             EXPECT_FALSE(row_of(d.users_table, "u-worker").active);
             EXPECT_EQ(row_of(d.users_table, "u-worker").name, "Can Demir");
         }},
        {"a PIN change survives a stale rename", {[](D& d, T) { row_of(d.users_table, "u-worker").pin_hash = kOtherPinHash; }},
         {rename},
         [](D& d) {
             EXPECT_EQ(row_of(d.users_table, "u-worker").pin_hash, kOtherPinHash);
             EXPECT_EQ(row_of(d.users_table, "u-worker").name, "Can Demir");
         }},
        {"a removed module stays removed",
         {[](D& d, T) { row_of(d.roles_table, "r1").permissions.modules = {"jobs"}; }},
         {[](D& d, T) { row_of(d.roles_table, "r1").description = "new"; }},
         [](D& d) {
             // B's stale copy still lists both stock and jobs. Joining the two lists would also
             // bring stock back, so the list is compared whole.
             EXPECT_EQ(row_of(d.roles_table, "r1").permissions.modules, std::vector<std::string>{"jobs"});
             EXPECT_EQ(row_of(d.roles_table, "r1").description, "new");
         }},
        {"a user deleted stays deleted against a rename stamped before it",
         {[](D& d, T) { std::erase_if(d.users_table, [](const auto& u) { return u.id == "u-worker"; }); }},
         {rename, false, -60'000},
         [](D& d) { EXPECT_EQ(find_row(d.users_table, "u-worker"), nullptr); },
         {"users_table.:removed_held"}},
        {"one customer at two stations: phone and email",
         {[](D& d, T) { row_of(d.customers_table, "c1").phone = "0212 555 01 01"; }},
         {[](D& d, T) { row_of(d.customers_table, "c1").email = "ali@example.com"; }},
         [](D& d) {
             EXPECT_EQ(row_of(d.customers_table, "c1").phone, "0212 555 01 01");
             EXPECT_EQ(row_of(d.customers_table, "c1").email, "ali@example.com");
         }},
        {"one material at two stations: kerf and smallest offcut",
         {[](D& d, T) { row_of(d.materials_table, "m1").kerf = 4; }},
         {[](D& d, T) { row_of(d.materials_table, "m1").min_usable_offcut = 80; }},
         [](D& d) {
             EXPECT_EQ(row_of(d.materials_table, "m1").kerf, 4u);
             EXPECT_EQ(row_of(d.materials_table, "m1").min_usable_offcut, 80u);
         }},
        {"one plate at two stations: label and cost",
         {[](D& d, T) { row_of(d.plates_table, "p1").label = "Full sheet"; }},
         {[](D& d, T) { row_of(d.plates_table, "p1").cost = 42.5; }},
         [](D& d) {
             EXPECT_EQ(row_of(d.plates_table, "p1").label, "Full sheet");
             EXPECT_EQ(row_of(d.plates_table, "p1").cost, 42.5);
         }},
        {"stock corrections of a station five saves behind",
         {[](D& d, T) { d.customers_table.push_back({.id = "c-" + std::to_string(d.meta.revision), .name = "New"}); }},
         {[](D& d, T) {
             // B's page still holds the starting document while A has saved five times. The edit
             // mixes changed fields with new rows, to show that neither kind is lost with so old a
             // base.
             row_of(d.plates_table, "p1").max_quantity = 12;
             row_of(d.materials_table, "m1").kerf = 5;
             d.plates_table.push_back({.id = "p3", .material_id = "m1", .label = "Half", .max_quantity = 3});
             d.offcuts_table.push_back({.id = "o3", .material_id = "m1", .width = 900, .height = 800, .quantity = 2});
         }},
         [](D& d) {
             EXPECT_EQ(row_of(d.plates_table, "p1").max_quantity, 12u);
             EXPECT_EQ(row_of(d.materials_table, "m1").kerf, 5u);
             EXPECT_EQ(row_of(d.plates_table, "p3").max_quantity, 3u);
             EXPECT_EQ(row_of(d.offcuts_table, "o3").quantity, 2u);
             // Two customers at the start and one from each of A's five saves make seven. A names
             // each one after the revision it holds, which differs from save to save, so the ids
             // do not clash.
             EXPECT_EQ(d.customers_table.size(), 7u);
         },
         {}, {}, 5},
        {"twelve customers saved without audit rows and two deletions",
         {[](D& d, T) {
             for (int i = 0; i < 12; ++i) d.customers_table.push_back({.id = "a-" + std::to_string(i), .name = "A"});
             std::erase_if(d.customers_table, [](const auto& c) { return c.id == "c1"; });
             std::erase_if(d.offcuts_table, [](const auto& o) { return o.id == "o1"; });
         }},
         {[](D& d, T) { row_of(d.materials_table, "m2").name = "Oak 18"; }},
         [](D& d) {
             // Two at the start, twelve added and c1 deleted: 2 + 12 - 1 = 13. B's page still
             // lists c1 and o1, so this also shows that its save does not bring them back.
             EXPECT_EQ(d.customers_table.size(), 13u);
             EXPECT_EQ(find_row(d.customers_table, "c1"), nullptr);
             EXPECT_EQ(find_row(d.offcuts_table, "o1"), nullptr);
             EXPECT_EQ(row_of(d.materials_table, "m2").name, "Oak 18");
         }},
        {"the last offcut is not used twice",
         {[](D& d, T delta) {
              // The page drops the row because its one piece is used up, and the delta states the
              // same use as a count. B does exactly the same from its own copy, where the piece
              // still exists.
              std::erase_if(d.offcuts_table, [](const auto& o) { return o.id == "o2"; });
              *delta = taking("tx-a", "", 0, "o2");
          },
          true},
         {[](D& d, T delta) {
              std::erase_if(d.offcuts_table, [](const auto& o) { return o.id == "o2"; });
              *delta = taking("tx-b", "", 0, "o2");
          },
          true},
         [](D& d) {
             EXPECT_EQ(find_row(d.offcuts_table, "o2"), nullptr);
             EXPECT_EQ(row_of(d.offcuts_table, "o1").quantity, 2u);
             // Had B's movement been recorded, tx-b would stand in front.
             EXPECT_EQ(d.stock_ledger_table.front().tx_id, "tx-a");
         },
         {}, "Offcut o2 was used by another station's job; re-plan this job with the current stock."},
        {"the last plates are not used twice",
         {[](D& d, T delta) {
              row_of(d.plates_table, "p2").max_quantity = 0;
              *delta = taking("tx-a", "p2", 2);
          },
          true},
         {[](D& d, T delta) {
              // B's page still counts two sheets and so also arrives at zero. The stored numbers
              // would agree, yet four sheets would have been cut from two; only the deduction
              // compared with what is held reveals it.
              row_of(d.plates_table, "p2").max_quantity = 0;
              *delta = taking("tx-b", "p2", 2);
          },
          true},
         [](D& d) {
             EXPECT_EQ(row_of(d.plates_table, "p2").max_quantity, 0u);
             EXPECT_EQ(d.stock_ledger_table.front().tx_id, "tx-a");
         },
         {},
         "Plate 2800x2070 was used by another station's job (0 held, this save takes 2); re-plan this job with the "
         "current stock."},
        {"both take sheets of one plate: stock is held minus both",
         {[](D& d, T delta) {
              row_of(d.plates_table, "p1").max_quantity = 8;
              *delta = taking("tx-a", "p1", 2);
          },
          true},
         {[](D& d, T delta) {
              // B's page still counts 10 and so writes 7, while the holder has 8 after A. The
              // expected result is 10 - 2 - 3 = 5; storing B's 7 as it stands would lose A's two
              // sheets.
              row_of(d.plates_table, "p1").max_quantity = 7;
              *delta = taking("tx-b", "p1", 3);
          },
          true},
         [](D& d) { EXPECT_EQ(row_of(d.plates_table, "p1").max_quantity, 5u); }},
        {"a later note from a station whose clock is ten minutes slow",
         {[](D& d, T) { row_of(d.customers_table, "c2").note = "from A"; }},
         {[](D& d, T) { row_of(d.customers_table, "c2").note = "from B, later"; }, false, -600'000},
         [](D& d) { EXPECT_EQ(row_of(d.customers_table, "c2").note, "from B, later"); },
         {}, {}, 1, true},
        {"a station whose clock is a day fast does not stamp the file ahead",
         {[](D& d, T) { row_of(d.customers_table, "c2").note = "from A"; }, false, 86'400'000},
         {[](D& d, T) { row_of(d.customers_table, "c2").note = "from B, later"; }},
         [](D& d) {
             EXPECT_EQ(row_of(d.customers_table, "c2").note, "from B, later");
             // A's clock runs 86,400,000 ms ahead and the limit is 3,600,000 ms, so a file stamped
             // with A's time would fail, while ordinary delay during the test does not matter.
             EXPECT_LT(d.meta.updated_at_ms, platform::now_unix_ms() + 3'600'000);
         },
         {}, {}, 1, true},
        {"meta the stale station did not change stays",
         {[](D& d, T) {
             // B's document still says that sign-in is on and m1 is active, and it has no draft
             // area. None of these differ from B's base, so they are not B's changes and must not
             // overwrite A's.
             d.meta.auth_enabled = false;
             d.meta.active_material_id = "m2";
             d.draft_areas_table.push_back({.id = "area-1", .name = "Hall"});
         }},
         {[](D& d, T) { row_of(d.customers_table, "c1").name = "Ali Usta"; }},
         [](D& d) {
             EXPECT_FALSE(d.meta.auth_enabled);
             EXPECT_EQ(d.meta.active_material_id, "m2");
             EXPECT_EQ(d.draft_areas_table.size(), 1u);
             EXPECT_EQ(row_of(d.customers_table, "c1").name, "Ali Usta");
         }},
        {"different records at each station",
         {[](D& d, T) { d.customers_table.push_back({.id = "c3", .name = "New"}); }},
         {[](D& d, T) { row_of(d.materials_table, "m2").kerf = 5; }},
         [](D& d) {
             EXPECT_NE(find_row(d.customers_table, "c3"), nullptr);
             EXPECT_EQ(row_of(d.materials_table, "m2").kerf, 5u);
         }},
        {"one station only", {nothing()}, {rename},
         [](D& d) { EXPECT_EQ(row_of(d.users_table, "u-worker").name, "Can Demir"); }},
        {"saves in turn", {[](D& d, T) { row_of(d.customers_table, "c1").note = "A"; }},
         {[](D& d, T) { row_of(d.customers_table, "c1").note = "B"; }},
         [](D& d) { EXPECT_EQ(row_of(d.customers_table, "c1").note, "B"); },
         {}, {}, 1, true},
        {"a count change sent again is counted once",
         {[](D& d, T) { row_of(d.plates_table, "p1").max_quantity = 11; }},
         {rename},
         [](D& d) {
             // The count goes from 10 to 11. If the second send were applied again as one more
             // sheet, it would be 12.
             EXPECT_EQ(row_of(d.plates_table, "p1").max_quantity, 11u);
             EXPECT_EQ(row_of(d.users_table, "u-worker").name, "Can Demir");
         },
         {}, {}, 1, true, true},
    };
}

// Told as "table.field:outcome".
std::vector<std::string> told(const storage::VaultSaveResult& answer) {
    // Keeps the order of the conflicts, so a case expecting several must list them in the answer's
    // order. A conflict over a whole row has an empty field and reads like
    // "users_table.:removed_held".
    std::vector<std::string> out;
    for (const auto& c : answer.conflicts) out.push_back(c.table + "." + c.field + ":" + c.outcome);
    return out;
}


// Holds the steps both kinds of holder share, so each test supplies only how to set one up and how
// to read it back.
class SaveChanges : public test::StationTest {
protected:
    // Runs every case on holders `start` makes; `final_document` reads what the holder holds.
    void run(const std::function<void(const fs::path&, Station& a, Station& b)>& start,
             const std::function<KavDbDocument(const fs::path&)>& final_document) {
        int n = 0;
        for (const Case& c : cases()) {
            SCOPED_TRACE(c.name);
            // Each case gets its own folder, so no saved document, queue or link reaches the next
            // one.
            const fs::path folder = root() / ("case-" + std::to_string(n++));
            Station a{folder / "station-a", std::make_unique<storage::ShopServerManagedState>(system_calls()), {}};
            Station b{folder / "station-b", std::make_unique<storage::ShopServerManagedState>(system_calls()), {}};
            a.state->set_data_dir(a.dir);
            b.state->set_data_dir(b.dir);
            // The data folders are set first because start links and loads through them. It must
            // load both stations, so that they share one base before A saves.
            start(folder, a, b);
            // An ASSERT inside start leaves only that callback. Without this check the case would
            // go on with stations that hold nothing.
            if (HasFatalFailure()) return;
            // Zero is passed on as zero, which save reads as the time now. Other offsets are added
            // as signed numbers, so a slow clock can be given as a negative one: 1,000,000 with
            // -600,000 gives 400,000.
            const auto clock = [](std::int64_t offset) {
                return offset == 0 ? 0 : static_cast<std::uint64_t>(static_cast<std::int64_t>(platform::now_unix_ms()) + offset);
            };
            // A takes the result of each save as its next base and nobody else is writing, so none
            // of its saves should be merged or refused.
            for (int i = 0; i < c.a_saves; ++i) {
                const auto answer = a.save(c.at_a.edit, c.at_a.moves_stock, clock(c.at_a.clock_offset_ms), c.a_sent_again);
                EXPECT_FALSE(answer.merged);
                EXPECT_FALSE(answer.refused);
            }
            // Otherwise B keeps the document from start, which is what makes its save stale.
            if (c.b_polls_first) b.load();
            // Taken before B saves, as the revision the holder must still have if B is refused.
            const KavDbDocument a_saved = a.held;
            const auto answer = b.save(c.at_b.edit, c.at_b.moves_stock, clock(c.at_b.clock_offset_ms));
            KavDbDocument final = final_document(folder);
            c.check(final);
            if (!c.b_refused.empty()) {
                // A fatal check, because the next line reads the message out of the refusal.
                ASSERT_TRUE(answer.refused);
                EXPECT_EQ(answer.refused->message, c.b_refused);
                EXPECT_EQ(answer.document, std::nullopt);
                // Nothing of B's save was written.
                EXPECT_EQ(final.meta.revision, a_saved.meta.revision);
                continue;
            }
            // gtest evaluates the streamed message only when the check fails, so the refusal is
            // read only when there is one.
            EXPECT_FALSE(answer.refused) << answer.refused->message;
            // A B that polled first saves onto the current document and has nothing to merge with;
            // otherwise A's save lies between.
            EXPECT_EQ(answer.merged, !c.b_polls_first);
            EXPECT_EQ(told(answer), c.b_told);
            EXPECT_EQ(answer.revision, final.meta.revision);
            // B's window shows what the holder holds.
            EXPECT_EQ(b.held.meta.revision, final.meta.revision);
        }
    }
};

TEST_F(SaveChanges, OnOneSharedFile) {
    const auto shared_of = [](const fs::path& folder) { return folder / "share" / "workshop.kavdb"; };
    run(
        [&](const fs::path& folder, Station& a, Station& b) {
            for (Station* s : {&a, &b}) test::share_vault_file(s->dir, shared_of(folder), s == &a ? "Saw-A" : "Saw-B");
            // The first save puts the starting document into the shared file. It has to come after
            // the links, which point A at that file, and before the loads, which read it.
            ASSERT_TRUE(storage::save_workspace_vault(kApp, *a.state, workshop(), std::nullopt));
            a.load();
            b.load();
        },
        [&](const fs::path& folder) { return test::read_document(shared_of(folder)); });
}

TEST_F(SaveChanges, BehindOneLanHost) {
    // Kept outside the callbacks because each host must still be running when the stations save
    // and the result is read. Within a case, back() is the host its start step added.
    std::vector<std::unique_ptr<test::RunningHost>> hosts;
    run(
        [&](const fs::path& folder, Station& a, Station& b) {
            hosts.push_back(std::make_unique<test::RunningHost>(folder / "host", workshop()));
            for (Station* s : {&a, &b}) test::link_to_host(s->dir, hosts.back()->address(), s == &a ? "Saw-A" : "Saw-B");
            a.load();
            b.load();
        },
        [&](const fs::path&) { return shop_server::host_document(hosts.back()->shared()); });
}

// B's save waited in its outbox while the host was out of reach; meanwhile A saved three times.
// The queue's flush applies B's changes onto what the host holds then: A's work and B's both stay,
// and a queued commit whose stock another station used is set aside and told, not clamped.
TEST_F(SaveChanges, AQueuedSaveIsAppliedOntoWhatTheHostHoldsWhenItIsSent) {
    test::RunningHost host(root() / "host", workshop());
    Station a{root() / "station-a", std::make_unique<storage::ShopServerManagedState>(system_calls()), {}};
    Station b{root() / "station-b", std::make_unique<storage::ShopServerManagedState>(system_calls()), {}};
    for (Station* s : {&a, &b}) {
        s->state->set_data_dir(s->dir);
        test::link_to_host(s->dir, host.address(), s == &a ? "Saw-A" : "Saw-B");
        s->load();
    }
    // Queued at B, as its save is when the host does not answer.
    const auto queue = [&](const std::function<void(KavDbDocument&)>& edit, std::optional<kavdb::StockTransactionDelta> delta) {
        // Each queued save starts from b.held, which does not move between the two calls. Both
        // entries therefore carry changes against the same base and the same anchor revision, and
        // the second document does not contain the first one's edit.
        KavDbDocument document = b.held;
        edit(document);
        document.meta.revision = b.held.meta.revision + 1;
        if (delta) document.stock_ledger_table.insert(document.stock_ledger_table.begin(), delta->ledger_entry);
        const auto changes = kavdb::changes_between(b.held, document, platform::now_unix_ms());
        ASSERT_TRUE(storage::append_outbox_entry({.outbox = b.dir / storage::kOutboxFileName,
                                                  .remote_cache = b.dir / "remote-cache.kavdb",
                                                  .backups_dir = b.dir / "backups", .anchor_revision = b.held.meta.revision,
                                                  .document = document, .delta = delta, .changes = &changes}));
    };
    queue([](KavDbDocument& d) { row_of(d.plates_table, "p1").max_quantity = 12; }, std::nullopt);
    // Takes both sheets of p2, which B's page still believes are there.
    queue([](KavDbDocument& d) { row_of(d.plates_table, "p2").max_quantity = 0; }, taking("tx-b", "p2", 2));
    for (int i = 0; i < 3; ++i) {
        a.save([&](KavDbDocument& d, kavdb::StockTransactionDelta*) {
            d.customers_table.push_back({.id = "a-" + std::to_string(i), .name = "A"});
        });
    }
    // This leaves one sheet of p2, too few for the two B has queued. One sheet rather than none
    // also lets the checks tell a refusal from a count clamped to zero.
    a.save([](KavDbDocument& d, kavdb::StockTransactionDelta* delta) {
        row_of(d.plates_table, "p2").max_quantity = 1;
        *delta = taking("tx-a", "p2", 1);
    }, true);

    // B makes no new save; this sync check is what sends the queue.
    const auto synced = storage::check_vault_sync(kApp, *b.state, b.held.meta.revision);
    ASSERT_TRUE(synced) << synced.error();
    KavDbDocument held = shop_server::host_document(host.shared());
    // The first entry needs no stock that A took, so it must go through although the one after it
    // is refused.
    EXPECT_EQ(row_of(held.plates_table, "p1").max_quantity, 12u);
    // 2 - 1 = 1: only A's sheet is gone.
    EXPECT_EQ(row_of(held.plates_table, "p2").max_quantity, 1u) << "the queued commit's stock was taken already";
    // The two customers at the start and A's three.
    EXPECT_EQ(held.customers_table.size(), 5u);
    EXPECT_TRUE(std::ranges::none_of(held.stock_ledger_table, [](const auto& e) { return e.tx_id == "tx-b"; }));
    // Kept aside and told, never dropped.
    const auto& kept = synced->status.kept_aside;
    EXPECT_TRUE(std::ranges::any_of(kept, [](const auto& k) { return k.reason == storage::kStockRefusedOutboxSuffix; }))
        << synced->status.to_json();
    // The outbox must be gone after the flush, so the refused entry is not left there to be sent
    // again.
    EXPECT_FALSE(fs::exists(b.dir / storage::kOutboxFileName));
}

}  // namespace
}  // namespace korva
