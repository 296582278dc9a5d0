// Users' PINs at the station: the slow form new PINs get, the older form still signing in and
// upgraded, the page's documents without any `pin_hash`, and saves that keep the held ones.

#include <gtest/gtest.h>

#include "json/value.hpp"
#include "kavdb/changeset.hpp"
#include "storage/page_documents.hpp"
#include "storage/user_pins.hpp"
#include "storage/vault_files.hpp"
#include "storage_fixture.hpp"

namespace korva {
namespace {

namespace fs = std::filesystem;
using storage::PinAttempt;
using test::kApp;

kavdb::UserRow user(std::string id, std::string pin_hash) {
    kavdb::UserRow row;
    row.id = std::move(id);
    row.name = row.id;
    row.role_id = "role-admin";
    row.pin_hash = std::move(pin_hash);
    return row;
}

class UserPins : public test::StationTest {
protected:
    // "ayla" with a PIN of the older form, "bora" with a slow one, "cem" without a PIN.
    void SetUp() override {
        kavdb::KavDbDocument document = test::document_at(3);
        document.users_table = {user("ayla", storage::fast_pin_hash("1234")), user("bora", storage::hash_pin("5678").value()),
                          user("cem", "")};
        test::write_file(vault(), test::sealed_text(document));
    }
    std::string stored_hash(std::string_view id) {
        for (const auto& row : test::read_document(vault()).users_table) {
            if (row.id == id) return row.pin_hash;
        }
        return "no such user";
    }
};

TEST(PinHashes, NewPinsAreSaltedAndSlowTheOlderFormStillMatches) {
    const std::string first = storage::hash_pin("123456").value();
    EXPECT_TRUE(first.starts_with(storage::kSlowPinHashPrefix)) << first;
    EXPECT_NE(first, storage::hash_pin("123456").value()) << "each hash has its own salt";
    EXPECT_FALSE(storage::pin_hash_outdated(first));
    const std::string older = storage::fast_pin_hash("1234");
    EXPECT_TRUE(storage::pin_hash_outdated(older));
    struct Case {
        std::string pin;
        std::string stored;
        bool matches;
    };
    for (const Case& c : {Case{"123456", first, true}, Case{"123457", first, false}, Case{"1234", older, true},
                          Case{" 1234 ", older, true}, Case{"1235", older, false}, Case{"1234", "", false},
                          Case{"", first, false}, Case{"1234", older.substr(1), false}}) {
        EXPECT_EQ(storage::pin_matches(c.pin, c.stored), c.matches) << c.pin << " against " << c.stored;
    }
    EXPECT_EQ(storage::hash_pin("12a4").error(), storage::kPinNotDigits);
    EXPECT_EQ(storage::hash_pin("123").error(), storage::kPinNotDigits);
}

// A page's save that carries its changes: a rename of a user whose hash the page never saw keeps
// the held one, a field set to the marker writes nothing, a new PIN the station hashed stays, and
// a user the page adds from the marker gets the hash the station holds for it.
TEST_F(UserPins, ThePagesChangesKeepTheHeldHashes) {
    const std::string ayla = stored_hash("ayla");
    auto loaded = storage::page_load_workspace_vault(kApp, state()).value();
    ASSERT_TRUE(loaded);
    const kavdb::KavDbDocument& base = loaded->document;
    const std::string cem = storage::hash_new_user_pin(state(), "cem", "2468").value();
    const std::string dora = storage::hash_new_user_pin(state(), "dora", "1357").value();

    kavdb::KavDbDocument sent = base;
    sent.meta.revision = 4;
    sent.users_table[0].name = "Ayla K";
    sent.users_table[2].pin_hash = cem;
    sent.users_table.push_back(user("dora", "kept-by-station"));
    kavdb::Changeset changes = kavdb::changes_between(base, sent, 5000);
    // And a page that writes the marker back as a change of its own.
    changes.rows.push_back({.table = "users_table", .id = "bora",
                            .fields = {{"pin_hash", json::Value(std::string()), json::Value("kept-by-station")}}});
    const std::string bora = stored_hash("bora");
    auto saved = storage::page_save_workspace_vault(kApp, state(), std::nullopt, std::nullopt, changes);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_TRUE(saved->conflicts.empty()) << saved->conflicts.size();
    EXPECT_EQ(stored_hash("ayla"), ayla);
    EXPECT_EQ(stored_hash("bora"), bora);
    EXPECT_EQ(stored_hash("cem"), cem);
    EXPECT_EQ(stored_hash("dora"), dora);
    EXPECT_TRUE(storage::pin_matches("2468", stored_hash("cem")));
    if (saved->document) {
        for (const auto& row : saved->document->users_table) EXPECT_TRUE(row.pin_hash.empty() || row.pin_hash == "kept-by-station");
    }
}

TEST_F(UserPins, ThePageIsHandedNoPinHashAndItsSavesKeepTheHeldOnes) {
    const std::string bora = stored_hash("bora");
    auto loaded = storage::page_load_workspace_vault(kApp, state()).value();
    ASSERT_TRUE(loaded);
    std::vector<std::string> seen;
    for (const auto& row : loaded->document.users_table) seen.push_back(row.pin_hash);
    EXPECT_EQ(seen, (std::vector<std::string>{"kept-by-station", "kept-by-station", ""}));

    // The page's save carries the marker for one user and nothing for the other: both keep theirs.
    kavdb::KavDbDocument sent = loaded->document;
    sent.meta.revision = 4;
    sent.users_table[1].pin_hash = "";
    const auto saved = storage::page_save_workspace_vault(kApp, state(), sent, std::nullopt).value();
    EXPECT_EQ(stored_hash("bora"), bora);
    EXPECT_EQ(stored_hash("ayla"), storage::fast_pin_hash("1234"));
    EXPECT_EQ(stored_hash("cem"), "");
    for (const auto& row : saved.document->users_table) EXPECT_TRUE(row.pin_hash.empty() || row.pin_hash == "kept-by-station");

    // A PIN the page set signs in at once, and is stored as the station hashed it.
    sent.meta.revision = 5;
    sent.users_table[2].pin_hash = storage::hash_new_user_pin(state(), "cem", "2468").value();
    EXPECT_EQ(storage::report_pin_attempt_at(state(), "cem", "2468", 1'000).value_or(PinAttempt{}),
              (PinAttempt{.accepted = true}));
    ASSERT_TRUE(storage::page_save_workspace_vault(kApp, state(), sent, std::nullopt));
    EXPECT_TRUE(storage::pin_matches("2468", stored_hash("cem")));
}

TEST_F(UserPins, TheStationComparesThePinAndUpgradesTheOlderFormOnTheNextSave) {
    struct Step {
        std::string_view what;
        std::string_view user;
        std::string_view pin;
        PinAttempt expected;
    };
    const Step steps[] = {
        {"a wrong PIN is counted", "ayla", "9999", {.failures = 1}},
        {"the older form signs in", "ayla", "1234", {.accepted = true}},
        {"the slow form signs in", "bora", "5678", {.accepted = true}},
        {"a wrong slow one is counted", "bora", "5679", {.failures = 1}},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(storage::report_pin_attempt_at(state(), step.user, std::string(step.pin), 1'000).value_or(PinAttempt{}),
                  step.expected) << step.what;
    }
    // Users without a PIN, or whom the workspace does not hold, are refused and not counted.
    for (std::string_view id : {"cem", "nobody"}) {
        EXPECT_EQ(storage::report_pin_attempt_at(state(), id, "1234", 1'000).error(), storage::kPinUserUnknown) << id;
    }
    EXPECT_FALSE(fs::exists(data_dir() / storage::kPinLockoutFileName) &&
                 test::read_file(data_dir() / storage::kPinLockoutFileName).find("nobody") != std::string::npos);

    // The sign-in's save (its audit entry) writes ayla's PIN in the slow form.
    auto loaded = storage::page_load_workspace_vault(kApp, state()).value();
    ASSERT_TRUE(loaded);
    loaded->document.meta.revision = 4;
    ASSERT_TRUE(storage::page_save_workspace_vault(kApp, state(), loaded->document, std::nullopt));
    const std::string upgraded = stored_hash("ayla");
    EXPECT_TRUE(upgraded.starts_with(storage::kSlowPinHashPrefix)) << upgraded;
    EXPECT_TRUE(storage::pin_matches("1234", upgraded));
}

// While one user is locked, ids the workspace does not hold never reach the lock-out table.
TEST_F(UserPins, MadeUpIdsCannotPushARunningLockOut) {
    for (int i = 0; i < 5; ++i) (void)storage::report_pin_attempt_at(state(), "bora", "0000", 1'000);
    for (std::size_t i = 0; i < storage::kMaxPinCountedUsers; ++i) {
        EXPECT_FALSE(storage::report_pin_attempt_at(state(), "filler-" + std::to_string(i), "0000", 1'000).has_value());
    }
    EXPECT_EQ(storage::report_pin_attempt_at(state(), "bora", "5678", 2'000).value_or(PinAttempt{}),
              (PinAttempt{.during_lock = true, .failures = 5, .locked_ms = 29'000}));
}

}  // namespace
}  // namespace korva
