// A kept copy of the vault brought back onto the shared file: measured against the write both
// histories share, every change the file made since stays as the file holds it and is told; with
// no copy of that write, only records the file lacks are added and nothing is removed; stock the
// file no longer holds refuses the whole apply.

#include <gtest/gtest.h>

#include <functional>

#include <fmt/format.h>

#include "storage/kept_aside_apply.hpp"
#include "storage/vault_commands.hpp"
#include "storage_fixture.hpp"

namespace korva {
namespace {

namespace fs = std::filesystem;
using kavdb::CustomerRow;
using kavdb::KavDbDocument;
using test::kApp;

// Name and time are the same in every row, so two rows with one id differ only in the phone or
// email a case sets.
CustomerRow customer(std::string id, std::optional<std::string> phone = std::nullopt,
                     std::optional<std::string> email = std::nullopt) {
    return {.id = std::move(id), .name = "N", .phone = std::move(phone), .email = std::move(email),
            .updated_at = "2026-01-01T00:00:00.000Z"};
}

// The starting point of all three documents: the write id and the prior ids form the history by
// which a shared write can be found, and the plate row starts at 10, the number the stock cases
// count from.
KavDbDocument written(std::uint64_t revision, std::string write_id, std::vector<std::string> prior) {
    KavDbDocument document = test::document_at(revision, "db-shop");
    document.meta.write_id = std::move(write_id);
    document.meta.prior_write_ids = std::move(prior);
    document.plates_table = {{.id = "p1", .material_id = "m1", .label = "2440x1220", .max_quantity = 10}};
    return document;
}

// Points into the document's own table, so the result is valid only while that document lives and
// its table is unchanged. Null when no row has the id.
const CustomerRow* find(const KavDbDocument& document, std::string_view id) {
    for (const auto& row : document.customers_table) {
        if (row.id == id) return &row;
    }
    return nullptr;
}

// One scenario: `edit` changes the documents in memory before they are sealed to disk, `check`
// judges the outcome afterwards.
struct Case {
    std::string name;
    // Edits of the three documents: the shared write, the kept copy on it, the file on it.
    std::function<void(KavDbDocument& common, KavDbDocument& kept, KavDbDocument& file)> edit;
    // Whether the shared write's document lies beside the vault.
    bool common_kept = true;
    // Gets the file as read back after the apply. A failed ASSERT inside it leaves only this
    // function, so the caller's own checks still run.
    std::function<void(const Result<storage::KeptAsideApplied>&, const KavDbDocument& file)> check;
};

// Matches on id, field and outcome together. An empty field stands for a conflict over the whole
// row, as when one side removed it and the other edited it.
bool has_conflict(const storage::KeptAsideApplied& applied, std::string_view id, std::string_view field,
                  std::string_view outcome) {
    return std::ranges::any_of(applied.conflicts, [&](const kavdb::ChangeConflict& c) {
        return c.id == id && c.field == field && c.outcome == outcome;
    });
}

std::vector<Case> cases() {
    return {
        {"a field only the kept copy changed is taken; one both changed keeps the file's value and is told",
         [](KavDbDocument& common, KavDbDocument& kept, KavDbDocument& file) {
             common.customers_table = {customer("c1", "100", "a@x")};
             // Against the shared write the kept copy changed both fields and the file only the
             // phone, so the phone stays 300 and the email becomes b@x.
             kept.customers_table = {customer("c1", "200", "b@x")};
             file.customers_table = {customer("c1", "300", "a@x")};
         },
         true,
         [](const Result<storage::KeptAsideApplied>& applied, const KavDbDocument& file) {
             ASSERT_TRUE(applied) << applied.error();
             EXPECT_EQ(find(file, "c1")->phone, "300");
             EXPECT_EQ(find(file, "c1")->email, "b@x");
             EXPECT_TRUE(has_conflict(*applied, "c1", "phone", kavdb::kConflictKeptHeld)) << applied->to_json();
             EXPECT_TRUE(applied->from_common_copy);
         }},
        {"a removal stands where the file left the row alone, not where it changed it",
         [](KavDbDocument& common, KavDbDocument& kept, KavDbDocument& file) {
             common.customers_table = {customer("c-alone"), customer("c-edited")};
             // The kept copy removed both rows. Only c-alone is still in the file as the shared
             // write had it, so only that removal is carried out.
             kept.customers_table = {};
             file.customers_table = {customer("c-alone"), customer("c-edited", "555")};
         },
         true,
         [](const Result<storage::KeptAsideApplied>& applied, const KavDbDocument& file) {
             ASSERT_TRUE(applied) << applied.error();
             EXPECT_EQ(find(file, "c-alone"), nullptr);
             ASSERT_NE(find(file, "c-edited"), nullptr);
             EXPECT_EQ(find(file, "c-edited")->phone, "555");
             EXPECT_TRUE(has_conflict(*applied, "c-edited", "", kavdb::kConflictKeptHeld)) << applied->to_json();
         }},
        {"both took plates: each take stands",
         [](KavDbDocument&, KavDbDocument& kept, KavDbDocument& file) {
             // Counted from the shared 10, the kept copy took 3 and the file took 2, which leaves
             // 10 - 3 - 2 = 5. Taking over either side's number would lose the other's take.
             kept.plates_table[0].max_quantity = 7;
             file.plates_table[0].max_quantity = 8;
         },
         true,
         [](const Result<storage::KeptAsideApplied>& applied, const KavDbDocument& file) {
             ASSERT_TRUE(applied) << applied.error();
             EXPECT_EQ(file.plates_table[0].max_quantity, 5u);
         }},
        {"plates the file no longer holds refuse the whole apply and nothing is written",
         [](KavDbDocument&, KavDbDocument& kept, KavDbDocument& file) {
             // The kept copy took 6 of 10, but the file holds only 3, so the take cannot be made.
             kept.plates_table[0].max_quantity = 4;
             // A harmless addition that would succeed by itself; its absence afterwards shows that
             // a refusal leaves no part of the apply behind.
             kept.customers_table = {customer("c-new")};
             file.plates_table[0].max_quantity = 3;
         },
         true,
         [](const Result<storage::KeptAsideApplied>& applied, const KavDbDocument& file) {
             ASSERT_FALSE(applied);
             // The message must name the plate by its label, so the user can tell which stock is
             // short.
             EXPECT_NE(applied.error().find("2440x1220"), std::string::npos) << applied.error();
             EXPECT_EQ(find(file, "c-new"), nullptr);
             EXPECT_EQ(file.plates_table[0].max_quantity, 3u);
         }},
        {"without the shared write's document: only what the file lacks is added, nothing removed, stock told",
         [](KavDbDocument& common, KavDbDocument& kept, KavDbDocument& file) {
             // This document is not written to disk in this case. Without it, a row missing from
             // the kept copy could be one removed there or one added to the file, so
             // c-gone-at-kept has to stay.
             common.customers_table = {customer("c-both"), customer("c-gone-at-kept")};
             kept.customers_table = {customer("c-both", "999"), customer("c-kept")};
             kept.plates_table[0].max_quantity = 6;
             // Stock changes cannot be measured without the shared write: the file keeps its 10
             // plates and an empty ledger, and the result reports the stock left out.
             kept.stock_ledger_table = {test::ledger_row("tx-kept", 2)};
             file.customers_table = {customer("c-both"), customer("c-gone-at-kept"), customer("c-file")};
         },
         false,
         [](const Result<storage::KeptAsideApplied>& applied, const KavDbDocument& file) {
             ASSERT_TRUE(applied) << applied.error();
             EXPECT_FALSE(applied->from_common_copy);
             // Only c-kept counts. c-both is already in the file, so its phone 999 is not taken
             // over.
             EXPECT_EQ(applied->customers, 1u);
             EXPECT_EQ(applied->stock_not_applied, 1u);
             EXPECT_NE(find(file, "c-kept"), nullptr);
             EXPECT_NE(find(file, "c-gone-at-kept"), nullptr);
             EXPECT_NE(find(file, "c-file"), nullptr);
             EXPECT_EQ(find(file, "c-both")->phone, std::nullopt);
             EXPECT_EQ(file.plates_table[0].max_quantity, 10u);
             EXPECT_TRUE(file.stock_ledger_table.empty());
         }},
    };
}

class KeptCopyApply : public test::StationTest {};

TEST_F(KeptCopyApply, OntoTheFileAsChangesNothingWrittenOver) {
    int n = 0;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // Each case has its own vault, station and configuration, so set-aside files from one case
        // cannot be listed in the next.
        const fs::path folder = root() / ("case-" + std::to_string(n++));
        const fs::path vault = folder / "share" / "workshop.kavdb";
        fs::create_directories(vault.parent_path());
        test::FakeSystem system(environment());
        storage::ShopServerManagedState station(system.calls());
        station.set_data_dir(folder / "station");
        storage::StorageConfig config;
        config.mode = storage::StorageMode::CUSTOM_FILE_PATH;
        config.custom_vault_path = vault.string();
        config.machine_label = "Saw-A";
        ASSERT_TRUE(storage::save_storage_config(folder / "station", config));

        KavDbDocument common = written(1, "aaaa", {});
        // Kept copy and file are both revision 2 with different write ids: two histories that part
        // after "aaaa". The revision number alone could not tell them apart.
        KavDbDocument kept = written(2, "bbbb", {"aaaa"});
        KavDbDocument file = written(2, "cccc", {"aaaa"});
        c.edit(common, kept, file);
        test::write_file(vault, test::sealed_text(file));
        fs::path kept_path = vault;
        // Appends to the file name, so the copy lies beside the vault; `/=` would name something
        // inside it.
        kept_path += ".kept-2-100";
        test::write_file(kept_path, test::sealed_text(kept));
        if (c.common_kept) {
            // The document whose own write id is "aaaa", the base both sides are measured against.
            // When it is left out, the apply must fall back to adding only.
            fs::path older = vault;
            older += ".older-1-50";
            test::write_file(older, test::sealed_text(common));
        }
        auto applied = storage::apply_kept_aside(kApp, station, kept_path.string());
        // Read back from disk, so the checks judge what was written and not only what the call
        // reported. It is read after a refusal too.
        const KavDbDocument now = test::read_document(vault);
        c.check(applied, now);
        if (applied) {
            // Written as a write of its own on top of the file.
            EXPECT_TRUE(kavdb::history_holds(now.meta, "cccc"));
            // One above the file's revision 2, even though the kept copy was also at 2.
            EXPECT_EQ(now.meta.revision, 3u);
        } else {
            // The file still carries its old write id, so the refused apply wrote nothing over it.
            EXPECT_EQ(now.meta.write_id, "cccc");
        }
    }
}

// Only what the status lists is taken: nothing outside it is read or written.
TEST_F(KeptCopyApply, APathNotListedIsRefused) {
    use_shared_file(shared());
    fs::create_directories(shared().parent_path());
    test::write_file(shared(), test::sealed_text(written(2, "cccc", {"aaaa"})));
    const fs::path elsewhere = root() / "elsewhere.kavdb";
    test::write_file(elsewhere, test::sealed_text(written(2, "bbbb", {"aaaa"})));
    // A readable copy outside the listing, the live vault itself, and a path that starts like a
    // kept name but climbs back out through "..".
    for (const fs::path& path : {elsewhere, shared(), fs::path(shared().string() + ".kept-2-1/../workshop-shared.kavdb")}) {
        auto applied = storage::apply_kept_aside(kApp, state(), path.string());
        ASSERT_FALSE(applied) << path;
        // The message repeats the path exactly as it was asked for, with ".." left in.
        EXPECT_EQ(applied.error(), fmt::format("Nothing set aside is kept at {}.", path.string()));
    }
    // Checked once after all three refusals: the vault still holds its own write.
    EXPECT_EQ(test::read_document(shared()).meta.write_id, "cccc");
}

}  // namespace
}  // namespace korva
