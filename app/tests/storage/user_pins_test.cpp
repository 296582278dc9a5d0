// Users' PINs at the station: the slow form new PINs get, the older form still signing in and
// upgraded, the page's documents without any `pin_hash`, and saves that keep the held ones.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <future>
#include <map>
#include <memory>

#include "../shop_server/raw_http.hpp"
#include "json/value.hpp"
#include "kavdb/changeset.hpp"
#include "platform/clock.hpp"
#include "shop_server/lan_host.hpp"
#include "storage/page_documents.hpp"
#include "storage/user_pins.hpp"
#include "storage/vault_files.hpp"
#include "storage_fixture.hpp"

namespace korva {
namespace {

namespace fs = std::filesystem;
using storage::PinAttempt;
using test::kApp;

kavdb::UserRow user(std::string id, std::string pin_hash, std::string role_id = "role-admin") {
    kavdb::UserRow row;
    row.id = std::move(id);
    row.name = row.id;
    row.role_id = std::move(role_id);
    row.pin_hash = std::move(pin_hash);
    return row;
}

kavdb::RoleRow role(std::string id, bool system_admin, std::vector<std::string> actions) {
    kavdb::RoleRow row;
    row.id = std::move(id);
    row.name = row.id;
    row.is_system_admin = system_admin;
    row.permissions.actions = std::move(actions);
    return row;
}

std::string file_hash(const kavdb::KavDbDocument& document, std::string_view id) {
    for (const auto& row : document.users_table) {
        if (row.id == id) return row.pin_hash;
    }
    return "no such user";
}

// A station of its own in `dir`, as another window's process would be.
std::unique_ptr<storage::ShopServerManagedState> station_in(const fs::path& dir,
                                                            const platform::SystemCalls& calls) {
    auto station = std::make_unique<storage::ShopServerManagedState>(calls);
    station->set_data_dir(dir);
    return station;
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
    storage::superadmin_signed_in(state());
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
    storage::superadmin_signed_in(state());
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

// The older form upgraded at a sign-in stayed in memory: the page's saves carry their changes, and
// none named the PIN. On a shared file and behind a LAN host: A's user signs in, A's page saves a
// customer's rename; in one case B's administrator reset that user's PIN in between, which stays.
TEST_F(UserPins, AnUpgradedPinGoesWithTheNextChangesSaveAndAResetElsewhereStays) {
    kavdb::KavDbDocument workspace = test::document_at(3);
    workspace.roles_table = {role("role-admin", true, {})};
    workspace.users_table = {user("ayla", storage::fast_pin_hash("1234")), user("bora", storage::fast_pin_hash("5678"))};
    workspace.customers_table = {{.id = "c1", .name = "Kaya"}};
    struct Holder {
        std::string_view name;
        std::function<void(const fs::path& folder, const fs::path& a, const fs::path& b)> start;
        std::function<kavdb::KavDbDocument(const fs::path& folder)> held;
    };
    std::unique_ptr<test::RunningHost> host;
    const auto shared_of = [](const fs::path& folder) { return folder / "share" / "workshop.kavdb"; };
    const Holder holders[] = {
        {"a shared file",
         [&](const fs::path& folder, const fs::path& a, const fs::path& b) {
             test::share_vault_file(a, shared_of(folder), "Saw-A");
             test::share_vault_file(b, shared_of(folder), "Saw-B");
             fs::create_directories(shared_of(folder).parent_path());
             test::write_file(shared_of(folder), test::sealed_text(workspace));
         },
         [&](const fs::path& folder) { return test::read_document(shared_of(folder)); }},
        {"a LAN host",
         [&](const fs::path& folder, const fs::path& a, const fs::path& b) {
             host = std::make_unique<test::RunningHost>(folder / "host", workspace);
             test::link_to_host(a, host->address(), "Saw-A");
             test::link_to_host(b, host->address(), "Saw-B");
         },
         [&](const fs::path&) { return shop_server::host_document(host->shared()); }},
    };
    int n = 0;
    for (const Holder& holder : holders) {
        for (const bool reset_meanwhile : {false, true}) {
            SCOPED_TRACE(fmt::format("{}, {}", holder.name, reset_meanwhile ? "reset at B meanwhile" : "alone"));
            const fs::path folder = root() / fmt::format("case-{}", n++);
            auto a = station_in(folder / "station-a", system_calls());
            auto b = station_in(folder / "station-b", system_calls());
            holder.start(folder, a->data_dir(), b->data_dir());
            auto at_a = storage::page_load_workspace_vault(kApp, *a).value();
            ASSERT_TRUE(at_a);
            EXPECT_EQ(storage::report_pin_attempt_at(*a, "ayla", "1234", 1'000).value_or(PinAttempt{}),
                      (PinAttempt{.accepted = true}));
            if (reset_meanwhile) {
                auto at_b = storage::page_load_workspace_vault(kApp, *b).value();
                ASSERT_TRUE(at_b);
                ASSERT_TRUE(storage::report_pin_attempt_at(*b, "bora", "5678", 1'000).value_or(PinAttempt{}).accepted);
                kavdb::KavDbDocument reset = at_b->document;
                reset.users_table[0].pin_hash = storage::hash_new_user_pin(*b, "ayla", "2468").value();
                const auto changes = kavdb::changes_between(at_b->document, reset, platform::now_unix_ms());
                ASSERT_TRUE(storage::page_save_workspace_vault(kApp, *b, std::nullopt, std::nullopt, changes));
            }
            kavdb::KavDbDocument renamed = at_a->document;
            renamed.customers_table[0].name = "Kaya Ltd";
            const auto changes = kavdb::changes_between(at_a->document, renamed, platform::now_unix_ms() + 1);
            auto saved = storage::page_save_workspace_vault(kApp, *a, std::nullopt, std::nullopt, changes);
            ASSERT_TRUE(saved) << saved.error();
            EXPECT_TRUE(saved->conflicts.empty()) << saved->conflicts.front().field;
            const kavdb::KavDbDocument held = holder.held(folder);
            EXPECT_EQ(held.customers_table[0].name, "Kaya Ltd");
            const std::string stored = file_hash(held, "ayla");
            EXPECT_TRUE(stored.starts_with(storage::kSlowPinHashPrefix)) << stored;
            EXPECT_EQ(storage::pin_matches("1234", stored), !reset_meanwhile);
            EXPECT_EQ(storage::pin_matches("2468", stored), reset_meanwhile);
            // A signs the user in with the PIN the holder holds.
            EXPECT_TRUE(storage::report_pin_attempt_at(*a, "ayla", reset_meanwhile ? "2468" : "1234", 2'000)
                            .value_or(PinAttempt{}).accepted);
            host.reset();
        }
    }
}

// A `pin_hash` naming its own cost was checked at that cost, under the lock-out's lock: the tap on
// that user never answered and every other sign-in waited. Now it is refused at once, uncounted,
// while another user signs in.
TEST_F(UserPins, AStoredHashOfAnotherCostIsRefusedAtOnceAndHoldsUpNoOtherSignIn) {
    const std::string slow = storage::hash_pin("2468").value();
    const auto with_cost = [&](std::string_view cost) {
        std::string planted = slow;
        planted.replace(planted.find("m=65536,t=2"), std::string_view("m=65536,t=2").size(), cost);
        return planted;
    };
    struct Case {
        std::string_view what;
        std::string stored;
    };
    const Case cases[] = {
        {"operations of 2^32 - 1", with_cost("m=65536,t=4294967295")},
        {"a GiB of memory", with_cost("m=1048576,t=2")},
        {"less than the station's cost", with_cost("m=8,t=1")},
        {"longer than libsodium writes", slow + std::string(200, 'A')},
        {"the older form in capitals", storage::fast_pin_hash("2468").substr(0, 63) + "F"},
        {"neither form", "pin-2468"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kavdb::KavDbDocument document = test::document_at(3);
        kavdb::UserRow planted = user("eda", c.stored);
        planted.name = "Eda Yıldız";
        document.users_table = {planted, user("ayla", storage::fast_pin_hash("1234"))};
        test::write_file(vault(), test::sealed_text(document));
        ASSERT_TRUE(storage::page_load_workspace_vault(kApp, state()).value());
        auto other = std::async(std::launch::async,
                                [&] { return storage::report_pin_attempt_at(state(), "ayla", "1234", 1'000); });
        auto refused = storage::report_pin_attempt_at(state(), "eda", "2468", 1'000);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(),
                  "The PIN of \"Eda Yıldız\" cannot be checked: it is not stored in a form this station writes. An "
                  "administrator can set a new PIN for this user.");
        EXPECT_EQ(other.get().value_or(PinAttempt{}), (PinAttempt{.accepted = true}));
        EXPECT_EQ(storage::get_pin_lockout(state(), "eda").value_or(storage::PinLockout{.failures = 9}),
                  storage::PinLockout{});
    }
}

// `hash_new_user_pin` set any user's held hash for whoever held the page's token, who then signed
// in as that user. The station knows who signed in there, by the PIN it compared.
TEST_F(UserPins, APinIsSetForTheSignedInUserOrByOneWhoMayManageUsers) {
    kavdb::KavDbDocument workspace = test::document_at(3);
    workspace.roles_table = {role("role-admin", true, {}), role("role-office", false, {"customer.write"}),
                             role("role-lead", false, {"customer.write", "admin.users_roles"})};
    const std::map<std::string_view, std::string_view> pins = {
        {"ayla", "1111"}, {"ozan", "2222"}, {"lale", "3333"}, {"deniz", "4444"}, {"ekin", "5555"}};
    const auto with_pin = [&](std::string id, std::string role_id) {
        return user(id, storage::fast_pin_hash(pins.at(id)), std::move(role_id));
    };
    kavdb::UserRow barred = with_pin("deniz", "role-lead");
    barred.restrictions.denied_actions = {"admin.users_roles"};
    kavdb::UserRow gone = with_pin("ekin", "role-admin");
    gone.active = false;
    workspace.users_table = {with_pin("ayla", "role-admin"), with_pin("ozan", "role-office"),
                             with_pin("lale", "role-lead"), barred, gone};
    struct Case {
        std::string_view what;
        // "": nobody signed in; "superadmin": the administrator check passed.
        std::string_view signed_in;
        std::string_view pin_of;
        bool allowed;
    };
    const Case cases[] = {
        {"nobody signed in", "", "ayla", false},
        {"a user without the right, another's PIN", "ozan", "ayla", false},
        {"a user without the right, their own PIN", "ozan", "ozan", true},
        {"a user whose role may manage users", "lale", "ozan", true},
        {"that right denied to the user", "deniz", "ozan", false},
        {"an inactive administrator", "ekin", "ozan", false},
        {"an administrator, a user the page adds", "ayla", "user-new", true},
        {"the superadmin on a fresh station", "superadmin", "user-first", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = root() / fmt::format("station-{}", n++);
        fs::create_directories(dir);
        test::write_file(dir / "workspace.kavdb", test::sealed_text(workspace));
        auto station = station_in(dir, system_calls());
        ASSERT_TRUE(storage::page_load_workspace_vault(kApp, *station).value());
        if (c.signed_in == "superadmin") {
            storage::superadmin_signed_in(*station);
        } else if (!c.signed_in.empty()) {
            ASSERT_TRUE(storage::report_pin_attempt_at(*station, c.signed_in, std::string(pins.at(c.signed_in)), 1'000)
                            .value_or(PinAttempt{}).accepted);
        }
        auto set = storage::hash_new_user_pin(*station, c.pin_of, "9876");
        if (c.allowed) {
            ASSERT_TRUE(set) << set.error();
            EXPECT_TRUE(storage::pin_matches("9876", *set));
        } else {
            ASSERT_FALSE(set);
            EXPECT_EQ(set.error(), "A PIN is set here only for the user signed in at this station, or by a signed-in "
                                   "user who may manage users and roles.");
            // The held hash stayed: the PIN set nowhere signs in.
            if (c.pin_of == "ayla") {
                EXPECT_FALSE(storage::report_pin_attempt_at(*station, "ayla", "9876", 1'000).value_or(PinAttempt{}).accepted);
            }
        }
    }
}

}  // namespace
}  // namespace korva
