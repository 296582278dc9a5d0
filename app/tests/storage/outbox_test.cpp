// The offline outbox: appends, flushes against a host on loopback, and what stays when the host
// fails or the file is damaged.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "../shop_server/raw_http.hpp"
#include "storage/outbox.hpp"
#include "storage_fixture.hpp"

namespace korva {
namespace {

namespace fs = std::filesystem;
using Kind = storage::FlushOutcome::Kind;

// Queues saves in an outbox file under a client folder and flushes them to a host running on
// loopback. The tests go through append(), which also updates the client's cache, then flush(),
// and read the outbox back to see what is left. A full flush removes the file, while a failed one
// must leave each item queued. The last two tests cover a damaged outbox file and the lock shared
// between processes.
class Outbox : public test::StationTest {
protected:
    fs::path outbox() const { return root() / "client" / "offline-outbox.kavtx"; }
    fs::path cache() const { return root() / "client" / "remote-cache.kavdb"; }

    // Queues one save and returns the queue length the command reports, or 0 after recording a
    // failure. Without a `tx` the save carries no delta and counts as document-only, which decides
    // whether it may share an item.
    std::uint64_t append(std::uint64_t revision, std::optional<std::string> tx, std::uint64_t anchor = 0) {
        const auto document = test::document_at(revision, "db-host");
        std::optional<kavdb::StockTransactionDelta> delta;
        if (tx) delta = test::delta_with(*tx, revision);
        auto queued = storage::append_outbox_entry({.outbox = outbox(), .remote_cache = cache(),
                                                    .backups_dir = root() / "client" / "backups",
                                                    .anchor_revision = anchor, .document = document, .delta = delta});
        EXPECT_TRUE(queued) << queued.error();
        return queued.value_or(0);
    }
    // Throws when the outbox is missing or cannot be read, so it is for use only while something
    // is queued.
    kavdb::OfflineOutboxEnvelope envelope() { return storage::read_outbox(outbox()).value().value(); }
    storage::FlushOutcome flush(const std::string& address) {
        return storage::flush_outbox({.host = address, .pin = "123456", .label = "Saw", .outbox = outbox(),
                                      .remote_cache = cache(), .backups_dir = root() / "client" / "backups"});
    }
};

TEST_F(Outbox, DocumentOnlySavesShareOneItem) {
    // Revisions 4, 5 and 6 carry no delta, so each replaces the document of the one item and the
    // length stays 1. Revision 7 brings a delta and opens item 2. Revision 8 has none, but it may
    // not overwrite an item that holds a delta, so it becomes item 3.
    EXPECT_EQ(append(4, std::nullopt), 1u);
    EXPECT_EQ(append(5, std::nullopt), 1u);
    EXPECT_EQ(append(6, std::nullopt), 1u);
    EXPECT_EQ(append(7, "tx-a"), 2u);
    EXPECT_EQ(append(8, std::nullopt), 3u);
    const auto queued = envelope();
    EXPECT_EQ(queued.anchor_server_revision, 1u) << "anchor 0 is raised to 1";
    EXPECT_EQ(queued.db_id, "db-host");
    EXPECT_EQ(queued.items[0].document.meta.revision, 6u);
    EXPECT_TRUE(queued.items[0].id.starts_with("obx-"));
    EXPECT_TRUE(queued.items[0].id.ends_with("-1"));
    EXPECT_EQ(test::read_document(cache()).meta.revision, 8u) << "the cache shows what was saved";
}

TEST_F(Outbox, FlushSendsInOrderAndEmptiesTheFile) {
    // The host starts at revision 3, the same revision both appends name as their anchor, so the
    // queue follows directly on the host's document.
    test::RunningHost host(root() / "host", test::document_at(3, "db-host"));
    append(4, "tx-1", 3);
    append(5, "tx-2", 3);
    const auto flushed = flush(host.address());
    ASSERT_EQ(flushed.kind, Kind::flushed) << flushed.error;
    EXPECT_EQ(flushed.sent, 2u);
    EXPECT_EQ(flushed.document.meta.revision, 5u) << "in sequence: each queued document became the host's";
    EXPECT_FALSE(fs::exists(outbox()));
    // Read from the host's own file, not from the flush's answer. The newest ledger row comes
    // first, so "tx-2" in front shows that it was applied last.
    EXPECT_EQ(test::read_document(root() / "host" / "workspace.kavdb").stock_ledger_table.front().tx_id, "tx-2");
    // The file is gone by now, and a missing outbox is an ordinary outcome, not a failure.
    EXPECT_EQ(flush(host.address()).kind, Kind::nothing_queued);
}

TEST_F(Outbox, AFailingHostKeepsTheQueue) {
    append(4, "tx-1", 3);
    append(5, "tx-2", 3);
    // Nothing is expected to listen on port 1 of loopback, so the connection is refused at once
    // and no timeout is waited for.
    const auto failed = flush("127.0.0.1:1");
    EXPECT_EQ(failed.kind, Kind::failed);
    EXPECT_EQ(failed.error, "Atölye sunucusuna bağlanılamadı (127.0.0.1:1): Connection refused");
    EXPECT_EQ(envelope().items.size(), 2u);
    // This host answers but has another PIN than the one flush() sends, so the failure comes from
    // the host and not from the connection. The queue has to survive that as well.
    test::RunningHost host(root() / "host", test::document_at(3, "db-host"), "654321");
    const auto refused = flush(host.address());
    EXPECT_EQ(refused.error, "Unauthorized: invalid 6-digit Shop PIN");
    EXPECT_EQ(envelope().items.size(), 2u);
}

TEST_F(Outbox, ADamagedOutboxIsSetAsideNotOverwritten) {
    test::write_file(outbox(), "not a container");
    // The append succeeds with a length of 1: unreadable content neither blocks the save nor
    // counts as a queued item.
    EXPECT_EQ(append(4, "tx-1"), 1u);
    std::vector<std::string> aside;
    for (const auto& entry : fs::directory_iterator(outbox().parent_path())) {
        const std::string name = entry.path().filename();
        if (name.starts_with("offline-outbox.kavtx.damaged-")) aside.push_back(name);
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(test::read_file(outbox().parent_path() / aside[0]), "not a container");
}

TEST_F(Outbox, TheLockIsHeldAcrossProcesses) {
    auto held = storage::acquire_outbox_lock(outbox());
    ASSERT_TRUE(held);
    const pid_t pid = fork();
    if (pid == 0) {
        // The child asks for the lock anew by its path while the parent still holds it in `held`.
        auto lock = platform::FileLock::acquire(outbox().parent_path() / "offline-outbox.lock",
                                                std::chrono::milliseconds(100));
        // The status is inverted: 0 means the lock was not obtained within 100 ms, which is what
        // the test wants. _exit skips the destructors, so the child neither releases the inherited
        // lock nor cleans up the parent's test folder.
        _exit(lock ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process waits for the lock";
}

}  // namespace
}  // namespace korva
