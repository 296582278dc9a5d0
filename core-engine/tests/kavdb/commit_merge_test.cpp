// The commit of a save and the merge of a stale document, on small documents built here.

#include <gtest/gtest.h>

#include <functional>

#include "kavdb/commit.hpp"
#include "kavdb/merge.hpp"

using namespace korva;
using namespace korva::kavdb;

namespace {

// Documents start at schema version 1, so a 2 in a commit's result shows that the commit raised
// it.
KavDbDocument document(std::uint64_t revision) {
    KavDbDocument doc;
    doc.meta = {.schema_version = 1, .db_id = "db", .revision = revision, .updated_by = "host"};
    return doc;
}

// Revision 99 and the label "sender" differ from what a commit stamps on a ledger row, so a test
// can see whether the row was rewritten or kept as it was sent.
StockTransactionDelta delta_with(std::string tx_id) {
    StockTransactionDelta delta;
    delta.ledger_entry = {.tx_id = std::move(tx_id), .revision = 99, .machine_label = "sender",
                          .event_kind = "JOB_COMMIT"};
    return delta;
}

// The offcuts share the material "m", so whether two of them count as the same stock depends on
// size and grain alone.
OffcutRow offcut(std::string id, Mm w, Mm h, std::uint32_t q, GrainDirection g = GrainDirection::NONE,
                 bool grain = false) {
    return {.id = std::move(id), .material_id = "m", .width = w, .height = h, .quantity = q,
            .has_grain = grain, .grain_direction = g};
}

// A plate without a quantity is not counted: returning pieces to it leaves it without a number.
PlateRow plate(std::string id, std::optional<std::uint32_t> quantity) {
    return {.id = std::move(id), .material_id = "m", .max_quantity = quantity};
}

// When `updated_at` is absent, `created_at` serves as the job's version in a merge, while the
// order of the jobs in the result follows `created_at`.
JobRow job(std::string id, std::string created, std::optional<std::string> updated = std::nullopt) {
    return {.id = std::move(id), .created_at = std::move(created), .updated_at = std::move(updated)};
}

AuditLogEntry audit(std::string id, std::uint64_t t, std::string action = "X",
                    std::optional<std::string> target = std::nullopt) {
    return {.id = std::move(id), .timestamp_ms = t, .machine_label = "PC", .action = std::move(action),
            .target_id = std::move(target)};
}

// Calls the commit at the fixed time 777 and passes no `started_from`, so a stale save made
// through this helper is merged without knowing which document the station began with. A null
// delta stands for a plain save.
KavDbDocument commit(const KavDbDocument& held, std::uint64_t base, const KavDbDocument& sent,
                     const StockTransactionDelta* delta, std::string_view label = "Station") {
    return apply_transaction_delta(
        {.held = held, .base_revision = base, .sent = sent, .delta = delta, .machine_label = label, .now_ms = 777});
}

std::vector<std::string> ids_of_kept(const KavDbDocument& document) {
    std::vector<std::string> ids;
    for (const CommittedTransaction& kept : document.committed_transactions) ids.push_back(kept.tx_id);
    return ids;
}

std::vector<std::string> ids_of(const auto& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.id);
    return out;
}

TEST(TransactionCommit, AlreadyCommittedReturnsTheHeldDocument) {
    KavDbDocument held = document(5);
    held.stock_ledger_table.push_back({.tx_id = "tx-1"});
    const KavDbDocument sent = document(9);
    const auto padded = delta_with(" tx-1 ");
    // The id is trimmed before it is looked up in the ledger, so " tx-1 " finds "tx-1". A match
    // returns the held document whole: the revision stays 5 and nothing of the sent document is
    // taken.
    EXPECT_EQ(commit(held, 5, sent, &padded), held);
    // A tx_id of white space only never counts as committed.
    held.stock_ledger_table.push_back({.tx_id = ""});
    // Trimmed, this id equals the empty one just put in the ledger, so a plain comparison would
    // swallow the save. Revision 6 shows that it went through.
    const auto blank = delta_with("   ");
    EXPECT_EQ(commit(held, 5, sent, &blank).meta.revision, 6u);
}

TEST(TransactionCommit, CurrentBaseTakesTheSentDocument) {
    KavDbDocument held = document(5);
    held.audit_log_table = {audit("h1", 50)};
    KavDbDocument sent = document(5);
    // A blank id in the sent document must not replace the workspace's own, so the result keeps
    // "db" from the held document.
    sent.meta.db_id = "  ";
    sent.plates_table = {plate("p", 3)};
    sent.audit_log_table = {audit("s1", 60)};
    auto delta = delta_with("tx-2");
    // The sent plate already shows 3 after the station took its 2. Replaying the delta here would
    // leave 1.
    delta.deduct_plates = {{"p", 2}};
    delta.audit_entry = audit("a", 70);
    // The blank label of the audit entry falls back to the label of the commit. That one is blank
    // too in the call below, so both end as "Workshop-PC".
    delta.audit_entry->machine_label = "  ";
    const KavDbDocument result = commit(held, 5, sent, &delta, "  ");
    EXPECT_EQ(result.meta.schema_version, 2u);
    EXPECT_EQ(result.meta.db_id, "db");
    EXPECT_EQ(result.meta.revision, 6u);
    EXPECT_EQ(result.meta.updated_at_ms, 777u);
    EXPECT_EQ(result.meta.updated_by, "Workshop-PC");
    EXPECT_EQ(result.plates_table[0].max_quantity, 3u);  // the delta is not applied again
    ASSERT_EQ(result.stock_ledger_table.size(), 1u);
    // A ledger row added by the commit takes the new revision and the commit's label in place of
    // the 99 and "sender" it came with.
    EXPECT_EQ(result.stock_ledger_table[0].revision, 6u);
    EXPECT_EQ(result.stock_ledger_table[0].machine_label, "Workshop-PC");
    // The holder's log is merged in even when the rest comes from the sent document, so h1 is not
    // lost. Entries run from newest to oldest: 70, 60, 50.
    EXPECT_EQ(ids_of(result.audit_log_table), (std::vector<std::string>{"a", "s1", "h1"}));
    EXPECT_EQ(result.audit_log_table[0].machine_label, "Workshop-PC");

    // The sent ledger already holds the entry: it keeps what its maker wrote.
    sent.stock_ledger_table = {{.tx_id = "tx-2", .revision = 42, .machine_label = "maker"}};
    // The held ledger does not know tx-2, so this is a new commit and not a resend. The row in the
    // sent ledger stops a second one from being added.
    const KavDbDocument again = commit(held, 5, sent, &delta);
    ASSERT_EQ(again.stock_ledger_table.size(), 1u);
    EXPECT_EQ(again.stock_ledger_table[0].revision, 42u);
    EXPECT_EQ(again.stock_ledger_table[0].machine_label, "maker");
}

TEST(TransactionCommit, RevisionSaturatesAndRetentionHolds) {
    // This is the largest 64-bit value. Adding 1 would wrap to 0 and make the newest document look
    // like the oldest, so the revision stays at the maximum.
    KavDbDocument held = document(18446744073709551615u);
    KavDbDocument sent = document(0);
    // The ids run from "0" to "300", one row more than the ledger keeps. The row at the back is
    // the one dropped, which leaves "299" last.
    for (std::uint64_t i = 0; i < 301; ++i) sent.stock_ledger_table.push_back({.tx_id = std::to_string(i)});
    const KavDbDocument result = commit(held, 18446744073709551615u, sent, nullptr);
    EXPECT_EQ(result.meta.revision, 18446744073709551615u);
    EXPECT_EQ(result.stock_ledger_table.size(), 300u);
    EXPECT_EQ(result.stock_ledger_table.back().tx_id, "299");

    std::vector<AuditLogEntry> log;
    for (std::uint64_t i = 0; i < 2000; ++i) log.push_back(audit("a" + std::to_string(i), 10 + i));
    // The log is full with times 10 to 2009. An entry of time 1 is older than them all, so the new
    // entry itself falls off and the size stays 2000.
    insert_audit_entry(log, audit("oldest", 1));
    EXPECT_EQ(log.size(), 2000u);
    EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const auto& e) { return e.id == "oldest"; }));
}

// A station resends a commit whose answer it lost; meanwhile more than the ledger's 300 rows
// were committed. The resend is still recognised, on either path, and moves no stock again.
TEST(TransactionCommit, ResendRecognisedAfterItsLedgerRowAgedOut) {
    KavDbDocument held = document(5);
    held.plates_table = {plate("p", 10)};
    StockTransactionDelta first = delta_with("tx-first");
    first.deduct_plates = {{.plate_id = "p", .count = 1}};
    KavDbDocument sent = held;
    sent.plates_table = {plate("p", 9)};
    // This commit records tx-first both in the ledger and among the remembered transactions, and
    // brings the revision to 6.
    KavDbDocument now = commit(held, 5, sent, &first);
    for (int i = 0; i < 320; ++i) {
        // Later saves come from pages that never read the remembered ids back.
        KavDbDocument page = now;
        page.committed_transactions.clear();
        const StockTransactionDelta other = delta_with("tx-other-" + std::to_string(i));
        // Each save is based on the current revision and copies the plate as it stands, so the
        // stock stays at 9 while 320 new ledger rows push out the first one. Since the page's own
        // list was cleared, the remembered ids have to be carried over from the held document.
        now = commit(now, now.meta.revision, page, &other);
    }
    // The rest of the test means something only if the ledger row is really gone; then the
    // remembered ids alone can recognise the resend.
    ASSERT_TRUE(std::none_of(now.stock_ledger_table.begin(), now.stock_ledger_table.end(),
                             [](const auto& e) { return e.tx_id == "tx-first"; }));
    ASSERT_EQ(now.plates_table[0].max_quantity, 9u);
    // Base 5 takes the stale path, where a replay would lower the plate from 9 to 8. The current
    // revision takes the direct path, where the sent document would replace the held one.
    // Comparing whole documents also catches a revision that moved.
    for (const std::uint64_t base : {std::uint64_t{5}, now.meta.revision}) {
        const KavDbDocument resent = commit(now, base, sent, &first);
        EXPECT_EQ(resent, now) << "base " << base;
    }
}

// Each station's ids are bounded by their own count; a flood from one station pushes out only its
// own oldest ids, and nothing is forgotten for its age on the holder's clock.
TEST(TransactionCommit, RememberedTransactionsAreBoundedPerStation) {
    KavDbDocument held = document(5);
    // The values are the id, the time of the commit, the station and the time the transaction was
    // made. Saw-A's entry committed at time 0 must survive a commit made 400 days later.
    held.committed_transactions = {{"tx-a-1", 777, "Saw-A", 10}, {"tx-a-0", 0, "Saw-A", 5}};
    // The station starts exactly at its limit, so one more id has to push out one of its own. New
    // ids go to the front, which makes the last entry the oldest.
    for (std::size_t i = 0; i < kCommittedTransactionsPerStation; ++i) {
        held.committed_transactions.push_back({"tx-" + std::to_string(i), 777, "Station", 700});
    }
    const StockTransactionDelta delta = delta_with("  tx-new ");
    // The call is written out because the `commit` helper fixes the time at 777, and this case
    // needs a clock far ahead of the remembered ids.
    const KavDbDocument result = apply_transaction_delta({.held = held, .base_revision = 5, .sent = document(6),
                                                          .delta = &delta, .machine_label = "Station",
                                                          .now_ms = 400ull * 24 * 60 * 60 * 1000});
    std::vector<std::string> own;
    std::vector<std::string> others;
    // Splitting by station keeps the order within each part, so the front and back of `own` are
    // the station's newest and oldest ids.
    for (const auto& kept : result.committed_transactions) (kept.station == "Station" ? own : others).push_back(kept.tx_id);
    ASSERT_EQ(own.size(), kCommittedTransactionsPerStation);
    EXPECT_EQ(own.front(), "tx-new");
    // The station's ids ended at limit - 1. With "tx-new" in front, that last one is gone and
    // limit - 2 closes the list.
    EXPECT_EQ(own.back(), "tx-" + std::to_string(kCommittedTransactionsPerStation - 2));
    EXPECT_EQ(others, (std::vector<std::string>{"tx-a-1", "tx-a-0"}));
    // The time made comes from the sender's ledger entry and not from the holder's clock. The
    // later check for commits that are too old compares against it.
    EXPECT_EQ(result.committed_transactions.front().made_at_ms, delta.ledger_entry.timestamp_ms);
}

// The seven 2 MiB ids an attack left in a host's document: the next commit keeps none of them,
// and the honest ids around them stay; the kept ids never pass their byte bound.
TEST(TransactionCommit, RememberedTransactionsAreBoundedByBytesAndForm) {
    KavDbDocument held = document(5);
    // Entries given as two values name no station and so do not count towards "Station", yet an id
    // that is too long is still removed from among them.
    held.committed_transactions.push_back({"tx-1765950000000-k3x9q", 700});
    for (int i = 0; i < 7; ++i) held.committed_transactions.push_back({std::string(2u << 20, static_cast<char>('a' + i)), 700});
    held.committed_transactions.push_back({"tx-rev-1765950000000-a0b1c", 700});
    const StockTransactionDelta next = delta_with("tx-1765950000001-zzzzz");
    KavDbDocument result = commit(held, 5, document(6), &next);
    // The new id comes first and the remaining ones keep their order, although oversized entries
    // were removed between them.
    EXPECT_EQ(ids_of_kept(result), (std::vector<std::string>{"tx-1765950000001-zzzzz", "tx-1765950000000-k3x9q",
                                                             "tx-rev-1765950000000-a0b1c"}));

    // Ids at the form's bound: the newest of the station's that fit in its bytes are kept.
    KavDbDocument full = document(5);
    // This many ids of the greatest length fit in a station's bytes. Ten more are added below so
    // that the byte bound has something to drop.
    const std::size_t fitting = kCommittedTransactionsPerStationBytes / kMaxTxIdBytes;
    for (std::size_t i = 0; i < fitting + 10; ++i) {
        std::string id = std::to_string(i);
        // The number in front keeps the ids distinct, and the padding brings each to exactly
        // `kMaxTxIdBytes`, the longest form still accepted.
        full.committed_transactions.push_back({id + std::string(kMaxTxIdBytes - id.size(), 'x'), 700, "Station"});
    }
    result = commit(full, 5, document(6), &next);
    std::size_t bytes = 0;
    for (const CommittedTransaction& kept : result.committed_transactions) bytes += kept.tx_id.size();
    EXPECT_LE(bytes, kCommittedTransactionsPerStationBytes);
    // The new id is shorter than the others but still takes up room: it and `fitting - 1` old ids
    // remain. The old ones are indexes 0 to `fitting - 2`, which is why that index is expected
    // last.
    ASSERT_EQ(result.committed_transactions.size(), fitting);
    EXPECT_EQ(result.committed_transactions.front().tx_id, "tx-1765950000001-zzzzz");
    EXPECT_EQ(result.committed_transactions.back().tx_id, full.committed_transactions[fitting - 2].tx_id);
}

TEST(TransactionCommit, RememberedTransactionsAreWrittenOnlyWhenThereAreSome) {
    KavDbDocument doc = document(5);
    // An empty list leaves its key out of the JSON altogether, so a document without remembered
    // ids is written as if the field did not exist.
    EXPECT_EQ(doc.to_json().find("committed_transactions"), std::string::npos);
    doc.committed_transactions = {{"tx-1", 42}};
    const std::string json = doc.to_json();
    // `made_at_ms` is written even when it is 0, while a station that was not given is left out.
    // Reading the text back must still give an equal document.
    EXPECT_NE(json.find(R"("committed_transactions":[{"tx_id":"tx-1","committed_at_ms":42,"made_at_ms":0}])"), std::string::npos);
    auto read = KavDbDocument::from_json_slice(json);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, doc);
}

TEST(TransactionCommit, StaleBaseReplaysTheStockMovements) {
    KavDbDocument held = document(7);
    // 4294967293 is 2 below the 32-bit maximum. The two returns below add 3 and 2, so the count
    // must stop at 4294967295 instead of wrapping to 2.
    held.plates_table = {plate("counted", 4294967293u), plate("low", 3), plate("free", std::nullopt)};
    held.offcuts_table = {offcut("a", 100, 100, 2), offcut("b", 200, 100, 1), offcut("zero", 10, 10, 0),
                          offcut("v", 500, 800, 1, GrainDirection::VERTICAL, true)};
    KavDbDocument sent = document(6);
    sent.plates_table = {plate("new-plate", 10)};
    auto delta = delta_with("tx-9");
    delta.restore_plates = {{"counted", 3}, {"counted", 2}, {"free", 5}, {"new-plate", 1}};
    // Taking 10 from the 3 pieces of "low" stops at 0. The plate row stays in the table at 0,
    // unlike an offcut row that runs out.
    delta.deduct_plates = {{"low", 10}, {"new-plate", 1}};
    // Removing 2 of 2 empties "a", and taking 5 from the 1 piece of "b" empties it too, so both
    // rows leave. "missing" matches no row and is passed over. The held "zero" row, already at 0,
    // is dropped as well.
    delta.remove_offcuts = {{"a", 2}};
    delta.deduct_offcuts = {{"b", 5}, {"missing", 1}};
    // Joins the VERTICAL row: AUTO with grain, higher than wide.
    delta.added_offcuts = {offcut("x", 500, 800, 3, GrainDirection::AUTO, true), offcut("w", 300, 300, 0),
                           offcut("y", 50, 60, 2, GrainDirection::AUTO, true)};
    const KavDbDocument result = commit(held, 6, sent, &delta);

    EXPECT_EQ(result.plates_table[0].max_quantity, 4294967295u);
    EXPECT_EQ(result.plates_table[1].max_quantity, 0u);
    EXPECT_EQ(result.plates_table[2].max_quantity, std::nullopt);
    ASSERT_EQ(result.plates_table.size(), 4u);
    EXPECT_EQ(result.plates_table[3].max_quantity, 10u);  // reached the result only by the merge
    // Offcuts by area, largest first: v (500x800), then the appended y (VERTICAL, 50x60).
    EXPECT_EQ(ids_of(result.offcuts_table), (std::vector<std::string>{"v", "y"}));
    EXPECT_EQ(result.offcuts_table[0].quantity, 4u);
    EXPECT_EQ(result.offcuts_table[1].grain_direction, GrainDirection::VERTICAL);
    EXPECT_TRUE(result.offcuts_table[1].has_grain);
    EXPECT_EQ(result.meta.db_id, "db");
    // The new revision counts on from the held 7, not from the base or the sent document, which
    // are both at 6.
    EXPECT_EQ(result.meta.revision, 8u);
    EXPECT_EQ(result.stock_ledger_table[0].tx_id, "tx-9");
}

TEST(TransactionCommit, RestoredOffcutsMatchByIdOrStockInTableOrder) {
    KavDbDocument held = document(3);
    // One row shares the restored piece's size, the other only its id. Whichever comes first in
    // the table takes the pieces, so the order of these two rows decides the result.
    held.offcuts_table = {offcut("same-size", 300, 200, 1), offcut("r", 900, 900, 1)};
    auto delta = delta_with("tx");
    // Matches "same-size" first by material, size and grain, although "r" has its id.
    delta.restore_offcuts = {offcut("r", 300, 200, 2)};
    // The 2 pieces join the 1 of "same-size", making 3. That row is at index 1 in the result
    // because the offcuts are sorted by area and 900x900 goes first.
    KavDbDocument result = commit(held, 0, document(0), &delta);
    EXPECT_EQ(result.offcuts_table[1].id, "same-size");
    EXPECT_EQ(result.offcuts_table[1].quantity, 3u);
    // An id match of another size takes the pieces when it comes first.
    held.offcuts_table = {offcut("r", 900, 900, 1), offcut("same-size", 300, 200, 1)};
    result = commit(held, 0, document(0), &delta);
    EXPECT_EQ(result.offcuts_table[0].quantity, 3u);
}

TEST(TransactionCommit, DeltaJobsReplaceOnEqualKeyAndNewOnesGoFirst) {
    KavDbDocument held = document(3);
    // j2 and the coming j3 have the same creation date, so their order in the result shows where a
    // new job is placed among equals.
    held.jobs_table = {job("j1", "2024-05-02", "2024-06-01"), job("j2", "2024-05-01")};
    auto delta = delta_with("tx");
    delta.new_job = job("j3", "2024-05-01");
    // The version equals the held one, and a job from a delta replaces on a tie. That differs from
    // a plain merge without a base, where the held row stays on a tie.
    delta.updated_job = job("j1", "2024-05-02", "2024-06-01");
    delta.updated_job->name = "renamed";
    const KavDbDocument result = commit(held, 1, document(1), &delta);
    // Jobs run from the latest creation date to the earliest: j1 of 2 May leads. j3 and j2 share 1
    // May, and the new one stands ahead.
    EXPECT_EQ(ids_of(result.jobs_table), (std::vector<std::string>{"j1", "j3", "j2"}));
    EXPECT_EQ(result.jobs_table[0].name, "renamed");
    // An older key is dropped.
    delta.updated_job->updated_at = "2024-05-31";
    delta.updated_job->name = "older";
    // 31 May is before the held 1 June, so the update is ignored and the held job keeps its empty
    // name.
    EXPECT_EQ(commit(held, 1, document(1), &delta).jobs_table[0].name, "");
}

TEST(TransactionCommit, StaleBaseWithoutDelta) {
    KavDbDocument held = document(4);
    held.offcuts_table = {offcut("o1", 10, 10, 5)};
    held.stock_ledger_table = {{.tx_id = "t1", .revision = 2, .timestamp_ms = 5}};
    KavDbDocument sent = document(2);
    // The sent copy lists o2 twice. The first row counts and the second is ignored, so the
    // quantity becomes 1 and not 9 or 10. For o1 the holder's 5 stands against the stale 1.
    sent.offcuts_table = {offcut("o1", 10, 10, 1), offcut("o2", 20, 20, 1), offcut("o2", 20, 20, 9)};
    sent.stock_ledger_table = {{.tx_id = "t1", .revision = 9}, {.tx_id = "t2", .revision = 3, .timestamp_ms = 1}};
    const KavDbDocument result = commit(held, 2, sent, nullptr);
    EXPECT_EQ(ids_of(result.offcuts_table), (std::vector<std::string>{"o1", "o2"}));
    EXPECT_EQ(result.offcuts_table[0].quantity, 5u);
    EXPECT_EQ(result.offcuts_table[1].quantity, 1u);
    ASSERT_EQ(result.stock_ledger_table.size(), 2u);
    // The ledger is ordered by revision and not by time: t2 with revision 3 precedes t1 with
    // revision 2, although t1 has the later timestamp. Had the sent copy of t1 with revision 9
    // won, t1 would come first.
    EXPECT_EQ(result.stock_ledger_table[0].tx_id, "t2");
    EXPECT_EQ(result.meta.revision, 5u);
}

TEST(StaleMerge, RowsByIdAndVersion) {
    KavDbDocument held = document(5);
    // Materials carry no version to compare, so without a base the held row stays. Of the two sent
    // rows named m2, the first is taken.
    held.materials_table = {{.id = "m1", .name = "held"}};
    // Versions are compared as text. The held c1 is later by a millisecond and wins; c2 has the
    // same version on both sides, and there the held row stays.
    held.customers_table = {{.id = "c1", .name = "held", .updated_at = "2024-05-01T10:00:00Z"},
                            {.id = "c2", .name = "held", .updated_at = "b"}};
    // j2 was never updated, so its version is the creation date "2024-01-02". The sent
    // "2024-01-02T" is the same text with one more character and therefore counts as later.
    held.jobs_table = {job("j1", "2024-01-01", "2024-05-01T10:00:00Z"), job("j2", "2024-01-02")};
    held.meta.active_material_id = "";
    KavDbDocument sent = document(4);
    sent.materials_table = {{.id = "m1", .name = "sent"}, {.id = "m2", .name = "first"}, {.id = "m2", .name = "second"}};
    sent.customers_table = {{.id = "c1", .name = "sent", .updated_at = "2024-05-01T09:59:59.999Z"},
                            {.id = "c2", .name = "sent", .updated_at = "b"},
                            {.id = "c3", .name = "new"}};
    // Whole seconds with Z sort after the same second with milliseconds.
    sent.jobs_table = {job("j1", "2024-01-01", "2024-05-01T10:00:00Z"), job("j2", "2024-01-02", "2024-01-02T"),
                       job("j3", "2024-01-03")};
    sent.jobs_table[1].name = "newer";
    sent.meta.active_material_id = "mat-2";
    sent.draft_areas_table = {{.id = "a"}};
    KavDbDocument target = held;
    // The merge changes `target` in place, its audit log included. The holder's log is therefore
    // passed separately, from the untouched `held`, so that markers the holder already had can be
    // told from those that have just arrived.
    merge_documents(target, sent, held.audit_log_table);
    EXPECT_EQ(target.materials_table[0].name, "held");
    EXPECT_EQ(target.materials_table[1].name, "first");
    EXPECT_EQ(target.materials_table.size(), 2u);
    EXPECT_EQ(target.customers_table[0].name, "held");
    EXPECT_EQ(target.customers_table[1].name, "held");
    EXPECT_EQ(target.customers_table[2].name, "new");
    // The order follows the creation dates, 3, 2 and 1 January, although j1 has the latest
    // `updated_at` of the three.
    EXPECT_EQ(ids_of(target.jobs_table), (std::vector<std::string>{"j3", "j2", "j1"}));
    EXPECT_EQ(target.jobs_table[1].name, "newer");  // a text that extends the other is greater
    EXPECT_EQ(target.meta.active_material_id, "");
    // The holder has no draft areas of its own here, so the station's one is taken.
    EXPECT_EQ(target.draft_areas_table.size(), 1u);
}

TEST(StaleMerge, JobDeletionMarkers) {
    KavDbDocument held = document(5);
    held.jobs_table = {job("gone-on-station", "3"), job("kept", "2"), job("still-on-station", "1")};
    // "deleted-on-holder" is still in the sent jobs, and this marker keeps it from coming back.
    // The marker for "kept" is in both logs, so it is not news to the holder and does not delete
    // the held job, even though the sent document lacks it.
    held.audit_log_table = {audit("h-del", 10, "JOB_DELETED", "deleted-on-holder"),
                            audit("known", 9, "JOB_DELETED", "kept")};
    KavDbDocument sent = document(4);
    sent.jobs_table = {job("still-on-station", "1"), job("deleted-on-holder", "9"), job("other", "0")};
    // A marker new to the holder deletes "gone-on-station", which the sent jobs no longer contain.
    // "still-on-station" is marked too but is present in the sent jobs, so it stays. A marker
    // without a target deletes nothing.
    sent.audit_log_table = {audit("s-del", 20, "JOB_DELETED", "gone-on-station"),
                            audit("known", 9, "JOB_DELETED", "kept"),
                            audit("s-del2", 19, "JOB_DELETED", "still-on-station"),
                            audit("no-target", 18, "JOB_DELETED")};
    KavDbDocument target = held;
    merge_documents(target, sent, held.audit_log_table);
    EXPECT_EQ(ids_of(target.jobs_table), (std::vector<std::string>{"kept", "still-on-station", "other"}));
    // All markers are kept in the merged log whether or not they deleted anything, newest first by
    // 20, 19, 18, 10 and 9. "known" arrives from both sides and appears once.
    EXPECT_EQ(ids_of(target.audit_log_table),
              (std::vector<std::string>{"s-del", "s-del2", "no-target", "h-del", "known"}));
}

// A base document with a row in every table; each case builds the holder's and the station's
// documents from it, the way two stations change one workspace between polls.
KavDbDocument shared_base() {
    // The cases below pick rows by index, so the order matters: c1, u1, p1, o1 and m come first in
    // their tables. The version 2024-01-01 is earlier than the dates the cases write, so an edit
    // that sets a new date is the later version.
    KavDbDocument base = document(5);
    base.materials_table = {{.id = "m", .name = "Birch", .kerf = 3}, {.id = "m2", .name = "Oak", .kerf = 4}};
    base.plates_table = {plate("p1", 10), plate("p2", 4)};
    base.plates_table[0].label = "2440x1220";
    base.offcuts_table = {offcut("o1", 600, 400, 2), offcut("o2", 300, 300, 1)};
    base.jobs_table = {job("j1", "2024-01-02"), job("j2", "2024-01-01")};
    base.customers_table = {{.id = "c1", .name = "Ali", .updated_at = "2024-01-01"},
                            {.id = "c2", .name = "Ayse", .updated_at = "2024-01-01"}};
    base.roles_table = {{.id = "r1", .name = "Cutter", .updated_at = "2024-01-01"}};
    base.users_table = {{.id = "u1", .name = "Can", .updated_at = "2024-01-01"},
                        {.id = "u2", .name = "Deniz", .updated_at = "2024-01-01"}};
    base.draft_areas_table = {{.id = "a1", .name = "Wall"}};
    return base;
}

// A case receives both copies to change and afterwards sees only the merged result.
// `std::function` lets generic lambdas and plain functions such as `expect_marked_deletions` serve
// alike.
struct MergeCase {
    std::string name;
    std::function<void(KavDbDocument& held, KavDbDocument& sent)> arrange;
    std::function<void(const KavDbDocument& result)> check;
};

// Each case changes copies of the base at the holder (which moved on to revision 6) and at the
// station; `merge` commits the station's document onto the holder's.
template <std::size_t N>
void run_merge_cases(const MergeCase (&cases)[N],
                     const std::function<KavDbDocument(const KavDbDocument& held, const KavDbDocument& sent,
                                                       const KavDbDocument& base)>& merge) {
    // The base is built once and copied for each case, so no change leaks into the next case and
    // `merge` receives the base unchanged.
    const KavDbDocument base = shared_base();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KavDbDocument held = base;
        held.meta.revision = 6;
        KavDbDocument sent = base;
        // The station's document claims revision 6 as well. What makes the save stale is the
        // `base_revision` of 5 that the merges pass.
        sent.meta.revision = 6;
        c.arrange(held, sent);
        c.check(merge(held, sent, base));
    }
}

// Returns a pointer into `rows`, valid as long as that vector is unchanged, or null when no row
// has the id. It serves checks where the position of a row in the result is not part of the rule.
template <class Row>
const Row* row_of(const std::vector<Row>& rows, std::string_view id) {
    for (const Row& row : rows) {
        if (row.id == id) return &row;
    }
    return nullptr;
}

// A stale save (the holder moved on to revision 6) measured against the document its page
// started from: exactly the station's changes land, deleted records stay deleted.
TEST(StaleMerge, StationChangesAgainstItsBase) {
    // The merge compares three documents: what the station changed is the difference between the
    // base and the sent copy, and that difference is put on the held one.
    const MergeCase cases[] = {
        {"a deletion at the station and an unrelated addition at the holder",
         [](auto& held, auto& sent) {
             // No deletion marker is written here. c1 is in the base but missing from the sent
             // copy, so the station deleted it. c9 is in neither, so it must be the holder's
             // addition and stays.
             std::erase_if(sent.customers_table, [](const auto& c) { return c.id == "c1"; });
             std::erase_if(sent.users_table, [](const auto& u) { return u.id == "u1"; });
             sent.roles_table.clear();
             std::erase_if(sent.jobs_table, [](const auto& j) { return j.id == "j2"; });
             held.customers_table.push_back({.id = "c9", .name = "new", .updated_at = "2024-02-01"});
         },
         [](const auto& result) {
             EXPECT_EQ(ids_of(result.customers_table), (std::vector<std::string>{"c2", "c9"}));
             EXPECT_EQ(ids_of(result.users_table), (std::vector<std::string>{"u2"}));
             EXPECT_TRUE(result.roles_table.empty());
             EXPECT_EQ(ids_of(result.jobs_table), (std::vector<std::string>{"j1"}));
         }},
        {"a deletion at the holder and an unrelated edit at the station",
         [](auto& held, auto& sent) {
             // The sent copy still has the rows removed here, but they equal the base, so the
             // station did nothing to them and they do not return. Its one real change, on c2,
             // lands.
             held.customers_table.erase(held.customers_table.begin());
             held.materials_table.pop_back();
             held.plates_table.pop_back();
             held.offcuts_table.pop_back();
             held.users_table.pop_back();
             held.roles_table.clear();
             sent.customers_table[1].note = "call first";
             sent.customers_table[1].updated_at = "2024-02-01";
         },
         [](const auto& result) {
             EXPECT_EQ(ids_of(result.customers_table), (std::vector<std::string>{"c2"}));
             EXPECT_EQ(result.customers_table[0].note, "call first");
             EXPECT_EQ(ids_of(result.materials_table), (std::vector<std::string>{"m"}));
             EXPECT_EQ(ids_of(result.plates_table), (std::vector<std::string>{"p1"}));
             EXPECT_EQ(ids_of(result.offcuts_table), (std::vector<std::string>{"o1"}));
             EXPECT_EQ(ids_of(result.users_table), (std::vector<std::string>{"u1"}));
             EXPECT_TRUE(result.roles_table.empty());
         }},
        {"a correction of a plate, a material and an offcut while the holder added a customer",
         [](auto& held, auto& sent) {
             // The station raised the plate from 10 to 12, and the holder still has 10, so the
             // result is 10 + 2 = 12. The material edit lands although materials have no version,
             // because the base shows that only the station changed it.
             sent.plates_table[0].max_quantity = 12;
             sent.plates_table[0].label = "2440x1220 birch";
             sent.materials_table[0].kerf = 4;
             sent.offcuts_table[0].note = "scratched";
             held.customers_table.push_back({.id = "c9", .name = "new", .updated_at = "2024-02-01"});
         },
         [](const auto& result) {
             EXPECT_EQ(result.plates_table[0].max_quantity, 12u);
             EXPECT_EQ(result.plates_table[0].label, "2440x1220 birch");
             EXPECT_EQ(result.materials_table[0].kerf, 4u);
             EXPECT_EQ(result.offcuts_table[0].note, "scratched");
             EXPECT_EQ(result.offcuts_table[0].quantity, 2u);
             EXPECT_EQ(result.customers_table.size(), 3u);
         }},
        {"stock taken at both: the amounts add up",
         [](auto& held, auto& sent) {
             // Quantities merge as differences from the base: the plate had 10, the station took
             // 3, and the holder's 8 becomes 5.
             held.plates_table[0].max_quantity = 8;   // another station took 2
             sent.plates_table[0].max_quantity = 7;   // this one took 3
             sent.plates_table[0].label = "relabelled";
             held.offcuts_table[0].quantity = 3;      // one returned at the holder
             // A missing offcut row counts as taking its base quantity. o1 had 2 and the holder
             // has 3, so 3 - 2 = 1 piece remains and the row survives the station's deletion.
             sent.offcuts_table.erase(sent.offcuts_table.begin());  // both used up here
             sent.offcuts_table.push_back(offcut("o3", 200, 100, 1));
         },
         [](const auto& result) {
             EXPECT_EQ(result.plates_table[0].max_quantity, 5u);
             EXPECT_EQ(result.plates_table[0].label, "relabelled");
             EXPECT_EQ(ids_of(result.offcuts_table), (std::vector<std::string>{"o1", "o2", "o3"}));
             EXPECT_EQ(result.offcuts_table[0].quantity, 1u);
         }},
        {"an offcut used up at the station that the holder did not touch leaves",
         [](auto&, auto& sent) { sent.offcuts_table.erase(sent.offcuts_table.begin()); },
         [](const auto& result) { EXPECT_EQ(ids_of(result.offcuts_table), (std::vector<std::string>{"o2"})); }},
        {"both changed one record: the later version wins, the station's on a tie",
         [](auto& held, auto& sent) {
             // For customers the later date decides, March over February. The user keeps its equal
             // date on both sides and the material has none, so both count as ties and go to the
             // station.
             held.customers_table[0].name = "holder";
             held.customers_table[0].updated_at = "2024-03-01";
             sent.customers_table[0].name = "station";
             sent.customers_table[0].updated_at = "2024-02-01";
             held.users_table[0].name = "holder";
             sent.users_table[0].name = "station";
             held.materials_table[1].name = "holder";
             sent.materials_table[1].name = "station";
         },
         [](const auto& result) {
             EXPECT_EQ(result.customers_table[0].name, "holder");
             EXPECT_EQ(result.users_table[0].name, "station");
             EXPECT_EQ(result.materials_table[1].name, "station");
         }},
        {"a record the station changed after the holder deleted it comes back with the change",
         [](auto& held, auto& sent) {
             // The sent c1 differs from the base, so it is a real edit and outweighs the holder's
             // deletion. An unchanged copy would have stayed deleted.
             held.customers_table.erase(held.customers_table.begin());
             sent.customers_table[0].phone = "+90";
             sent.customers_table[0].updated_at = "2024-02-01";
         },
         [](const auto& result) {
             ASSERT_NE(row_of(result.customers_table, "c1"), nullptr);
             EXPECT_EQ(row_of(result.customers_table, "c1")->phone, "+90");
         }},
        {"a record the holder changed outlives the station's deletion",
         [](auto& held, auto& sent) {
             // Only the note changes and `updated_at` stays as it was, yet the row counts as
             // changed by the holder: it is compared with the base by its content.
             held.customers_table[0].note = "holder's note";
             sent.customers_table.erase(sent.customers_table.begin());
         },
         [](const auto& result) { EXPECT_NE(row_of(result.customers_table, "c1"), nullptr); }},
        {"draft areas, the active material and sign-in follow the station's changes",
         [](auto& held, auto& sent) {
             // Only the holder changed the active material, so its value stays. The station
             // dropped a1 and added a2, and both changes reach the result.
             held.meta.active_material_id = "m";
             sent.draft_areas_table = {{.id = "a2", .name = "Floor"}};
             sent.meta.auth_enabled = true;
         },
         [](const auto& result) {
             EXPECT_EQ(ids_of(result.draft_areas_table), (std::vector<std::string>{"a2"}));
             EXPECT_EQ(result.meta.active_material_id, "m");
             EXPECT_TRUE(result.meta.auth_enabled);
         }},
    };
    run_merge_cases(cases, [](const KavDbDocument& held, const KavDbDocument& sent, const KavDbDocument& base) {
        // `started_from` supplies the base for the three-way comparison. No delta is given, so the
        // stock changes checked above come from the documents alone.
        const KavDbDocument result = apply_transaction_delta(
            {.held = held, .base_revision = 5, .sent = sent, .machine_label = "B", .now_ms = 9, .started_from = &base});
        EXPECT_EQ(result.meta.revision, 7u);
        return result;
    });
}

// A stale save with a delta, measured against its base: the document already carries the
// stock it moved, so the delta's movements are not replayed on top of it.
TEST(StaleMerge, AKnownBaseCountsTheDeltaOnce) {
    const KavDbDocument base = shared_base();
    KavDbDocument held = base;
    held.meta.revision = 6;
    // From the base's 10, the holder took 1 and the station 2. Applying the station's difference
    // gives 9 - 2 = 7, while replaying the delta as well would give 5.
    held.plates_table[0].max_quantity = 9;
    KavDbDocument sent = base;
    sent.plates_table[0].max_quantity = 8;
    auto delta = delta_with("tx-b");
    delta.deduct_plates = {{.plate_id = "p1", .count = 2}};
    const KavDbDocument result = apply_transaction_delta(
        {.held = held, .base_revision = 5, .sent = sent, .delta = &delta, .now_ms = 9, .started_from = &base});
    EXPECT_EQ(result.plates_table[0].max_quantity, 7u);
    // Although its movements are not replayed, the delta's ledger entry is still recorded.
    EXPECT_EQ(result.stock_ledger_table[0].tx_id, "tx-b");
}

// Deletes one customer, user, role and material and writes their markers, as the page does.
void delete_marked(KavDbDocument& document, const std::string& by) {
    document.customers_table.erase(document.customers_table.begin());
    document.users_table.erase(document.users_table.begin());
    document.roles_table.clear();
    document.materials_table.pop_back();
    document.audit_log_table = {audit(by + "1", 10, "CUSTOMER_DELETED", "c1"), audit(by + "2", 11, "USER_DELETED", "u1"),
                                audit(by + "3", 12, "ROLE_DELETED", "r1"), audit(by + "4", 13, "STOCK_DELETED", "m2")};
}

// Both directions must end in the same state, so one check serves the holder's deletion and the
// station's.
void expect_marked_deletions(const KavDbDocument& result) {
    EXPECT_EQ(ids_of(result.customers_table), (std::vector<std::string>{"c2"}));
    EXPECT_EQ(ids_of(result.users_table), (std::vector<std::string>{"u2"}));
    EXPECT_TRUE(result.roles_table.empty());
    EXPECT_EQ(ids_of(result.materials_table), (std::vector<std::string>{"m"}));
}

// Without the base, the deletion markers the page writes decide: a record deleted at either
// side stays deleted, and a stale copy grows back no offcut.
TEST(StaleMerge, DeletionMarkersOfEveryKind) {
    const MergeCase cases[] = {
        {"deleted at the holder, still in the stale copy", [](auto& held, auto&) { delete_marked(held, "h"); },
         expect_marked_deletions},
        {"deleted at the station, marked in its log", [](auto&, auto& sent) { delete_marked(sent, "s"); },
         expect_marked_deletions},
        {"an offcut used up at the holder is not grown back by a save without a delta",
         [](auto& held, auto&) { held.offcuts_table.erase(held.offcuts_table.begin()); },
         [](const auto& result) { EXPECT_EQ(ids_of(result.offcuts_table), (std::vector<std::string>{"o2"})); }},
    };
    // The base is ignored, and the `commit` helper passes none on. The merge therefore has to tell
    // deletions from additions without it.
    run_merge_cases(cases, [](const KavDbDocument& held, const KavDbDocument& sent, const KavDbDocument&) {
        return commit(held, 5, sent, nullptr);
    });
}

// A queued commit made before the oldest transaction the holder remembers of its station cannot
// be checked, once that station's ids have begun to be forgotten; another station's flood, the
// holder's clock and the age of the ids do not come into it.
TEST(TransactionCommit, OlderThanTheKeptTransactions) {
    constexpr std::uint64_t kDay = 24ull * 60 * 60 * 1000;
    const std::uint64_t now = 400 * kDay;
    // The age of a queued commit is the time in its own ledger entry, so that is the field set
    // here.
    const auto made_at = [](std::string tx_id, std::uint64_t at) {
        auto delta = delta_with(std::move(tx_id));
        delta.ledger_entry.timestamp_ms = at;
        return delta;
    };
    // Builds identical entries, because the check depends on how many a station has, how long
    // their ids are and when they were made. The commit time is 0 throughout, which shows that it
    // plays no part.
    const auto of = [](std::string station, std::size_t count, std::size_t bytes, std::uint64_t made) {
        return std::vector<CommittedTransaction>(count, {std::string(bytes, 'x'), 0, std::move(station), made});
    };
    // With ids of the greatest length, this many entries fill the station's bytes, so older ids
    // may already have been dropped for their size.
    const std::size_t full_by_bytes = kCommittedTransactionsPerStationBytes / kMaxTxIdBytes;
    // The kept entries in the full lists were made on day 398. A commit of day 397 may have been
    // among the forgotten ones and is refused, while one of day 399 would still be remembered and
    // passes. A list of three has lost nothing, so even a commit from time 0 passes.
    struct Case {
        std::string name;
        std::vector<CommittedTransaction> kept;
        std::string tx_id;
        std::uint64_t made;
        bool refused;
    } cases[] = {
        {"a full list: made before its oldest", of("Saw-A", kCommittedTransactionsPerStation, 8, now - 2 * kDay), "tx-old",
         now - 3 * kDay, true},
        {"a full list: made after its oldest", of("Saw-A", kCommittedTransactionsPerStation, 8, now - 2 * kDay), "tx-old",
         now - kDay, false},
        {"full by bytes: made before its oldest", of("Saw-A", full_by_bytes, kMaxTxIdBytes, now - 2 * kDay), "tx-old",
         now - 3 * kDay, true},
        {"another station's flood", of("Flood", kCommittedTransactionsPerStation, kMaxTxIdBytes, now), "tx-old", 0, false},
        {"nothing of the station forgotten, however old", of("Saw-A", 3, 8, 0), "tx-old", 0, false},
        {"a known id, however old", {{"tx-kept", 0, "Saw-A", 0}}, "tx-kept", 0, false},
        {"no transaction id", of("Saw-A", kCommittedTransactionsPerStation, 8, now), " ", 0, false},
        {"no ids kept", {}, "tx-old", 0, false},
    };
    for (const auto& c : cases) {
        KavDbDocument held = document(5);
        held.committed_transactions = c.kept;
        // The question is always asked for Saw-A, so the entries of "Flood" fill a different
        // station's list and must not cause a refusal.
        EXPECT_EQ(older_than_kept_transactions(held, made_at(c.tx_id, c.made), "Saw-A"), c.refused) << c.name;
    }
}

}  // namespace
