// korva-probe's read, read-text and args commands on the workspace records.

#include <string>

#include <gtest/gtest.h>

#include "probe_runner.hpp"

namespace {

// The arguments name the command and the type to read; the input is the JSON handed to it. An
// expected text starting with "error: " also means exit status 1.
struct Case {
    std::string name;
    std::string arguments;
    std::string input;
    std::string expected;
};

TEST(ProbeWorkspaceRecords, Commands) {
    // Missing fields are filled in, such as AUTO and 0 for the material. The 8 in the delta
    // message is not the length of the empty array, and read-text adds the line and column to the
    // same message. A null table is refused instead of being treated as absent. In the user list,
    // a four-element array and an object give the same full form: active becomes true when left
    // out, but a given false is kept.
    const Case cases[] = {
        {"material defaults", "read MaterialRow",
         R"({"id":"m1","name":"Birch","kerf":3,"has_grain":false,"min_usable_offcut":60})",
         R"({"id":"m1","name":"Birch","kerf":3,"has_grain":false,"grain_direction":"AUTO","min_usable_offcut":60,"sort_order":0})"},
        {"empty delta array", "read StockTransactionDelta", "[]",
         "error: invalid length 8, expected struct StockTransactionDelta with 10 elements"},
        {"empty delta array in text", "read-text StockTransactionDelta", "[]",
         "error: invalid length 8, expected struct StockTransactionDelta with 10 elements at line 1 column 2"},
        {"document argument of the vault save", "args save_workspace_vault document KavDbDocument",
         R"({"document":{"meta":{"schema_version":2,"db_id":"d","revision":1,"updated_at_ms":0,"updated_by":"PC"},"jobs_table":null}})",
         "error: invalid args `document` for command `save_workspace_vault`: invalid type: null, expected a sequence"},
        {"user list with both forms", "args any users list:UserRow",
         R"({"users":[["u","N","r",""],{"id":"v","name":"M","role_id":"r","pin_hash":"h","active":false}]})",
         R"([{"id":"u","name":"N","role_id":"r","pin_hash":"","active":true,"restrictions":{"denied_modules":[],"denied_visible_statuses":[],"denied_transitions":[],"denied_actions":[]},"created_at":"","updated_at":""},{"id":"v","name":"M","role_id":"r","pin_hash":"h","active":false,"restrictions":{"denied_modules":[],"denied_visible_statuses":[],"denied_transitions":[],"denied_actions":[]},"created_at":"","updated_at":""}])"},
        {"head answer", "read-text ShopHeadResponse",
         R"({"ok":true,"revision":3,"updated_at_ms":4,"host_label":"H","connected_clients":[]})",
         R"({"ok":true,"revision":3,"updated_at_ms":4,"host_label":"H","connected_clients":[],"daemon_build_id":null,"daemon_mode":false})"},
    };
    for (const auto& c : cases) {
        const auto run = korva::test::run_probe(c.arguments, c.input);
        EXPECT_EQ(run.output, c.expected) << c.name;
        // The status is derived from the expected text, so an error printed with status 0 fails
        // too.
        EXPECT_EQ(run.status, c.expected.starts_with("error: ") ? 1 : 0) << c.name;
    }
}

}  // namespace
