// The legacy vault conversion: defaults, skipped entries, saturating counts and the one ledger row.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "json/text_reader.hpp"
#include "kavdb/legacy.hpp"

using namespace korva;
using namespace korva::kavdb;

namespace {

// Converts small legacy vaults at the fixed time 1234 and inspects the resulting tables, so
// generated ids and times can be compared exactly. Entries that cannot be used are left out
// without failing the conversion, and generated ids keep the position in the source list, gaps
// included. Each conversion checked here also yields one ledger row that sums up what was taken
// over. This helper reports a failed conversion without ending the test and then hands back an
// empty document, so callers check table sizes before indexing where entries may be missing.
KavDbDocument migrated(std::string_view text) {
    auto doc = migrate_legacy_vault(text, 1234);
    EXPECT_TRUE(doc) << doc.error();
    return doc ? *doc : KavDbDocument{};
}

TEST(LegacyVault, TopLevel) {
    const KavDbDocument empty = migrated("{}");
    EXPECT_EQ(empty.meta.schema_version, 2u);
    EXPECT_EQ(empty.meta.db_id, "db-migrated-1234");
    EXPECT_EQ(empty.meta.revision, 1u);
    EXPECT_EQ(empty.meta.updated_at_ms, 1234u);
    EXPECT_EQ(empty.meta.updated_by, "Legacy-Migration");
    ASSERT_EQ(empty.stock_ledger_table.size(), 1u);
    // The time passed in appears in the transaction id and the timestamp, and the job name carries
    // the counts even when both are zero.
    EXPECT_EQ(empty.stock_ledger_table[0].to_json(),
              R"({"tx_id":"tx-migrate-1234","revision":1,"timestamp_ms":1234,"machine_label":"Legacy-Migration","event_kind":"MIGRATE_LEGACY_VAULT","material_id":null,"material_name":null,"job_name":"0 materials, 0 jobs","consumed_plates":0,"consumed_offcuts":0,"added_offcuts":0})");

    struct Case {
        const char* revision;
        std::uint64_t expected;
    };
    // The revision text is spliced in as raw JSON, so "\"5\"" arrives as a string. Zero, negative,
    // fractional and text revisions all become 1; 9 is kept. The ledger row must carry the same
    // revision as the document.
    for (const Case& c : {Case{"0", 1}, Case{"-3", 1}, Case{"7.5", 1}, Case{"\"5\"", 1}, Case{"9", 9}}) {
        const KavDbDocument doc = migrated(std::string(R"({"revision":)") + c.revision + "}");
        EXPECT_EQ(doc.meta.revision, c.expected) << c.revision;
        EXPECT_EQ(doc.stock_ledger_table[0].revision, c.expected) << c.revision;
    }
    // An empty updated_by is present and therefore kept; the default name applies only when the
    // key is absent. The active material ends up in the ledger row.
    const KavDbDocument named = migrated(R"({"updated_by":"","active_material_id":"m9"})");
    EXPECT_EQ(named.meta.updated_by, "");
    EXPECT_EQ(named.stock_ledger_table[0].material_id, "m9");

    // "[]" is valid JSON of the wrong shape and gets its own message; broken JSON gets a prefix
    // followed by the parser's text and position.
    EXPECT_EQ(migrate_legacy_vault("[]", 1).error(), "Legacy vault must be a JSON object.");
    EXPECT_EQ(migrate_legacy_vault("{} x", 1).error(),
              "Invalid legacy vault JSON: trailing characters at line 1 column 4");
}

// A file beyond the cap is refused before it is parsed; one at the cap is converted.
TEST(LegacyVault, SizeCap) {
    std::string at_cap = R"({"updated_by":"x"})";
    // Trailing spaces bring the text to exactly the cap while leaving the object valid.
    at_cap.append(kMaxLegacyVaultBytes - at_cap.size(), ' ');
    EXPECT_EQ(migrated(at_cap).meta.updated_by, "x");
    // One byte over the cap and made only of opening brackets, so a parser would also refuse it.
    // Getting the size message shows that the length is checked first.
    std::string over = "[" + std::string(kMaxLegacyVaultBytes, '[');
    EXPECT_EQ(migrate_legacy_vault(over, 1).error(),
              fmt::format("Legacy vault file is too large: {} bytes, at most {} are converted.", over.size(),
                          kMaxLegacyVaultBytes));
}

TEST(LegacyVault, MaterialsPlatesAndOffcuts) {
    const KavDbDocument doc = migrated(R"({"stock_tree":[
        {"id":"oak","has_grain":true,"plates":[{"width":1220,"height":2440}]},
        7,
        {"id":"","has_grain":true,"grain_direction":"AUTO","plates":[{}],
         "offcuts":[{"width":300,"height":500,"quantity":2,"has_grain":true},
                    {"width":300,"height":500,"quantity":0},
                    {"width":300,"height":500},
                    {"width":300,"height":500,"quantity":2.0},
                    {"id":"","width":10,"height":10,"quantity":4294967296,"grain_direction":"NONE","sourceLabel":"S"}]},
        {"has_grain":false,"grain_direction":"HORIZONTAL","kerf":4294967296}
    ]})");
    // Four entries give three materials because the bare 7 is skipped. The skipped entry still
    // uses up index 1, so the next material becomes mat-2 with sort_order 2 although it is second
    // in the table.
    ASSERT_EQ(doc.materials_table.size(), 3u);
    // No direction is given for oak, so it comes from has_grain and the plate: 1220 wide and 2440
    // high gives VERTICAL.
    EXPECT_EQ(doc.materials_table[0].grain_direction, GrainDirection::VERTICAL);
    EXPECT_TRUE(doc.materials_table[0].has_grain);
    EXPECT_EQ(doc.materials_table[1].id, "mat-2");
    EXPECT_EQ(doc.materials_table[1].sort_order, 2u);
    EXPECT_EQ(doc.materials_table[1].grain_direction, GrainDirection::HORIZONTAL);  // 2440 x 1220
    EXPECT_EQ(doc.materials_table[1].name, "Material");
    EXPECT_EQ(doc.materials_table[2].grain_direction, GrainDirection::HORIZONTAL);
    // A stated direction outranks has_grain, which was false in the input.
    EXPECT_TRUE(doc.materials_table[2].has_grain);
    EXPECT_EQ(doc.materials_table[2].kerf, 4294967295u);  // saturates

    ASSERT_EQ(doc.plates_table.size(), 2u);
    // An empty plate object still gives a row with default label and zero sizes.
    EXPECT_EQ(doc.plates_table[1].to_json(),
              R"({"id":"mat-2-plate-0","material_id":"mat-2","label":"Sheet","width":0,"height":0,"edge_trim":0,"cost":0.0,"max_quantity":null,"enabled":true,"sort_order":0})");

    // Of five offcuts, those with quantity 0, no quantity and 2.0 are dropped: only a positive
    // integer counts. 4294967296 is one past u32 and is lowered to the maximum instead of being
    // dropped.
    ASSERT_EQ(doc.offcuts_table.size(), 2u);
    EXPECT_EQ(doc.offcuts_table[0].id, "mat-2-off-0");
    EXPECT_EQ(doc.offcuts_table[0].grain_direction, GrainDirection::VERTICAL);
    // An empty offcut id is kept as it is, unlike the empty material id above, which was replaced;
    // only an absent offcut id is generated.
    EXPECT_EQ(doc.offcuts_table[1].id, "");
    EXPECT_EQ(doc.offcuts_table[1].quantity, 4294967295u);
    EXPECT_EQ(doc.offcuts_table[1].source_label, "S");
    // 2 + 4294967295 saturates.
    EXPECT_EQ(doc.stock_ledger_table[0].added_offcuts, 4294967295u);
    EXPECT_EQ(doc.stock_ledger_table[0].job_name, "3 materials, 0 jobs");
}

TEST(LegacyVault, JobsAndAreas) {
    const KavDbDocument doc = migrated(R"({"saved_runs":[
        {"name":"Kitchen","createdAt":"2024","result":{"total_sheets":3,"total_waste_percent":12.5},"b":[1, 2],"a":{"z":1,"y":null}},
        "skip", {}],
      "draft_areas":[
        {"width":3000,"height":2400,"joist_spacing":0,"joist_axis":"horizontal","lay_direction":"NONE",
         "voids":[{"id":"v","x":1,"y":2,"width":3,"height":4,"extra":true},["w",1,2,3],{"id":"n","x":-1,"y":0,"width":1,"height":1},
                  ["u",0,0,1.5,1],["k",5,6,7,8]]},
        {"width":10,"height":0}, {}, {"width":5,"height":6,"lay_direction":"VERTICAL","joist_axis":"HORIZONTAL"}]})");
    ASSERT_EQ(doc.jobs_table.size(), 2u);
    // The whole source entry is kept in record_json, written again with keys sorted at every level
    // and without spaces: "b" came before "a" and "z" before "y" in the input. Sheets and waste
    // are also lifted out of the nested result.
    EXPECT_EQ(doc.jobs_table[0].to_json(),
              R"({"id":"job-0","name":"Kitchen","created_at":"2024","material_id":null,"material_name":null,"cutting_mode":"GUILLOTINE","total_sheets":3,"used_offcuts_count":0,"waste_percent":12.5,"record_json":"{\"a\":{\"y\":null,\"z\":1},\"b\":[1,2],\"createdAt\":\"2024\",\"name\":\"Kitchen\",\"result\":{\"total_sheets\":3,\"total_waste_percent\":12.5}}","status":null,"customer_id":null,"customer_name":null,"updated_at":null})");
    // The empty object is a usable run, filled with defaults; its id counts the skipped text at
    // index 1.
    EXPECT_EQ(doc.jobs_table[1].id, "job-2");
    EXPECT_EQ(doc.jobs_table[1].name, "Saved Run");
    EXPECT_EQ(doc.jobs_table[1].created_at, "");

    // Areas without a positive width and height are dropped, leaving source indexes 0 and 3.
    ASSERT_EQ(doc.draft_areas_table.size(), 2u);
    const TargetArea& a = doc.draft_areas_table[0];
    EXPECT_EQ(a.id, "area-0");
    // A stated zero spacing is kept and not replaced by a default.
    EXPECT_EQ(a.joist_spacing, 0u);
    // Lower-case "horizontal" is not recognised and falls back to VERTICAL, just as the unknown
    // lay direction "NONE" falls back to AUTO.
    EXPECT_EQ(a.joist_axis, CutAxis::VERTICAL);
    EXPECT_EQ(a.lay_direction, LayDirection::AUTO);
    EXPECT_EQ(a.quantity, 1u);
    EXPECT_EQ(a.min_piece_width, 100u);
    // A bad void drops only itself, not its area. The array with four elements, the one with x of
    // -1 and the one with width 1.5 go; "v" stays despite its extra key, and "k" shows that five
    // elements in field order are accepted.
    ASSERT_EQ(a.voids.size(), 2u);
    EXPECT_EQ(a.voids[0].id, "v");
    EXPECT_EQ(a.voids[1].id, "k");
    EXPECT_EQ(doc.draft_areas_table[1].id, "area-3");
    EXPECT_EQ(doc.draft_areas_table[1].lay_direction, LayDirection::VERTICAL);
    EXPECT_EQ(doc.draft_areas_table[1].joist_axis, CutAxis::HORIZONTAL);
    EXPECT_EQ(doc.stock_ledger_table[0].job_name, "0 materials, 2 jobs");
}

}  // namespace
