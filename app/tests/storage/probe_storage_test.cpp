// Every storage command through korva-probe invoke, as the interface sends it.

#include <gtest/gtest.h>

#include "../../../core-engine/tests/probe/probe_runner.hpp"
#include "storage_fixture.hpp"

namespace korva {
namespace {

namespace fs = std::filesystem;
using test::run_probe;

// Sends storage commands with their JSON input through the probe and compares the start of each
// answer and the exit status. The cases form one story on a single data folder: first the default
// vault, then a shared file, then back to the default. What one command stores is what later ones
// read, so their order matters. After the loop the files themselves are checked.
class ProbeStorage : public test::StationTest {};

std::string document_json(std::uint64_t revision) { return test::document_at(revision).to_json(); }

TEST_F(ProbeStorage, LocalAndSharedModes) {
    const fs::path share = root() / "share";
    const std::string delta = test::delta_with("tx-probe", 2).to_json();
    // Adding or moving a case changes what the later ones find. For example, the sync check with
    // known revision 1 reports an update only because the save before it brought the shared file
    // to revision 2.
    struct Case {
        std::string command;
        std::string input;
        // Only the beginning is compared, which leaves the rest of a long answer free to vary. The
        // same text also sets the expected exit status: 1 when it begins with "error: ", otherwise
        // 0.
        std::string starts_with;
    } cases[] = {
        {"load_workspace_vault", "", "null"},
        {"get_storage_status", "{}", "{\"mode\":\"APP_DATA_DEFAULT\""},
        {"save_workspace_vault", "{\"document\":" + document_json(1) + "}", "{\"document\":{\"meta\":{\"schema_version\":2"},
        {"load_workspace_vault", "", "{\"document\":{\"meta\":{\"schema_version\":2,\"db_id\":\"db-test\",\"revision\":1"},
        {"check_vault_sync", "{\"knownRevision\":0}", "{\"updated\":false,\"document\":null"},
        {"check_vault_sync", "{}", "error: invalid args `knownRevision` for command `check_vault_sync`: command "
                                   "check_vault_sync missing required key knownRevision"},
        {"set_machine_label", "{\"machineLabel\":\" Saw \"}", "{\"mode\":\"APP_DATA_DEFAULT\""},
        {"set_machine_label", "{\"machineLabel\":\"\"}", "error: Station name cannot be empty."},
        {"list_browse_locations", "{\"dirPath\":null}", "{\"current_dir\":"},
        {"set_custom_vault_path", "{\"customPath\":\"" + share.string() + "\",\"seedDocument\":" + document_json(1) + "}",
         "{\"mode\":\"CUSTOM_FILE_PATH\",\"active_vault_path\":\"" + (share / "workshop-shared.kavdb").string()},
        {"save_workspace_vault", "{\"document\":" + document_json(2) + ",\"delta\":" + delta + "}",
         "{\"document\":{\"meta\":{\"schema_version\":2,\"db_id\":\"db-test\",\"revision\":2"},
        {"check_vault_sync", "{\"knownRevision\":1}", "{\"updated\":true,\"document\":{\"meta\":"},
        {"list_kept_aside", "{}", "[]"},
        {"apply_kept_aside", "{\"path\":\"" + (share / "workshop-shared.kavdb").string() + "\"}",
         "error: Nothing set aside is kept at " + (share / "workshop-shared.kavdb").string() + "."},
        {"apply_kept_aside", "{}", "error: invalid args `path` for command `apply_kept_aside`"},
        {"list_browse_locations", "{\"dirPath\":\"" + share.string() + "\"}",
         "{\"current_dir\":\"" + share.string() + "\",\"parent_dir\":\"" + root().string() + "\""},
        {"set_custom_vault_path", "{\"customPath\":null}", "{\"mode\":\"APP_DATA_DEFAULT\""},
    };
    for (const auto& c : cases) {
        const auto run = run_probe("invoke " + c.command, c.input);
        EXPECT_TRUE(run.output.starts_with(c.starts_with)) << c.command << " " << c.input << "\n" << run.output;
        EXPECT_EQ(run.status, c.starts_with.starts_with("error: ") ? 1 : 0) << c.command;
    }
    // The label was sent as " Saw ", so it is stored trimmed, and the refused empty label after it
    // changed nothing.
    EXPECT_EQ(storage::load_storage_config(data_dir()).machine_label, "Saw");
    // Going back to the default folder leaves the shared file in place with its last save.
    EXPECT_EQ(test::read_document(share / "workshop-shared.kavdb").meta.revision, 2u);
    // The case in the table covers only the opening fields of a listing, so the vault file's own
    // entry is searched for here, wherever it stands in the list.
    EXPECT_NE(run_probe("invoke list_browse_locations", "{\"dirPath\":\"" + share.string() + "\"}")
                  .output.find("\"name\":\"workshop-shared.kavdb\""),
              std::string::npos);
}

}  // namespace
}  // namespace korva
