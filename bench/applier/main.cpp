// korva-bench-applier: the holder's apply of one changeset that a peer built to make it walk
// what it holds: a put of 2,000 made-up members (about 40 KB) onto a customer whose note is
// 1 MiB, and a job's record text of 60,000 members changed by two stations from a third text.
// Both are answered (applied or refused) at once; neither may cost more than what is sent and held.

#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "json/value.hpp"
#include "kavdb/changeset.hpp"
#include "kavdb/document.hpp"

namespace {

using namespace korva;

constexpr std::size_t kNoteBytes = std::size_t{1} << 20;
constexpr int kMadeUpMembers = 2'000;
constexpr int kRecordTextMembers = 60'000;
constexpr std::uint64_t kNow = 1'700'000'000'000;

kavdb::KavDbDocument held_document() {
    kavdb::KavDbDocument doc;
    doc.meta.db_id = "db-bench";
    doc.meta.revision = 7;
    doc.meta.updated_at_ms = kNow - 60'000;
    return doc;
}

kavdb::Changeset changes_onto(const kavdb::KavDbDocument& held, kavdb::RowChange change) {
    kavdb::Changeset changes;
    changes.base = {held.meta.db_id, held.meta.revision, std::nullopt};
    changes.stamp = kNow;
    changes.save_id = "save-bench";
    changes.rows.push_back(std::move(change));
    return changes;
}

void apply(benchmark::State& state, const kavdb::KavDbDocument& held, const kavdb::Changeset& changes) {
    bool applied = false;
    for (auto _ : state) {
        auto done = kavdb::apply_changeset({.held = held, .changes = changes, .machine_label = "Bench", .now_ms = kNow});
        applied = done && !done->refused;
        benchmark::DoNotOptimize(done);
    }
    state.SetLabel(applied ? "applied" : "refused");
}

void put_of_made_up_members_onto_large_row(benchmark::State& state) {
    kavdb::KavDbDocument held = held_document();
    held.customers_table.push_back(
        {.id = "cust-a", .name = "Customer A", .note = std::string(kNoteBytes, 'n'), .created_at = "2024-01-01"});
    json::Object put;
    put.emplace("id", json::Value(std::string("cust-a")));
    for (int i = 0; i < kMadeUpMembers; ++i) put.emplace(fmt::format("made-up-{:05}", i), json::Value(std::string("v")));
    const kavdb::Changeset changes =
        changes_onto(held, {.table = "customers_table", .id = "cust-a", .put = json::Value(std::move(put))});
    apply(state, held, changes);
}

// One member each: `"m00001":1`. Held and sent each changed their own member of the old text.
std::string record_text(int changed_member) {
    std::string text = "{";
    for (int i = 0; i < kRecordTextMembers; ++i) {
        if (i > 0) text += ',';
        text += fmt::format("\"m{:05}\":{}", i, i == changed_member ? 2 : 1);
    }
    text += '}';
    return text;
}

void record_text_of_many_members_merged(benchmark::State& state) {
    kavdb::KavDbDocument held = held_document();
    kavdb::JobRow job{.id = "job-a", .name = "Job A", .created_at = "2024-01-01", .cutting_mode = "GUILLOTINE",
                      .record_json = record_text(1)};
    held.jobs_table.push_back(std::move(job));
    kavdb::RowChange change{.table = "jobs_table", .id = "job-a"};
    change.fields.push_back({"record_json", json::Value(record_text(-1)), json::Value(record_text(2))});
    const kavdb::Changeset changes = changes_onto(held, std::move(change));
    apply(state, held, changes);
}

}  // namespace

BENCHMARK(put_of_made_up_members_onto_large_row)->Unit(benchmark::kMillisecond);
BENCHMARK(record_text_of_many_members_merged)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
