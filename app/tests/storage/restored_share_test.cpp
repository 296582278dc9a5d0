// Three stations on one shared file, through the real commands, while the share is put back to
// an older copy and written on: no acknowledged record is lost (it is in the file, or in the copy
// of the newer history kept beside it), and every station that had seen the newer history is told.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

#include <fmt/format.h>

#include "platform/clock.hpp"
#include "storage/kept_aside_apply.hpp"
#include "storage/vault_commands.hpp"
#include "storage_fixture.hpp"

namespace korva {
namespace {

namespace fs = std::filesystem;
using kavdb::KavDbDocument;
using test::kApp;

// One station: its own process state, kept from command to command as the program keeps it.
struct Station {
    // Names the station's folder and is also the name by which heard() finds the kept copies that
    // concern this station. It has to stay declared before `dir`, which is built from it.
    std::string label;
    fs::path dir;
    // Declared before `state`, which is built on its calls: members are constructed in this order
    // and destroyed in reverse, so the fake outlives its user.
    test::FakeSystem system;
    storage::ShopServerManagedState state;
    // The document as this station last received it. It is the base of the next save and supplies
    // the revision a poll reports, so after a restore it can be ahead of the file.
    KavDbDocument held;
    // The largest number of newer copies under this station's name seen in one status. Above 0
    // means the station has been told.
    std::size_t told = 0;

    // The folder is built from `label`, not from `name`, because `name` has already been moved
    // from at that point.
    Station(std::string name, const fs::path& root, const fs::path& shared, const platform::EnvironmentReader& environment)
        : label(std::move(name)), dir(root / label), system(environment), state(system.calls()) {
        state.set_data_dir(dir);
        test::share_vault_file(dir, shared, label);
    }
    // Each command's status passes through here, so it does not matter whether a load, a poll or a
    // save brings the news.
    void heard(const storage::StorageStatus& status) {
        std::size_t copies = 0;
        for (const auto& kept : status.kept_aside) {
            copies += kept.kind == storage::kKeptNewerCopy && kept.station == label ? 1 : 0;
        }
        // The maximum keeps the fact of having been told, even if a later status lists fewer
        // copies.
        told = std::max(told, copies);
    }
    // Needs a vault that exists. A failed assertion leaves only this method, not the case that
    // called it, which is why the tests check HasFatalFailure after the run.
    void load() {
        auto loaded = storage::load_workspace_vault(kApp, state);
        ASSERT_TRUE(loaded && *loaded);
        heard((*loaded)->status);
        held = (*loaded)->document;
    }
    void poll() {
        auto polled = storage::check_vault_sync(kApp, state, held.meta.revision);
        ASSERT_TRUE(polled) << polled.error();
        heard(polled->status);
        // No document in the answer means there is nothing to take, and the held one stays.
        if (polled->document) held = *polled->document;
    }
    // A customer and a sheet taken, as one save with its delta.
    void save(const std::string& id, std::set<std::string>& acknowledged) {
        // The change is made on a copy, so a failed save leaves `held` as it was.
        KavDbDocument document = held;
        // Counted from what the station holds, without a look at the file. After a restore this
        // number can therefore skip ahead of the file's or repeat one that is already used there.
        document.meta.revision = held.meta.revision + 1;
        document.customers_table.push_back({.id = id, .name = id, .updated_at = "2026-03-01T00:00:00.000Z"});
        auto delta = test::delta_with("tx-" + id, document.meta.revision);
        delta.ledger_entry.timestamp_ms = platform::now_unix_ms();
        // The delta and the document have to describe the same change: one ledger row at the front
        // and one plate fewer of "p1", which the loop below takes off.
        delta.deduct_plates = {{.plate_id = "p1", .count = 1}};
        document.stock_ledger_table.insert(document.stock_ledger_table.begin(), delta.ledger_entry);
        for (auto& plate : document.plates_table) {
            if (plate.id == "p1" && plate.max_quantity) --*plate.max_quantity;
        }
        auto saved = storage::save_workspace_vault(kApp, state, document, delta);
        ASSERT_TRUE(saved) << saved.error();
        heard(saved->status);
        held = saved->document;
        // Reached only when the save succeeded, so the set holds just the records the station was
        // promised.
        acknowledged.insert(id);
    }
};

// Stands for a share restored from a backup: the raw bytes are kept and written back without any
// storage command, so no station learns of it from the write itself. keep() has to come before
// put_back(), or the file would be emptied.
struct Share {
    fs::path path;
    std::string snapshot;
    void keep() { snapshot = test::read_file(path); }
    void put_back() const { test::write_file(path, snapshot); }
};

// What a case works with. The acknowledged ids of the three stations go into one set, since a
// record must survive whoever saved it.
struct Stations {
    std::unique_ptr<Station> a, b, c;
    Share share;
    std::set<std::string> acknowledged;
    void save(Station& station, std::initializer_list<std::string> ids) {
        for (const auto& id : ids) station.save(id, acknowledged);
    }
};

// `told` names exactly the stations that must hear of a kept newer copy. One that is missing from
// it must not be told.
struct Case {
    std::string name;
    std::function<void(Stations&)> run;
    std::set<std::string> told;
};

// The restored copy is written on by B's saves before A, which had seen more, saves again.
Case written_on_by(std::vector<std::string> saves) {
    return {fmt::format("written on by {} saves before the station that saw more saves", saves.size()),
            [saves](Stations& s) {
                s.save(*s.a, {"a1"});
                s.b->poll();
                s.share.keep();
                s.save(*s.a, {"a2", "a3", "a4", "a5"});
                s.share.put_back();
                // Counting one revision per save from the start at 1, the snapshot is at 2 and A
                // has reached 6. Two saves by B bring the restored file to 4, still below A; five
                // bring it to 7, past A. A must be told in both cases, so comparing revisions is
                // not enough. B held only revision 2 and lost sight of nothing.
                for (const auto& id : saves) s.b->save(id, s.acknowledged);
                s.save(*s.a, {"a6"});
            },
            {"Saw-A"}};
}

std::vector<Case> cases() {
    return {
        {"pure restore: nobody writes on the older copy",
         [](Stations& s) {
             s.save(*s.a, {"a1", "a2"});
             s.b->poll();
             // The snapshot is what B holds, revision 3, while A goes on to 5. After the restore B
             // finds its own document again, and only A misses something.
             s.share.keep();
             s.save(*s.a, {"a3", "a4"});
             s.share.put_back();
             s.a->poll();
             s.b->poll();
         },
         {"Saw-A"}},
        {"B first: B finds it and writes on it, then A comes back to the same revision it saw",
         [](Stations& s) {
             s.save(*s.a, {"a1"});
             s.share.keep();
             s.save(*s.a, {"a2"});
             s.b->poll();
             s.save(*s.a, {"a3"});
             s.share.put_back();
             s.b->poll();
             // B saw revision 3 and goes back to the restored 2, so these two saves make 3 and 4.
             // A also holds a revision 4, but from the other history: the number matches while the
             // content differs.
             s.save(*s.b, {"b1", "b2"});
             s.a->poll();
         },
         {"Saw-A", "Saw-B"}},
        {"C advances: a station that never saw the newer history writes past every revision",
         [](Stations& s) {
             s.save(*s.a, {"a1"});
             s.share.keep();
             s.save(*s.a, {"a2", "a3"});
             s.b->poll();
             s.share.put_back();
             // This is C's first load, as the set-up loads only B. C therefore starts from the
             // restored revision 2 and its four saves reach 6, past the 4 that A and B saw, with
             // nothing to tell it of the other history.
             s.c->load();
             s.save(*s.c, {"c1", "c2", "c3", "c4"});
             s.a->poll();
             s.b->poll();
             s.c->poll();
         },
         {"Saw-A", "Saw-B"}},
        written_on_by({"b1", "b2"}),
        written_on_by({"b1", "b2", "b3", "b4", "b5"}),
    };
}

// The id is fetched through a function because customers and ledger rows keep it in different
// fields. Empty rows hold nothing.
template <class Rows, class Id>
bool holds(const Rows& rows, const std::string& id, Id id_of) {
    return std::ranges::any_of(rows, [&](const auto& row) { return id_of(row) == id; });
}

class RestoredShare : public test::StationTest {
protected:
    // The case run from a shared file first written by A with one customer and 40 plates.
    void run(const Case& c, const fs::path& folder, Stations& s) {
        const fs::path shared = folder / "share" / "workshop.kavdb";
        s.share.path = shared;
        s.a = std::make_unique<Station>("Saw-A", folder, shared, environment());
        s.b = std::make_unique<Station>("Saw-B", folder, shared, environment());
        s.c = std::make_unique<Station>("Saw-C", folder, shared, environment());
        KavDbDocument start = test::document_at(1, "db-shop");
        start.plates_table = {{.id = "p1", .material_id = "m1", .label = "2440x1220", .max_quantity = kPlates}};
        start.customers_table = {{.id = "c-old", .name = "Ali", .updated_at = "2026-01-01T00:00:00.000Z"}};
        s.a->held = test::document_at(0, "db-shop");
        // The first save creates the shared file. It has no delta, since it sets up the stock and
        // takes none.
        auto first = storage::save_workspace_vault(kApp, s.a->state, start, std::nullopt);
        ASSERT_TRUE(first) << first.error();
        s.a->held = first->document;
        // B starts from the shared document, while C is left unloaded so that a case can bring it
        // in later as a station that has seen nothing.
        s.b->load();
        c.run(s);
    }
    // Has to be at least the number of saves in the longest case, as each takes one plate. That
    // case has 11: six by A and five by B.
    static constexpr std::uint32_t kPlates = 40;
};

const auto customer_id = [](const kavdb::CustomerRow& row) { return row.id; };
const auto tx_id = [](const kavdb::StockLedgerEntry& row) { return row.tx_id; };

TEST_F(RestoredShare, NoAcknowledgedRecordIsLostAndEveryStationThatSawMoreIsTold) {
    int n = 0;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        Stations s;
        // Each case gets a folder of its own, so no kept copy or station setting carries over into
        // the next.
        run(c, root() / ("case-" + std::to_string(n++)), s);
        if (HasFatalFailure()) return;
        const fs::path& shared = s.share.path;

        const KavDbDocument file = test::read_document(shared);
        std::vector<KavDbDocument> kept;
        for (const auto& entry : fs::directory_iterator(shared.parent_path())) {
            const std::string name = entry.path().filename().string();
            // The ".about" files beside the copies share their prefix but are not read as vault
            // documents.
            if (name.starts_with("workshop.kavdb.kept-") && !name.ends_with(".about")) {
                kept.push_back(test::read_document(entry.path()));
            }
        }
        EXPECT_TRUE(holds(file.customers_table, "c-old", customer_id)) << "a customer nobody deleted is gone";
        for (const std::string& id : s.acknowledged) {
            // The customer and its ledger row have to be in the same document. One in the file and
            // the other in a copy would be half a save, and counts as lost.
            const bool in_file = holds(file.customers_table, id, customer_id) && holds(file.stock_ledger_table, "tx-" + id, tx_id);
            const bool offered = std::ranges::any_of(kept, [&](const KavDbDocument& copy) {
                return holds(copy.customers_table, id, customer_id) && holds(copy.stock_ledger_table, "tx-" + id, tx_id);
            });
            EXPECT_TRUE(in_file || offered) << id << " is neither in the file nor in a kept copy";
        }
        for (const Station* station : {s.a.get(), s.b.get(), s.c.get()}) {
            // Checked both ways: a station that missed the news fails, and so does one that was
            // told without having seen the newer history.
            EXPECT_EQ(station->told > 0, c.told.contains(station->label)) << station->label;
        }
    }
}

// An administrator at A brings back every kept copy of the newer history, oldest first: every
// acknowledged customer and its stock transaction is in the file, each plate taken once, and the
// stations that saw nothing of it take the file by their polls.
TEST_F(RestoredShare, BroughtBackEveryAcknowledgedRecordIsInTheFileWithItsStockOnce) {
    int n = 0;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        Stations s;
        run(c, root() / ("apply-" + std::to_string(n++)), s);
        if (HasFatalFailure()) return;
        std::size_t applied = 0;
        for (const auto& kept : storage::get_kept_aside(s.a->state)) {
            // Other kinds of kept files may be listed too, and they are not part of the history to
            // bring back.
            if (kept.kind != storage::kKeptNewerCopy) continue;
            auto brought = storage::apply_kept_aside(kApp, s.a->state, kept.path);
            ASSERT_TRUE(brought) << kept.path << ": " << brought.error();
            // Each save added a customer and a ledger row under new ids, so the two histories can
            // be joined without a choice between them.
            EXPECT_TRUE(brought->conflicts.empty()) << brought->to_json();
            EXPECT_EQ(brought->stock_not_applied, 0u) << brought->to_json();
            ++applied;
        }
        // Without this, a case that kept no copy at all would pass through the loop unnoticed.
        EXPECT_GT(applied, 0u);
        const KavDbDocument file = test::read_document(s.share.path);
        EXPECT_TRUE(holds(file.customers_table, "c-old", customer_id));
        for (const std::string& id : s.acknowledged) {
            EXPECT_TRUE(holds(file.customers_table, id, customer_id)) << id;
            EXPECT_TRUE(holds(file.stock_ledger_table, "tx-" + id, tx_id)) << id;
        }
        ASSERT_EQ(file.plates_table.size(), 1u);
        // Each acknowledged save took one plate, whichever history it was in. The pure restore has
        // 4 saves and must leave 36; a copy whose stock was applied twice, or not at all, would
        // give another number.
        EXPECT_EQ(file.plates_table[0].max_quantity, kPlates - s.acknowledged.size());
        // Listed until deleted, marked as brought back, no longer told.
        for (const auto& kept : storage::get_kept_aside(s.a->state)) {
            if (kept.kind == storage::kKeptNewerCopy) {
                EXPECT_GT(kept.applied_at_ms, 0u) << kept.path;
            }
        }
        // C has loaded nothing before this in any case but the one where it writes, so its poll
        // has to bring the whole document.
        for (Station* station : {s.b.get(), s.c.get()}) {
            station->poll();
            // The write id is compared, not the revision, because two histories can reach the same
            // revision with different content.
            EXPECT_EQ(station->held.meta.write_id, file.meta.write_id) << station->label;
        }
    }
}

}  // namespace
}  // namespace korva
