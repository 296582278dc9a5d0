/*
 * Builds the next held document from the held one and one station's save, without changing either
 * input. The entry point first looks the transaction up, then takes one of two paths by revision,
 * and both end alike: ledger and audit rows, metadata, kept transaction ids, station keys. The
 * stale path works on a copy of the held document and applies the delta through the small table
 * helpers at the top. Those helpers rely on a fixed order, because additions saturate and
 * subtractions stop at 0, so swapping two steps can change the result. Ledger, audit log and kept
 * ids are all bounded, and each is cut after the new row is in.
 */
#include "kavdb/commit.hpp"

#include <iterator>
#include <unordered_set>

#include "kavdb/merge.hpp"
#include "model/grain.hpp"
#include "model/orderings.hpp"
#include "model/units.hpp"

namespace korva::kavdb {

namespace {

using Counts = std::unordered_map<std::string, std::uint32_t>;


// Sums the counts per id, so a delta that names one row twice moves it once by the total: entries
// of 2 and 3 for the same id give 5. A first lookup creates the sum at 0, and the addition
// saturates instead of wrapping.
template <class Entry, class Id>
Counts counts_by_id(const std::vector<Entry>& entries, Id id) {
    Counts counts;
    for (const Entry& e : entries) {
        std::uint32_t& sum = counts[id(e)];
        sum = sat_add(sum, e.count);
    }
    return counts;
}

Counts plate_counts(const std::vector<PlateDeduction>& list) {
    return counts_by_id(list, [](const PlateDeduction& d) -> const std::string& { return d.plate_id; });
}
Counts offcut_counts(const std::vector<OffcutDeduction>& list) {
    return counts_by_id(list, [](const OffcutDeduction& d) -> const std::string& { return d.offcut_id; });
}

// Grain is compared after it is resolved, so an AUTO row matches a row that states the same
// direction outright. Width and height are not interchangeable: 600 by 400 and 400 by 600 are
// different stock.
bool same_stock(const OffcutRow& a, const OffcutRow& b) {
    return a.material_id == b.material_id && a.width == b.width && a.height == b.height &&
           effective_grain(a) == effective_grain(b);
}

// A row that joins the table as a new row carries its resolved grain.
OffcutRow normalised(const OffcutRow& row) {
    OffcutRow copy = row;
    copy.grain_direction = effective_grain(row);
    // The flag is derived from the resolved direction, so the two fields of the new row cannot
    // contradict each other.
    copy.has_grain = copy.grain_direction != GrainDirection::NONE;
    return copy;
}

// A piece with no area or no count adds no stock; both offcut loops below skip it, so it neither
// joins a row nor creates one.
bool empty_offcut(const OffcutRow& row) {
    return row.width == 0 || row.height == 0 || row.quantity == 0;
}

// Only plates the holder had before the merge, and only counted ones, move.
template <class Adjust>
void adjust_plates(std::vector<PlateRow>& plates, const std::unordered_set<std::string>& held_ids,
                   const Counts& counts, Adjust adjust) {
    if (counts.empty()) return;
    for (PlateRow& plate : plates) {
        // A plate without a maximum has no number to move and stays without one.
        if (!plate.max_quantity || !held_ids.contains(plate.id)) continue;
        auto it = counts.find(plate.id);
        if (it != counts.end()) plate.max_quantity = adjust(*plate.max_quantity, it->second);
    }
}

// Puts returned pieces back. The first row that has the same id or is the same stock takes the
// quantity, so a row already used up and dropped does not stop the return: the pieces join an
// equal row or come back as a row of their own.
void restore_offcuts(std::vector<OffcutRow>& offcuts, const std::vector<OffcutRow>& restored) {
    for (const OffcutRow& r : restored) {
        if (empty_offcut(r)) continue;
        auto it = std::find_if(offcuts.begin(), offcuts.end(), [&](const OffcutRow& row) {
            return row.id == r.id || same_stock(row, r);
        });
        if (it != offcuts.end()) {
            it->quantity = sat_add(it->quantity, r.quantity);
        } else {
            offcuts.push_back(normalised(r));
        }
    }
}

// Adds newly made pieces. Unlike a restore this matches on stock alone and ignores the id: 2 new
// pieces equal to a row of 3 make that row 5, and the new id is not kept.
void add_offcuts(std::vector<OffcutRow>& offcuts, const std::vector<OffcutRow>& added) {
    for (const OffcutRow& a : added) {
        if (empty_offcut(a)) continue;
        auto it = std::find_if(offcuts.begin(), offcuts.end(),
                               [&](const OffcutRow& row) { return same_stock(row, a); });
        if (it != offcuts.end()) {
            it->quantity = sat_add(it->quantity, a.quantity);
            // The row's own note wins; the incoming note only fills a gap.
            if (!it->note && a.note) it->note = a.note;
        } else {
            offcuts.push_back(normalised(a));
        }
    }
}

// The key of a job: `updated_at` when present (an empty text counts), else `created_at`.
void apply_delta_job(std::vector<JobRow>& jobs, const JobRow& job) {
    auto it = std::find_if(jobs.begin(), jobs.end(), [&](const JobRow& row) { return row.id == job.id; });
    if (it == jobs.end()) {
        // The position in front is provisional, since replay_jobs sorts the table once both jobs
        // are in. On an existing row an equal stamp lets the delta's job win, and an older one
        // leaves the row as it is.
        jobs.insert(jobs.begin(), job.clone());
    } else if (job.version_stamp() >= it->version_stamp()) {
        *it = job.clone();
    }
}

void replay_jobs(KavDbDocument& result, const StockTransactionDelta& delta) {
    if (delta.new_job) apply_delta_job(result.jobs_table, *delta.new_job);
    if (delta.updated_job) apply_delta_job(result.jobs_table, *delta.updated_job);
    model::sort_by(result.jobs_table, by_created_at_desc{});
}

// Replays the delta's movements on the merged tables, giving stock back before taking any. With 1
// plate held, 2 restored and 3 deducted, the result is 0; deducting first would stop at 0 and then
// end at 2, a gain out of nothing.
void replay_stock(KavDbDocument& result, const std::unordered_set<std::string>& held_plate_ids,
                  const StockTransactionDelta& delta) {
    adjust_plates(result.plates_table, held_plate_ids, plate_counts(delta.restore_plates),
                  [](std::uint32_t q, std::uint32_t n) { return sat_add(q, n); });
    restore_offcuts(result.offcuts_table, delta.restore_offcuts);
    // The call also erases rows that already stand at 0, so it is skipped when the delta names no
    // offcut.
    if (!delta.remove_offcuts.empty()) {
        deduct_offcut_quantities(result.offcuts_table, offcut_counts(delta.remove_offcuts));
    }
    adjust_plates(result.plates_table, held_plate_ids, plate_counts(delta.deduct_plates),
                  [](std::uint32_t q, std::uint32_t n) { return sat_sub(q, n); });
    if (!delta.deduct_offcuts.empty()) {
        deduct_offcut_quantities(result.offcuts_table, offcut_counts(delta.deduct_offcuts));
    }
    // New pieces come after the deductions, so a row used up by this delta is already gone and
    // cannot absorb them.
    add_offcuts(result.offcuts_table, delta.added_offcuts);
    model::sort_by(result.offcuts_table, by_offcut_area_desc{});
    replay_jobs(result, delta);
}





// Appends only rows whose key is not yet known, in their incoming order. The set grows along the
// way, so repeats within the incoming rows are dropped too: a target of A with A, B, B incoming
// becomes A, B. Rows already in the target are left alone.
template <class Row, class Key>
void append_new_by_key(std::vector<Row>& target, const std::vector<Row>& incoming, Key key) {
    std::unordered_set<std::string> seen;
    for (const Row& row : target) seen.insert(key(row));
    for (const Row& row : incoming) {
        if (seen.insert(key(row)).second) target.push_back(row);
    }
}

}  // namespace

// The result is a view into the caller's text and is valid only as long as that text is.
std::string_view trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// Revision and label in the delta's ledger row are overwritten with the commit's, whatever the
// station sent. The audit row keeps a label of its own and gets the commit's only when it is
// blank.
void record_delta_rows(KavDbDocument& result, const StockTransactionDelta& delta,
                       std::uint64_t revision, std::string_view label) {
    StockLedgerEntry entry = delta.ledger_entry;
    entry.revision = revision;
    entry.machine_label = std::string(label);
    insert_ledger_entry(result.stock_ledger_table, std::move(entry));
    if (delta.audit_entry) {
        AuditLogEntry audit = *delta.audit_entry;
        if (trim(audit.machine_label).empty()) audit.machine_label = std::string(label);
        insert_audit_entry(result.audit_log_table, std::move(audit));
    }
}

void stamp_meta(KavDbMeta& meta, std::uint64_t revision, std::uint64_t now_ms, std::string_view label) {
    meta.schema_version = kDocumentSchemaVersion;
    meta.revision = revision;
    meta.updated_at_ms = now_ms;
    meta.updated_by = std::string(label);
}

// Both places are searched because the ledger is cut to its retention: an id whose row has dropped
// off may still be among the kept ids. An empty id matches nothing, so a save without a delta is
// not mistaken for a repeat.
bool was_committed(const KavDbDocument& held, std::string_view tx_id) {
    if (tx_id.empty()) return false;
    return std::any_of(held.stock_ledger_table.begin(), held.stock_ledger_table.end(),
                       [&](const StockLedgerEntry& e) { return e.tx_id == tx_id; }) ||
           std::any_of(held.committed_transactions.begin(), held.committed_transactions.end(),
                       [&](const CommittedTransaction& c) { return c.tx_id == tx_id; });
}

// The holder's memory of committed ids goes on into its next document, whoever built that.
// Newest first; per station at most its count and bytes, and only the stations that committed
// last. An id no station writes is never kept.
void remember_transaction(KavDbDocument& result, const KavDbDocument& held, const CommittedTransaction& newest) {
    std::vector<CommittedTransaction> kept;
    struct Share {
        std::size_t count = 0;
        std::size_t bytes = 0;
    };
    // What each station has used of its bounds so far; having an entry here is the same as holding
    // a place.
    std::unordered_map<std::string, Share> shares;
    // The stations already kept hold their places; a new one takes a free place only.
    for (const CommittedTransaction& c : held.committed_transactions) {
        if (shares.size() >= kCommittedTransactionStations) break;
        if (!c.tx_id.empty() && is_station_tx_id(c.tx_id)) shares.try_emplace(c.station);
    }
    const auto keep = [&](const CommittedTransaction& c) {
        if (c.tx_id.empty() || !is_station_tx_id(c.tx_id)) return;
        auto found = shares.find(c.station);
        if (found == shares.end()) {
            if (shares.size() >= kCommittedTransactionStations) return;
            found = shares.emplace(c.station, Share{}).first;
        }
        Share& share = found->second;
        // An id that does not fit is passed over, but the walk goes on. If 90 of 100 bytes were
        // used, an id of 20 would be left out and a later one of 8 still kept.
        if (share.count >= kCommittedTransactionsPerStation ||
            share.bytes + c.tx_id.size() > kCommittedTransactionsPerStationBytes) {
            return;
        }
        ++share.count;
        share.bytes += c.tx_id.size();
        kept.push_back(c);
    };
    // The newest id is offered first so that it claims room before the older ones, which are then
    // the ones to fall out. Without an id the held ones simply carry on.
    if (!newest.tx_id.empty()) keep(newest);
    for (const CommittedTransaction& c : held.committed_transactions) {
        // The newest id is already dealt with, and taking it again would count it twice against
        // its station.
        if (c.tx_id != newest.tx_id) keep(c);
    }
    result.committed_transactions = std::move(kept);
}

std::string commit_label(std::string_view machine_label) {
    std::string label(trim(machine_label));
    if (label.empty()) label = kDefaultMachineLabel;
    return label;
}

CommittedTransaction committed_transaction(std::string_view tx_id, std::string_view station, std::uint64_t now_ms,
                                           const StockTransactionDelta* delta) {
    // Without a delta there is no time from the station's clock, and 0 stands in for it.
    return {.tx_id = std::string(tx_id), .committed_at_ms = now_ms, .station = std::string(station),
            .made_at_ms = delta ? delta->ledger_entry.timestamp_ms : 0};
}

GrainDirection effective_grain(const OffcutRow& row) {
    return model::direction_of(model::resolved_grain(row));
}

void insert_ledger_entry(std::vector<StockLedgerEntry>& ledger, StockLedgerEntry entry) {
    const bool present = std::any_of(ledger.begin(), ledger.end(),
                                     [&](const StockLedgerEntry& e) { return e.tx_id == entry.tx_id; });
    if (!present) ledger.insert(ledger.begin(), std::move(entry));
    // The cut goes by position and takes rows off the end; it runs even when the entry was already
    // present.
    if (ledger.size() > kLedgerRetention) ledger.resize(kLedgerRetention);
}

void insert_audit_entry(std::vector<AuditLogEntry>& log, AuditLogEntry entry) {
    std::vector<AuditLogEntry> one;
    one.push_back(std::move(entry));
    insert_audit_entries(log, std::move(one));
}

void insert_audit_entries(std::vector<AuditLogEntry>& log, std::vector<AuditLogEntry> entries) {
    std::unordered_set<std::string> present;
    present.reserve(log.size() + entries.size());
    for (const AuditLogEntry& e : log) present.insert(e.id);
    std::vector<AuditLogEntry> fresh;
    for (AuditLogEntry& e : entries) {
        // Adding to the set while testing it also drops an id that occurs twice within the batch;
        // its first row is kept.
        if (present.insert(e.id).second) fresh.push_back(std::move(e));
    }
    // The later of two rows goes in front, as one insertion after the other would put it.
    log.insert(log.begin(), std::make_move_iterator(fresh.rbegin()), std::make_move_iterator(fresh.rend()));
    // Sorting comes before the cut, so the rows lost are the oldest by time and not merely the
    // last in place.
    model::sort_by(log, by_timestamp_desc{});
    if (log.size() > kAuditRetention) log.resize(kAuditRetention);
}

// Taking 2 from 5 leaves 3, while taking 5 from 2 leaves 0 and the row goes. The final sweep
// covers the whole table, so an unnamed row that was already at 0 goes as well.
void deduct_offcut_quantities(std::vector<OffcutRow>& offcuts, const Counts& counts) {
    for (OffcutRow& row : offcuts) {
        auto it = counts.find(row.id);
        if (it != counts.end()) row.quantity = sat_sub(row.quantity, it->second);
    }
    std::erase_if(offcuts, [](const OffcutRow& row) { return row.quantity == 0; });
}

bool older_than_kept_transactions(const KavDbDocument& held, const StockTransactionDelta& delta,
                                  std::string_view station) {
    const std::string_view tx_id = trim(delta.ledger_entry.tx_id);
    // A delta without an id cannot be judged, and a known one is answered by the lookup itself;
    // neither counts as too old.
    if (tx_id.empty() || was_committed(held, tx_id)) return false;
    const std::string label = commit_label(station);
    std::size_t count = 0;
    // Bytes are judged early: forgetting is assumed as soon as one more id of the greatest length
    // might not fit, because a long id may already have been passed over.
    std::size_t bytes = 0;
    // Starts at the maximum so the first matching id sets it. With kept ids made at 500 and 800
    // the oldest is 500: once forgetting has begun, a delta made at 400 is too old and one made at
    // 500 is not.
    std::uint64_t oldest = UINT64_MAX;
    for (const CommittedTransaction& c : held.committed_transactions) {
        if (c.station != label) continue;
        ++count;
        bytes += c.tx_id.size();
        oldest = std::min(oldest, c.made_at_ms);
    }
    // While none of the station's own ids was forgotten every one it committed is still known.
    const bool forgetting = count >= kCommittedTransactionsPerStation ||
                            bytes + kMaxTxIdBytes > kCommittedTransactionsPerStationBytes;
    // Both times are read from the station's own clock.
    return forgetting && delta.ledger_entry.timestamp_ms < oldest;
}

KavDbDocument apply_transaction_delta(const TransactionCommit& commit) {
    const KavDbDocument& held = commit.held;
    const StockTransactionDelta* delta = commit.delta;

    const std::string_view tx_id = delta ? trim(delta->ledger_entry.tx_id) : std::string_view();
    // A repeated send gets the held document back with its revision unchanged, so a station may
    // retry without moving stock twice.
    if (was_committed(held, tx_id)) return held;

    // The label is what people read in the rows and metadata; the station name is the key under
    // which the id is kept and its bounds are counted.
    const std::string label = commit_label(commit.machine_label);
    const std::string station = station_name(commit.station, commit.machine_label);
    const std::uint64_t revision = sat_add64(held.meta.revision, 1);

    // With revision 7 held, a save based on 7 replaces the document and one based on 5 is merged;
    // both results become revision 8.
    if (commit.base_revision >= held.meta.revision) {
        KavDbDocument result = commit.sent;
        // The stamps are the holder's: a page that does not know them does not send them.
        result.edit_stamps = held.edit_stamps;
        if (trim(result.meta.db_id).empty()) result.meta.db_id = held.meta.db_id;
        stamp_meta(result.meta, revision, commit.now_ms, label);
        merge_missing_audit_rows(result.audit_log_table, held.audit_log_table);
        if (delta) {
            record_delta_rows(result, *delta, revision, label);
        } else if (result.stock_ledger_table.size() > kLedgerRetention) {
            // With a delta the ledger insertion does this cut; without one it has to be done here.
            result.stock_ledger_table.resize(kLedgerRetention);
        }
        // The ids are rebuilt from the held document, so whatever list the sent one carried is
        // overwritten.
        remember_transaction(result, held, committed_transaction(tx_id, station, commit.now_ms, delta));
        keep_station_keys(result, held, commit.station);
        return result;
    }

    KavDbDocument result = held;
    // Collected from the held document and not from the merged result, so that plates the merge
    // brings in can be told apart.
    std::unordered_set<std::string> held_plate_ids;
    for (const PlateRow& plate : held.plates_table) held_plate_ids.insert(plate.id);
    merge_documents(result, commit.sent, held.audit_log_table, commit.started_from);
    if (delta) {
        // Measured against its base, the station's document already carries the stock it moved.
        if (commit.started_from != nullptr) {
            // Only the jobs are replayed here. Replaying the stock too would count it double: a
            // plate the station took from 10 to 8 would lose its 2 a second time.
            replay_jobs(result, *delta);
        } else {
            replay_stock(result, held_plate_ids, *delta);
        }
        record_delta_rows(result, *delta, revision, label);
    } else {
        // Offcut rows the holder lacks are not taken from a stale copy: they may have been used up.
        append_new_by_key(result.stock_ledger_table, commit.sent.stock_ledger_table,
                          [](const StockLedgerEntry& row) { return row.tx_id; });
        // Sorted before the cut, so that the retention applies to held and appended rows together
        // and not to whichever were appended last.
        model::sort_by(result.stock_ledger_table, by_revision_desc{});
        if (result.stock_ledger_table.size() > kLedgerRetention) {
            result.stock_ledger_table.resize(kLedgerRetention);
        }
    }
    stamp_meta(result.meta, revision, commit.now_ms, label);
    remember_transaction(result, held, committed_transaction(tx_id, station, commit.now_ms, delta));
    keep_station_keys(result, held, commit.station);
    return result;
}

}  // namespace korva::kavdb
