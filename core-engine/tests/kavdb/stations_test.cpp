// A holder remembers each station's saves under the name the station proves: its id, bound to its
// secret at its first commit. No peer saves under another's name, and no number of other names
// makes the holder forget a station's saves.

#include <gtest/gtest.h>

#include <set>

#include <fmt/format.h>

#include "kavdb/changeset.hpp"
#include "kavdb/commit.hpp"
#include "kavdb/stations.hpp"

using namespace korva;
using namespace korva::kavdb;

namespace {

// Commits customer renames to an in-memory document and checks which stations the holder accepts,
// binds and remembers. The helpers build a document at revision 3, a change made against it, and
// the commit call; a test passes the document from one commit into the next to carry the holder's
// state along. A station comes either with an id and secret or, as an older one, with a label
// only.
KavDbDocument held_document() {
    KavDbDocument doc;
    doc.meta = {.schema_version = 2, .db_id = "db", .revision = 3, .updated_at_ms = 50, .updated_by = "host"};
    doc.customers_table = {{.id = "c", .name = "Acme", .created_at = "t0", .updated_at = "t0"}};
    return doc;
}

// The base matches held_document: same db_id, revision 3 and old name "Acme". Tests reuse it
// unchanged over documents that have moved on, so only the save id and the new name vary between
// calls.
Changeset renamed(std::string_view save_id, std::string_view name) {
    Changeset changes;
    changes.base = {.db_id = "db", .revision = 3};
    changes.stamp = 100;
    changes.save_id = std::string(save_id);
    changes.rows = {{.table = "customers_table", .id = "c",
                     .fields = {{"name", json::Value(std::string("Acme")), json::Value(std::string(name))}}}};
    return changes;
}

// A null station means a sender without an identity, which is then known by its label alone.
Result<ChangeApplied> commit(const KavDbDocument& held, const Changeset& changes, const StationIdentity* station,
                             std::string_view label = "Saw-1") {
    return apply_changeset({.held = held, .changes = changes, .machine_label = label, .now_ms = 1000,
                            .station = station});
}

// Several saves of one station count once, because the set holds names and not saves.
std::size_t stations_kept(const KavDbDocument& doc) {
    std::set<std::string> names;
    for (const auto& kept : doc.committed_transactions) names.insert(kept.station);
    return names.size();
}

}  // namespace

TEST(Stations, AnIdIsBoundToItsSecretAtTheFirstCommit) {
    const StationIdentity saw = new_station_identity();
    ASSERT_TRUE(is_station_identity(saw));
    auto first = commit(held_document(), renamed("save-1", "Acme Ltd"), &saw);
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ(first->document.station_keys.size(), 1u);
    EXPECT_EQ(first->document.station_keys[0].station, saw.id);
    // Searches the whole written document, so the secret would be found in whatever field it had
    // slipped into.
    EXPECT_EQ(first->document.to_json().find(saw.secret), std::string::npos) << "the secret is never written";
    EXPECT_EQ(first->document.committed_transactions.front().station, saw.id);

    // Same id with a freshly made secret: well formed, so only the comparison with the stored
    // binding can refuse it.
    const StationIdentity other_secret{.id = saw.id, .secret = new_station_identity().secret};
    const std::string taken = fmt::format(fmt::runtime(kStationKeyMismatch), saw.id);
    struct Case {
        std::string name;
        const StationIdentity* station;
        std::string label;
        std::string refused;  // empty: taken
    };
    const StationIdentity malformed{.id = "Saw-1", .secret = "x"};
    // The third row has no identity but uses the bound id as its label. It must be refused like a
    // wrong secret, or a sender could save under a proven name merely by leaving its identity out.
    const Case cases[] = {
        {"the same station again", &saw, "Saw-1", ""},
        {"its id with another secret", &other_secret, "Saw-1", taken},
        {"an older station whose label is that id", nullptr, saw.id, taken},
        {"an older station by another label", nullptr, "Saw-2", ""},
        {"an id and secret of another form", &malformed, "Saw-1", std::string(kNotStationIdentity)},
    };
    for (const Case& c : cases) {
        // Every case starts from the document after the first commit, so no case depends on the
        // one before it.
        auto next = commit(first->document, renamed("save-2", "Acme GmbH"), c.station, c.label);
        if (c.refused.empty()) {
            ASSERT_TRUE(next) << c.name << ": " << next.error();
            // Accepted saves leave the bindings as they were: the known station is not bound twice
            // and a label alone is never bound.
            EXPECT_EQ(next->document.station_keys, first->document.station_keys) << c.name;
        } else {
            ASSERT_FALSE(next) << c.name;
            EXPECT_EQ(next.error(), c.refused) << c.name;
            // Callers can recognise a refusal about the station from its text; both messages used
            // in this table must be covered.
            EXPECT_TRUE(refused_for_station(next.error())) << c.name;
        }
    }
}

// Made-up labels take the free places and then are refused; the real station's saves stay known,
// so its resend is answered as written and applied once.
TEST(Stations, OtherNamesNeverPushAStationsSavesOut) {
    const StationIdentity saw = new_station_identity();
    auto held = commit(held_document(), renamed("save-saw", "Acme Ltd"), &saw);
    ASSERT_TRUE(held) << held.error();
    KavDbDocument doc = held->document;
    std::size_t refused = 0;
    // The real station already holds one place. With N places, N + 5 new labels find N - 1 free,
    // so 6 are refused; with N at 64 that is 63 taken out of 69.
    for (std::size_t i = 0; i < kCommittedTransactionStations + 5; ++i) {
        auto next = commit(doc, renamed(fmt::format("save-fake-{}", i), fmt::format("Fake {}", i)), nullptr,
                           fmt::format("Fake-{}", i));
        if (!next) {
            EXPECT_EQ(next.error(), fmt::format(fmt::runtime(kTooManyStations), kCommittedTransactionStations));
            ++refused;
            continue;
        }
        // The document moves on only after an accepted save, so refused labels leave no trace in
        // it.
        doc = next->document;
    }
    EXPECT_EQ(refused, 6u) << "the real station and 63 made-up ones fill the places";
    EXPECT_EQ(stations_kept(doc), kCommittedTransactionStations);
    EXPECT_TRUE(was_committed(doc, "save-saw"));

    // Same save id and same station as the very first commit. Comparing whole documents also shows
    // that the revision and times do not move.
    auto again = commit(doc, renamed("save-saw", "Acme Ltd"), &saw);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->document, doc) << "a save already written changes nothing";
    // A station already kept still saves when every place is taken.
    auto later = commit(doc, renamed("save-saw-2", "Acme Oy"), &saw);
    ASSERT_TRUE(later) << later.error();
    EXPECT_TRUE(was_committed(later->document, "save-saw-2"));
}

// A whole document sent as written keeps the holder's bindings, whatever the sender put in it.
TEST(Stations, ASentDocumentNeverReplacesTheBindings) {
    const StationIdentity saw = new_station_identity();
    auto held = commit(held_document(), renamed("save-1", "Acme Ltd"), &saw);
    ASSERT_TRUE(held) << held.error();
    KavDbDocument sent = held->document;
    // Replaces the station's binding in the sent copy with another hash; the holder's own copy
    // stays untouched for the comparison.
    sent.station_keys = {{.station = saw.id, .secret_sha256 = std::string(64, '0')}};
    const StationIdentity intruder = new_station_identity();
    // The base revision equals the held one, so the document is sent against the current state and
    // not a stale one.
    auto written = commit_save({.held = held->document, .base_revision = held->document.meta.revision,
                                .sent = &sent, .machine_label = "Saw-9", .now_ms = 2000, .station = &intruder});
    ASSERT_TRUE(written) << written.error();
    // The result holds the holder's original binding first, not the one sent, followed by a new
    // one for the sending station, which is bound by this very commit.
    ASSERT_EQ(written->document.station_keys.size(), 2u);
    EXPECT_EQ(written->document.station_keys[0], held->document.station_keys[0]);
    EXPECT_EQ(written->document.station_keys[1].station, intruder.id);
}
