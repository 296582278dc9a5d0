// Two stations on one workspace, through the real commands, each command in a process of its
// own: on one shared file, and behind one LAN host. One station changes something, the other
// saves a stale document; the file (or host) ends with both stations' changes, nothing deleted
// comes back, and stock equals what the deltas moved.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <thread>

#include "../shop_server/raw_http.hpp"
#include "platform/clock.hpp"
#include "shop_server/lan_host.hpp"
#include "kavdb/changeset.hpp"
#include "storage/outbox.hpp"
#include "storage/vault_commands.hpp"
#include "storage_fixture.hpp"

namespace korva {
namespace {

namespace fs = std::filesystem;
using kavdb::KavDbDocument;
using storage::StorageConfig;
using storage::StorageMode;
using test::kApp;

using Command = std::function<Result<KavDbDocument>(storage::ShopServerManagedState&)>;

// One command of the station whose data folder is `dir`, in a child process: nothing but the
// data folder carries over from one command to the next.
Result<KavDbDocument> in_own_process(const fs::path& dir, const platform::EnvironmentReader& environment,
                                     const Command& command) {
    const fs::path answer = dir / "answer.txt";
    std::error_code ignored;
    fs::remove(answer, ignored);
    const pid_t pid = fork();
    if (pid < 0) return std::unexpected(std::string("fork failed"));
    if (pid == 0) {
        test::FakeSystem system(environment);
        storage::ShopServerManagedState station(system.calls());
        station.set_data_dir(dir);
        auto result = command(station);
        std::ofstream(answer, std::ios::binary) << (result ? "D" + result->to_json() : "E" + result.error());
        _exit(0);
    }
    // A child forked beside the hosts' threads that never ends is a fault of its own: it is
    // stopped and reported, with its command, instead of holding the suite. The limit only ends
    // a hang.
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 3000 && !ended; ++i) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return std::unexpected(std::string("the station's process did not end within 300 s"));
    }
    const std::string text = test::read_file(answer);
    if (!WIFEXITED(status) || text.empty()) return std::unexpected(std::string("the station's process failed"));
    if (text[0] == 'E') return std::unexpected(text.substr(1));
    auto document = KavDbDocument::from_json_slice(text.substr(1));
    if (!document) return std::unexpected(document.error());
    return *document;
}

Result<KavDbDocument> answered(Result<storage::VaultLoadResult> result) {
    if (!result) return std::unexpected(result.error());
    if (result->status.error) return std::unexpected("status: " + *result->status.error);
    return std::move(result->document);
}

// A station's page: the document it holds, its saves and polls as the interface makes them.
struct Page {
    fs::path dir;
    platform::EnvironmentReader environment;
    KavDbDocument held;

    void load() {
        auto loaded = in_own_process(dir, environment, [](storage::ShopServerManagedState& station) -> Result<KavDbDocument> {
            auto result = storage::load_workspace_vault(kApp, station);
            if (!result) return std::unexpected(result.error());
            if (!*result) return std::unexpected(std::string("no vault"));
            return answered(std::move(**result));
        });
        ASSERT_TRUE(loaded) << loaded.error();
        held = *loaded;
    }
    // The next revision; a stock move puts its ledger row in the document and sends the delta.
    // The save carries what the edit changed since the document the page holds, as the page
    // sends it; the answer's document where the holder wrote another than the page's, else the
    // page takes the file at once.
    void save(const std::function<void(KavDbDocument&)>& edit,
              std::optional<kavdb::StockTransactionDelta> delta = std::nullopt) {
        KavDbDocument document = held;
        edit(document);
        document.meta.revision = held.meta.revision + 1;
        if (delta) document.stock_ledger_table.insert(document.stock_ledger_table.begin(), delta->ledger_entry);
        const kavdb::Changeset changes =
            kavdb::changes_between(held, document, std::max(platform::now_unix_ms(), kavdb::highest_edit_stamp(held) + 1));
        auto saved = in_own_process(dir, environment, [&](storage::ShopServerManagedState& station) -> Result<KavDbDocument> {
            auto result = storage::save_workspace_vault(kApp, station,
                                                        {.document = &document, .delta = delta, .changes = &changes});
            if (!result) return std::unexpected(result.error());
            if (result->status.error) return std::unexpected("status: " + *result->status.error);
            if (result->refused) return std::unexpected("refused: " + result->refused->message);
            return result->document ? *result->document : KavDbDocument{};
        });
        ASSERT_TRUE(saved) << saved.error();
        if (saved->meta.revision != 0) {
            held = *saved;
        } else {
            load();
        }
    }
    void poll() {
        auto polled = in_own_process(dir, environment, [&](storage::ShopServerManagedState& station) -> Result<KavDbDocument> {
            auto result = storage::check_vault_sync(kApp, station, held.meta.revision);
            if (!result) return std::unexpected(result.error());
            return result->document ? *result->document : held;
        });
        ASSERT_TRUE(polled) << polled.error();
        held = *polled;
    }
};

template <class Row>
std::vector<std::string> ids_of(const std::vector<Row>& rows) {
    std::vector<std::string> ids;
    for (const Row& row : rows) ids.push_back(row.id);
    return ids;
}

template <class Row>
Row& row_of(std::vector<Row>& rows, std::string_view id) {
    for (Row& row : rows) {
        if (row.id == id) return row;
    }
    throw std::runtime_error("no row " + std::string(id));
}

kavdb::AuditLogEntry marker(std::string action, std::string target) {
    kavdb::AuditLogEntry entry;
    entry.id = "audit-" + action + "-" + target;
    entry.timestamp_ms = platform::now_unix_ms();
    entry.action = std::move(action);
    entry.target_id = std::move(target);
    return entry;
}

// What both stations start from: a row in every table a person edits.
KavDbDocument workshop(std::uint64_t revision) {
    KavDbDocument document = test::document_at(revision, "db-shop");
    document.materials_table = {{.id = "m1", .name = "Birch", .kerf = 3}, {.id = "m2", .name = "Oak", .kerf = 4}};
    document.plates_table = {{.id = "p1", .material_id = "m1", .label = "2440x1220", .max_quantity = 10},
                             {.id = "p2", .material_id = "m2", .label = "2800x2070", .max_quantity = 4}};
    document.offcuts_table = {{.id = "o1", .material_id = "m1", .width = 600, .height = 400, .quantity = 2},
                              {.id = "o2", .material_id = "m1", .width = 300, .height = 300, .quantity = 1}};
    document.jobs_table = {{.id = "j1", .created_at = "2026-01-02"}, {.id = "j2", .created_at = "2026-01-01"}};
    document.customers_table = {{.id = "c1", .name = "Ali", .updated_at = "2026-01-01T00:00:00.000Z"},
                                {.id = "c2", .name = "Ayse", .updated_at = "2026-01-01T00:00:00.000Z"}};
    document.roles_table = {{.id = "r1", .name = "Cutter", .updated_at = "2026-01-01T00:00:00.000Z"}};
    document.users_table = {{.id = "u1", .name = "Can", .updated_at = "2026-01-01T00:00:00.000Z"},
                            {.id = "u2", .name = "Deniz", .updated_at = "2026-01-01T00:00:00.000Z"}};
    return document;
}

kavdb::StockTransactionDelta stock_delta(std::string tx_id) {
    auto delta = test::delta_with(std::move(tx_id), 0);
    delta.ledger_entry.timestamp_ms = platform::now_unix_ms();
    return delta;
}

struct Step {
    std::function<void(KavDbDocument&, bool markers)> edit;
    std::function<std::optional<kavdb::StockTransactionDelta>()> delta = [] { return std::nullopt; };
};

struct Case {
    std::string name;
    Step at_a;  // saved first
    Step at_b;  // saved next, from the document B had before A's save
    std::function<void(const KavDbDocument&)> check;
};

template <class Row>
void remove_row(std::vector<Row>& rows, std::string_view id) {
    std::erase_if(rows, [&](const Row& row) { return row.id == id; });
}

// A deletion as the page makes it: the row goes, and (where the page writes one) its marker.
template <class Row>
Step deletion(std::vector<Row> KavDbDocument::*table, std::string id, std::string action) {
    return {[=](KavDbDocument& document, bool markers) {
        remove_row(document.*table, id);
        if (markers && !action.empty()) document.audit_log_table.insert(document.audit_log_table.begin(), marker(action, id));
    }};
}

Step edit_of_c2() {
    return {[](KavDbDocument& document, bool) {
        auto& c2 = row_of(document.customers_table, "c2");
        c2.note = "call before delivery";
        c2.updated_at = "2026-02-01T00:00:00.000Z";
    }};
}

void expect_c2_edited(const KavDbDocument& document) {
    auto copy = document;
    EXPECT_EQ(row_of(copy.customers_table, "c2").note, "call before delivery");
}

std::vector<Case> cases() {
    using D = KavDbDocument;
    std::vector<Case> all = {
        {"a customer deleted", deletion(&D::customers_table, "c1", "CUSTOMER_DELETED"), edit_of_c2(),
         [](const D& d) { EXPECT_EQ(ids_of(d.customers_table), (std::vector<std::string>{"c2"})); }},
        {"a user deleted", deletion(&D::users_table, "u1", "USER_DELETED"), edit_of_c2(),
         [](const D& d) { EXPECT_EQ(ids_of(d.users_table), (std::vector<std::string>{"u2"})); }},
        {"a role deleted", deletion(&D::roles_table, "r1", "ROLE_DELETED"), edit_of_c2(),
         [](const D& d) { EXPECT_TRUE(d.roles_table.empty()); }},
        {"a job deleted", deletion(&D::jobs_table, "j2", "JOB_DELETED"), edit_of_c2(),
         [](const D& d) { EXPECT_EQ(ids_of(d.jobs_table), (std::vector<std::string>{"j1"})); }},
        {"a material deleted with its sheets",
         {[](D& d, bool markers) {
             remove_row(d.materials_table, "m2");
             remove_row(d.plates_table, "p2");
             if (markers) d.audit_log_table.insert(d.audit_log_table.begin(), marker("STOCK_DELETED", "m2"));
         }},
         edit_of_c2(),
         [](const D& d) {
             EXPECT_EQ(ids_of(d.materials_table), (std::vector<std::string>{"m1"}));
             EXPECT_EQ(ids_of(d.plates_table), (std::vector<std::string>{"p1"}));
         }},
        {"a plate deleted", deletion(&D::plates_table, "p2", ""), edit_of_c2(),
         [](const D& d) { EXPECT_EQ(ids_of(d.plates_table), (std::vector<std::string>{"p1"})); }},
        {"an offcut deleted", deletion(&D::offcuts_table, "o2", ""), edit_of_c2(),
         [](const D& d) { EXPECT_EQ(ids_of(d.offcuts_table), (std::vector<std::string>{"o1"})); }},
        {"a job's save used up an offcut and took two sheets; the stale save carries no delta",
         {[](D& d, bool) {
              remove_row(d.offcuts_table, "o1");
              row_of(d.plates_table, "p1").max_quantity = 8;
          },
          [] {
              auto delta = stock_delta("tx-a");
              delta.deduct_offcuts = {{.offcut_id = "o1", .count = 2}};
              delta.deduct_plates = {{.plate_id = "p1", .count = 2}};
              return std::optional(delta);
          }},
         edit_of_c2(),
         [](const D& d) {
             auto copy = d;
             EXPECT_EQ(ids_of(d.offcuts_table), (std::vector<std::string>{"o2"}));
             EXPECT_EQ(row_of(copy.plates_table, "p1").max_quantity, 8u);
         }},
        {"both stations took sheets: stock is the sum of the deltas",
         {[](D& d, bool) { row_of(d.plates_table, "p1").max_quantity = 8; },
          [] {
              auto delta = stock_delta("tx-a");
              delta.deduct_plates = {{.plate_id = "p1", .count = 2}};
              return std::optional(delta);
          }},
         {[](D& d, bool) { row_of(d.plates_table, "p1").max_quantity = 7; },
          [] {
              auto delta = stock_delta("tx-b");
              delta.deduct_plates = {{.plate_id = "p1", .count = 3}};
              return std::optional(delta);
          }},
         [](const D& d) {
             auto copy = d;
             EXPECT_EQ(row_of(copy.plates_table, "p1").max_quantity, 5u);
         }},
        {"a stale station corrects a plate, a material and an offcut",
         {[](D& d, bool) {
             d.customers_table.push_back({.id = "c3", .name = "New", .updated_at = "2026-02-01T00:00:00.000Z"});
         }},
         {[](D& d, bool) {
             row_of(d.plates_table, "p1").max_quantity = 12;
             row_of(d.materials_table, "m1").kerf = 4;
             row_of(d.offcuts_table, "o2").note = "scratched";
         }},
         [](const D& d) {
             auto copy = d;
             EXPECT_EQ(row_of(copy.plates_table, "p1").max_quantity, 12u);
             EXPECT_EQ(row_of(copy.materials_table, "m1").kerf, 4u);
             EXPECT_EQ(row_of(copy.offcuts_table, "o2").note, "scratched");
             EXPECT_EQ(ids_of(d.customers_table), (std::vector<std::string>{"c1", "c2", "c3"}));
         }},
    };
    return all;
}

// Runs every case, with and without the audit rows the page writes, on the workspace `start`
// makes for it: A's page and B's page both hold the first revision when the case begins.
void run_cases(const std::function<void(const fs::path& root, Page& a, Page& b)>& start,
               const std::function<KavDbDocument(const fs::path& root)>& final_document, const fs::path& root,
               const platform::EnvironmentReader& environment) {
    int n = 0;
    for (const bool markers : {true, false}) {
        for (const Case& c : cases()) {
            SCOPED_TRACE(c.name + (markers ? ", with the page's markers" : ", without audit rows"));
            const fs::path folder = root / ("case-" + std::to_string(n++));
            Page a{folder / "station-a", environment, {}};
            Page b{folder / "station-b", environment, {}};
            start(folder, a, b);
            if (testing::Test::HasFatalFailure()) return;
            a.save([&](KavDbDocument& d) { c.at_a.edit(d, markers); }, c.at_a.delta());
            b.save([&](KavDbDocument& d) { c.at_b.edit(d, markers); }, c.at_b.delta());
            const KavDbDocument final = final_document(folder);
            c.check(final);
            if (c.at_b.edit && c.name.find("stale station") == std::string::npos &&
                c.name.find("both stations") == std::string::npos) {
                expect_c2_edited(final);
            }
            // Both windows take the file's document at their next poll.
            a.poll();
            b.poll();
            EXPECT_EQ(a.held, final);
            EXPECT_EQ(b.held, final);
        }
    }
}


class TwoStations : public test::StationTest {};

TEST_F(TwoStations, OnOneSharedFile) {
    const auto shared_of = [](const fs::path& folder) { return folder / "share" / "workshop.kavdb"; };
    run_cases(
        [&](const fs::path& folder, Page& a, Page& b) {
            for (Page* page : {&a, &b}) test::share_vault_file(page->dir, shared_of(folder), page == &a ? "Saw-A" : "Saw-B");
            a.held = workshop(0);
            a.save([](KavDbDocument& d) { d = workshop(1); });
            b.load();
            a.load();
        },
        [&](const fs::path& folder) { return test::read_document(shared_of(folder)); }, root(), environment());
}

TEST_F(TwoStations, BehindOneLanHost) {
    std::vector<std::unique_ptr<test::RunningHost>> hosts;
    run_cases(
        [&](const fs::path& folder, Page& a, Page& b) {
            hosts.push_back(std::make_unique<test::RunningHost>(folder / "host", workshop(1)));
            for (Page* page : {&a, &b}) test::link_to_host(page->dir, hosts.back()->address(), page == &a ? "Saw-A" : "Saw-B");
            b.load();
            a.load();
        },
        [&](const fs::path&) { return shop_server::host_document(hosts.back()->shared()); }, root(), environment());
}

// The newer copy a command's status tells of, kept by `station`: what it says it holds.
std::optional<storage::KeptAside> newer_copy_told(const storage::StorageStatus& status, std::string_view station) {
    std::optional<storage::KeptAside> found;
    for (const auto& kept : status.kept_aside) {
        if (kept.kind == storage::kKeptNewerCopy && kept.station == station) found = kept;
    }
    return found;
}

// The shared folder comes back holding an older copy of the vault: the station's save goes onto
// it with only what that save changed; the file found and what the station had seen are both
// kept beside it, and the status tells what the kept copy holds that the file lacks. Found at
// start-up instead, the load takes the file as it is and tells the same.
TEST_F(TwoStations, ASharedVaultRestoredFromAnOlderCopy) {
    const fs::path shared = root() / "share" / "workshop.kavdb";
    Page a{root() / "station-a", environment(), {}};
    test::share_vault_file(a.dir, shared, "Saw-A");
    a.held = workshop(0);
    a.save([](KavDbDocument& d) { d = workshop(1); });
    a.save([](KavDbDocument& d) { d.customers_table.push_back({.id = "c3", .name = "New", .updated_at = "2026-02"}); });
    const std::string older = test::read_file(shared);  // revision 2
    auto delta = stock_delta("tx-3");
    delta.deduct_plates = {{.plate_id = "p1", .count = 2}};
    a.save([](KavDbDocument& d) { row_of(d.plates_table, "p1").max_quantity = 8; }, delta);
    ASSERT_EQ(a.held.meta.revision, 3u);
    test::write_file(shared, older);

    KavDbDocument document = a.held;
    document.meta.revision = 4;
    remove_row(document.customers_table, "c1");
    std::optional<storage::KeptAside> told;
    auto saved = in_own_process(a.dir, a.environment, [&](storage::ShopServerManagedState& station) -> Result<KavDbDocument> {
        auto result = storage::save_workspace_vault(kApp, station, document, std::nullopt);
        if (!result) return std::unexpected(result.error());
        auto kept = newer_copy_told(result->status, "Saw-A");
        if (!kept || kept->found_revision != 2 || kept->revision != 3 || kept->stock_changes != 1 ||
            kept->customers != 0 || !kept->own_changes_applied) {
            return std::unexpected("status: " + result->status.to_json());
        }
        return result->document;
    });
    ASSERT_TRUE(saved) << saved.error();
    const KavDbDocument on_disk = test::read_document(shared);
    EXPECT_EQ(on_disk, *saved);
    EXPECT_EQ(on_disk.meta.revision, 3u);
    EXPECT_EQ(ids_of(on_disk.customers_table), (std::vector<std::string>{"c2", "c3"}));
    auto copy = on_disk;
    // The deduction was saved in the other history: it is offered back, not merged in.
    EXPECT_EQ(row_of(copy.plates_table, "p1").max_quantity, 10u);
    std::vector<fs::path> older_kept;
    std::vector<fs::path> newer_kept;
    for (const auto& entry : fs::directory_iterator(shared.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".about")) continue;
        if (name.starts_with("workshop.kavdb.older-2-")) older_kept.push_back(entry.path());
        if (name.starts_with("workshop.kavdb.kept-3-")) newer_kept.push_back(entry.path());
    }
    ASSERT_EQ(older_kept.size(), 1u);
    EXPECT_EQ(test::read_file(older_kept[0]), older);
    ASSERT_EQ(newer_kept.size(), 1u);
    auto newer = test::read_document(newer_kept[0]);
    EXPECT_EQ(row_of(newer.plates_table, "p1").max_quantity, 8u);
    EXPECT_EQ(newer.stock_ledger_table.front().tx_id, "tx-3");

    // Found at start-up instead: the file is taken as found, both histories kept, and told.
    test::write_file(shared, older);
    const KavDbDocument restored_again = test::read_document(shared);
    auto loaded = in_own_process(a.dir, a.environment, [&](storage::ShopServerManagedState& station) -> Result<KavDbDocument> {
        auto result = storage::load_workspace_vault(kApp, station);
        if (!result || !*result) return std::unexpected(std::string("no load"));
        auto kept = newer_copy_told((*result)->status, "Saw-A");
        if (!kept || kept->found_revision != 2 || kept->revision != 3 || kept->own_changes_applied) {
            return std::unexpected("status: " + (*result)->status.to_json());
        }
        return (*result)->document;
    });
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->meta.revision, 2u);
    EXPECT_EQ(*loaded, restored_again);
    EXPECT_EQ(test::read_document(shared).meta.revision, 2u);
}

// The host answers 409 to the second of three queued commits (made before the oldest id it still
// keeps of the station, whose own list is full): the third, the save itself, lands and answers the
// save; the refused one is set aside, never applied and never deleted, and the status lists it.
TEST_F(TwoStations, AQueuedCommitOlderThanTheHostsMemoryIsSetAsideAndTold) {
    const std::uint64_t oldest_kept = platform::now_unix_ms() - 3'600'000;
    KavDbDocument held = workshop(1);
    const std::string saw_a = test::station_name_of(root() / "station-a");
    for (std::size_t i = 0; i < kavdb::kCommittedTransactionsPerStation; ++i) {
        held.committed_transactions.push_back({"tx-kept-" + std::to_string(i), 0, saw_a, oldest_kept});
    }
    test::RunningHost host(root() / "host", held);
    Page a{root() / "station-a", environment(), {}};
    test::link_to_host(a.dir, host.address(), "Saw-A");
    a.load();
    const fs::path outbox = a.dir / "offline-outbox.kavtx";
    // Each queued save is built on the one before, as the page makes them while the host is away.
    KavDbDocument page = a.held;
    const auto queue = [&](std::string tx_id, std::uint64_t made, std::string customer) {
        auto delta = stock_delta(std::move(tx_id));
        delta.ledger_entry.timestamp_ms = made;
        page.meta.revision = 2;
        page.customers_table.push_back({.id = std::move(customer), .name = "Queued", .updated_at = "2026-02"});
        page.stock_ledger_table.insert(page.stock_ledger_table.begin(), delta.ledger_entry);
        ASSERT_TRUE(storage::append_outbox_entry({.outbox = outbox, .remote_cache = a.dir / "remote-cache.kavdb",
                                                  .backups_dir = a.dir / "backups", .anchor_revision = 1,
                                                  .document = page, .delta = delta}));
    };
    queue("tx-first", oldest_kept + 1, "c-first");
    queue("tx-old", oldest_kept - 60'000, "c-old");
    KavDbDocument next = page;
    next.customers_table.push_back({.id = "c3", .name = "New", .updated_at = "2026-02"});
    auto saved = in_own_process(a.dir, a.environment, [&](storage::ShopServerManagedState& station) -> Result<KavDbDocument> {
        auto result = storage::save_workspace_vault(kApp, station, next, stock_delta("tx-new"));
        if (!result) return std::unexpected(result.error());
        if (result->status.kept_aside.size() != 1 || result->status.kept_aside[0].reason != "uncheckable" ||
            result->status.kept_aside[0].commits != 1) {
            return std::unexpected("status: " + result->status.to_json());
        }
        return result->document;
    });
    ASSERT_TRUE(saved) << saved.error();
    const KavDbDocument on_host = shop_server::host_document(host.shared());
    EXPECT_EQ(*saved, on_host);
    EXPECT_EQ(on_host.stock_ledger_table.front().tx_id, "tx-new");
    const auto committed = [&](std::string_view tx) {
        return std::ranges::any_of(on_host.stock_ledger_table, [&](const auto& e) { return e.tx_id == tx; });
    };
    EXPECT_TRUE(committed("tx-first"));
    EXPECT_FALSE(fs::exists(outbox));
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(a.dir)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("offline-outbox.kavtx.uncheckable-") && !name.ends_with(".about")) aside.push_back(entry.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    auto kept = storage::read_outbox(aside[0]);
    ASSERT_TRUE(kept && *kept);
    ASSERT_EQ((*kept)->items.size(), 1u);
    EXPECT_EQ((*kept)->items[0].delta->ledger_entry.tx_id, "tx-old");
}

}  // namespace
}  // namespace korva
