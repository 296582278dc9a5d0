// korva-probe's workspace calls: containers sealed and opened through files, commit, merge and
// legacy conversion.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "probe_runner.hpp"

namespace {

// A file that cannot be opened reads as an empty string, and the tamper test relies on this when
// it checks that no output was written.
std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The stream closes at the end of the function, so the bytes are flushed before the caller starts
// the probe on the same path.
void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

TEST(ProbeContainer, SealOpenAndTamper) {
    const std::string dir = testing::TempDir();
    const std::string payload = dir + "korva-payload.json";
    const std::string sealed = dir + "korva-sealed.bin";
    const std::string opened = dir + "korva-opened.json";
    write_file(payload, R"({"meta":[2,"db",1,0,"PC"]})");

    const auto seal = korva::test::run_probe("call seal_container --in " + payload + " --out " + sealed,
                                             R"({"magic":"KAVDB001"})");
    // The later steps work on the sealed file, so a failure stops the test here.
    ASSERT_EQ(seal.status, 0) << seal.output;
    const std::string container = read_file(sealed);
    EXPECT_EQ(seal.output, "{\"bytes\":" + std::to_string(container.size()) + "}");
    EXPECT_EQ(container.find("\"meta\""), std::string::npos) << "the payload is not in the clear";

    const auto open = korva::test::run_probe("call open_container --in " + sealed + " --out " + opened,
                                             R"({"magic":"KAVDB001"})");
    ASSERT_EQ(open.status, 0) << open.output;
    // The round trip must return the payload byte for byte, not merely equal JSON.
    EXPECT_EQ(read_file(opened), read_file(payload));

    // Same container and same call, with another magic: it must be refused although the bytes are
    // intact.
    const auto wrong_magic = korva::test::run_probe("call open_container --in " + sealed + " --out " + opened,
                                                    R"({"magic":"KAVOBX01"})");
    EXPECT_EQ(wrong_magic.status, 1) << wrong_magic.output;

    std::string tampered = container;
    // Flipping the lowest bit of the last byte keeps the length the same, so the refusal has to
    // come from the content and not from a size check.
    tampered.back() = static_cast<char>(tampered.back() ^ 0x01);
    write_file(sealed, tampered);
    // The earlier successful open left its result at this path. Without the removal, the check for
    // an empty file below would read that old payload.
    std::remove(opened.c_str());
    const auto refused = korva::test::run_probe("call open_container --in " + sealed + " --out " + opened,
                                                R"({"magic":"KAVDB001"})");
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_TRUE(refused.output.starts_with("error: ")) << refused.output;
    EXPECT_TRUE(read_file(opened).empty()) << "nothing is written for a refused container";

    for (const std::string& path : {payload, sealed, opened}) std::remove(path.c_str());
}

// The document calls as the README shows them: a commit on the current base, a merge of a
// stale document's rows, and a legacy vault converted or refused.
TEST(ProbeContainer, CommitMergeAndMigrate) {
    // The base revision 3 equals the held one, so the commit is accepted and the revision rises to
    // 4. The time and the author come from now_ms and machine_label, not from the sent meta, whose
    // "PC2" is replaced by "Laptop". The meta goes in as a positional array and comes out as an
    // object with named fields.
    const auto committed = korva::test::run_probe(
        "call apply_transaction_delta",
        R"({"held":{"meta":[2,"db",3,0,"PC"]},"sent":{"meta":[2,"db",3,0,"PC2"]},"base_revision":3,)"
        R"("machine_label":"Laptop","now_ms":1700000000000})");
    EXPECT_EQ(committed.status, 0) << committed.output;
    EXPECT_TRUE(committed.output.starts_with(
        R"({"meta":{"schema_version":2,"db_id":"db","revision":4,"updated_at_ms":1700000000000,"updated_by":"Laptop",)"))
        << committed.output;

    // The held document has no customers, so the sent row must be added. The expected text ends in
    // a comma because the row is printed with further fields after the name.
    const auto merged = korva::test::run_probe(
        "call merge_documents",
        R"({"held":{"meta":[2,"db",3,0,"PC"]},"sent":{"meta":[2,"db",3,0,"PC2"],"customers_table":[{"id":"c1","name":"Acme"}]}})");
    EXPECT_EQ(merged.status, 0) << merged.output;
    EXPECT_NE(merged.output.find(R"("customers_table":[{"id":"c1","name":"Acme",)"), std::string::npos) << merged.output;

    const std::string legacy = testing::TempDir() + "korva-legacy.json";
    write_file(legacy, R"({"revision":4,"stock_tree":[]})");
    // The legacy revision 4 is kept as it is, while the new database id is built from now_ms,
    // which makes the result repeatable.
    const auto migrated = korva::test::run_probe("call migrate_legacy_vault --in " + legacy, R"({"now_ms":1700000000000})");
    EXPECT_EQ(migrated.status, 0) << migrated.output;
    EXPECT_TRUE(migrated.output.starts_with(
        R"({"meta":{"schema_version":2,"db_id":"db-migrated-1700000000000","revision":4,)"))
        << migrated.output;
    // An array is valid JSON, so this reaches the check on the document's shape and not a syntax
    // error.
    write_file(legacy, "[]");
    const auto refused = korva::test::run_probe("call migrate_legacy_vault --in " + legacy, R"({"now_ms":1})");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output, "error: Legacy vault must be a JSON object.");
    std::remove(legacy.c_str());
}

}  // namespace
