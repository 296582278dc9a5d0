// The workspace document, the delta, the outbox and the LAN records: top-level rules, a full
// round trip, and the per-field writers giving the record writer's bytes.

#include <gtest/gtest.h>

#include "kavdb/field_writers.hpp"
#include "kavdb/readers.hpp"
#include "record_cases.hpp"

using namespace korva;

namespace {

// Cases whose inputs are built from the fragments below, so they own their text.
struct Case {
    const char* name;
    std::string input;
    // Either the record written back as JSON or "error: " with the message, without a position.
    std::string value_expected;
    std::string text_expected;  // empty: as the value road
};

// Runs every input down both roads, as a parsed value and as text. The array size is deduced, so a
// new case needs no count. Failures are EXPECTs carrying the case name, so one bad case does not
// hide the next.
template <class T, std::size_t N>
void check(const Case (&cases)[N]) {
    for (const auto& c : cases) {
        EXPECT_EQ(korva::test::value_outcome<T>(c.input), c.value_expected) << c.name;
        // The two roads agree on success, while text errors usually add " at line L column C". An
        // empty text_expected therefore marks a case where both results must match exactly.
        const std::string& text = c.text_expected.empty() ? c.value_expected : c.text_expected;
        EXPECT_EQ(korva::test::text_outcome<T>(c.input), text) << c.name << " (text)";
    }
}

// All seven members are spelled out as the writer gives them, including the two that a reader may
// find absent. The expected strings are compared byte for byte, so member order and spacing here
// matter.
constexpr const char* kMeta =
    R"({"schema_version":2,"db_id":"db","revision":7,"updated_at_ms":5,"updated_by":"PC","active_material_id":null,"auth_enabled":false})";
// The order is the document's own. Reordering tables in the record would break each expectation
// built on this string.
constexpr const char* kEmptyTables =
    R"("materials_table":[],"plates_table":[],"offcuts_table":[],"jobs_table":[],"draft_areas_table":[],"stock_ledger_table":[],"customers_table":[],"roles_table":[],"users_table":[],"audit_log_table":[])";
// Shared by the full document and the delta cases. Its length is part of some expected column
// numbers, such as 227 and 246 in the delta cases, so editing it means recounting those.
constexpr const char* kLedger =
    R"({"tx_id":"tx-1","revision":8,"timestamp_ms":9,"machine_label":"PC","event_kind":"JOB_COMMIT","material_id":"m","material_name":"Birch","job_name":null,"consumed_plates":1,"consumed_offcuts":0,"added_offcuts":2})";

// The written form of a document that was given nothing but its meta, used as the expected result
// and as a small valid document inside the outbox and LAN cases.
std::string meta_only_document() {
    return std::string(R"({"meta":)") + kMeta + "," + kEmptyTables + "}";
}

TEST(KavDbDocumentJson, Cases) {
    // Leaves out active_material_id and auth_enabled, which the reader fills with null and false
    // to give kMeta.
    const std::string meta5 = R"({"schema_version":2,"db_id":"db","revision":7,"updated_at_ms":5,"updated_by":"PC"})";
    // Records may come as objects or as positional arrays, and trailing members with defaults may
    // be left off: five meta elements pass, four do not. Faults are reported as they are met, so a
    // bad users_table wins over the missing meta, which is noticed at the closing brace. Of two
    // missing fields the first in record order is named, db_id before revision. A default covers
    // an absent key and not a null, so a null table or a null auth_enabled is refused. Unknown
    // keys are skipped, however deeply nested their value.
    const Case cases[] = {
        {"meta alone gives ten empty tables", (R"({"meta":)" + meta5 + "}"), meta_only_document(), ""},
        {"document array of the meta alone", (R"([)" + meta5 + "]"), meta_only_document(), ""},
        {"meta as an array of five", R"({"meta":[2,"db",7,5,"PC"]})", meta_only_document(), ""},
        {"meta array of four", R"({"meta":[2,"db",7,5]})",
         "error: invalid length 4, expected struct KavDbMeta with 7 elements",
         "error: invalid length 4, expected struct KavDbMeta with 7 elements at line 1 column 20"},
        {"meta without db_id and revision", R"({"meta":{"schema_version":2,"updated_at_ms":1,"updated_by":""}})",
         "error: missing field `db_id`", "error: missing field `db_id` at line 1 column 62"},
        {"meta null", R"({"meta":null})", "error: invalid type: null, expected struct KavDbMeta",
         "error: invalid type: null, expected struct KavDbMeta at line 1 column 12"},
        {"a null table", R"({"jobs_table":null})", "error: invalid type: null, expected a sequence",
         "error: invalid type: null, expected a sequence at line 1 column 18"},
        {"a faulty table before the missing meta", R"({"users_table":[1]})",
         "error: invalid type: integer `1`, expected struct UserRow",
         "error: invalid type: integer `1`, expected struct UserRow at line 1 column 17"},
        {"no meta", R"({"later_table":[{"x":[[[]]]}]})", "error: missing field `meta`",
         "error: missing field `meta` at line 1 column 30"},
        {"empty array", "[]", "error: invalid length 0, expected struct KavDbDocument with 11 elements",
         "error: invalid length 0, expected struct KavDbDocument with 11 elements at line 1 column 2"},
        {"eleven tables after the meta: the kept transaction ids have no place in the array form",
         (R"([)" + meta5 + ",[],[],[],[],[],[],[],[],[],[],[]]"),
         "error: invalid length 12, expected fewer elements in array",
         "error: trailing characters at line 1 column 115"},
        {"auth_enabled null", R"({"meta":{"auth_enabled":null}})", "error: invalid type: null, expected a boolean",
         "error: invalid type: null, expected a boolean at line 1 column 28"},
        {"revision -1", R"({"meta":{"revision":-1}})", "error: invalid value: integer `-1`, expected u64",
         "error: invalid value: integer `-1`, expected u64 at line 1 column 22"},
        {"schema_version beyond u32", R"({"meta":{"schema_version":4294967296}})",
         "error: invalid value: integer `4294967296`, expected u32",
         "error: invalid value: integer `4294967296`, expected u32 at line 1 column 36"},
    };
    // For twelve elements the roads differ in wording: the value road knows the full count and
    // says length 12, while the text road stops at the first element past the eleventh, column
    // 115.
    check<kavdb::KavDbDocument>(cases);
}

// Every table holds a row, with escapes, extreme numbers and both kinds of optional value.
std::string full_document() {
    // The db_id mixes a control character, a quote, a backslash, a slash and a non-ASCII letter.
    // The revision is 2^64 - 1, which a detour through double would round up to 2^64.
    return std::string(R"({"meta":{"schema_version":2,"db_id":"db-\u0001\"\\/ç","revision":18446744073709551615,"updated_at_ms":1700000000000,"updated_by":"Atölye","active_material_id":"m1","auth_enabled":true},)") +
           R"("materials_table":[{"id":"m1","name":"Birch","kerf":3,"has_grain":true,"grain_direction":"VERTICAL","min_usable_offcut":60,"sort_order":1}],)" +
           R"("plates_table":[{"id":"p1","material_id":"m1","label":"2440x1220","width":2440,"height":1220,"edge_trim":10,"cost":1450.5,"max_quantity":4294967295,"enabled":true,"sort_order":0}],)" +
           R"("offcuts_table":[{"id":"o1","material_id":"m1","width":600,"height":400,"quantity":2,"has_grain":false,"grain_direction":"AUTO","note":"n","source_label":null,"created_at":"2024-05-01T10:00:00.000Z"}],)" +
           R"("jobs_table":[{"id":"j1","name":"Kitchen","created_at":"2024-05-01T10:00:00.000Z","material_id":"m1","material_name":"Birch","cutting_mode":"FREE_CUT","total_sheets":3,"used_offcuts_count":1,"waste_percent":1e-6,"record_json":"{\"id\":\"j1\"}","status":"DRAFT","customer_id":null,"customer_name":null,"updated_at":"2024-05-02T10:00:00.000Z"}],)" +
           R"("draft_areas_table":[{"id":"a1","name":"Wall","quantity":1,"width":3000,"height":2400,"min_piece_width":100,"allow_l_shapes":false,"joist_spacing":600,"joist_axis":"HORIZONTAL","voids":[{"id":"v","x":1,"y":2,"width":3,"height":4}],"lay_direction":"AUTO"}],)" +
           R"("stock_ledger_table":[)" + kLedger + "]," +
           R"("customers_table":[{"id":"c1","name":"Ali","phone":"+90","email":null,"address":null,"note":"x","created_at":"a","updated_at":"b"}],)" +
           R"("roles_table":[{"id":"r1","name":"Admin","description":null,"is_system_admin":true,"permissions":{"modules":["stock"],"visible_statuses":["DRAFT"],"allowed_transitions":["DRAFT->READY_FOR_CUT"],"actions":["project.write"]},"created_at":"","updated_at":""}],)" +
           R"("users_table":[{"id":"u1","name":"Ayşe","role_id":"r1","pin_hash":"ab","active":false,"restrictions":{"denied_modules":[],"denied_visible_statuses":[],"denied_transitions":[],"denied_actions":["admin.system"]},"created_at":"","updated_at":""}],)" +
           R"("audit_log_table":[{"id":"aud-1","timestamp_ms":1,"user_id":"u1","user_name":"Ayşe","role_name":"Admin","machine_label":"PC","action":"JOB_DELETED","target_type":"JOB","target_id":"j0","target_name":null,"summary":"→"}]})";
}

TEST(KavDbDocumentJson, FullDocumentRoundTrip) {
    const std::string text = full_document();
    auto read = kavdb::KavDbDocument::from_json_slice(text);
    ASSERT_TRUE(read) << read.error();
    const std::string written = read->to_json();
    auto again = kavdb::KavDbDocument::from_json_slice(written);
    ASSERT_TRUE(again) << again.error();
    // The first output is compared with the second and not with the input, because the input may
    // spell a value differently from the writer, as 1e-6 might be. Writing must be stable after
    // one pass.
    EXPECT_EQ(again->to_json(), written);
    // Needed beside the text comparison: a member the writer forgot would be missing from both
    // texts alike, but would make the two records differ.
    EXPECT_EQ(*again, *read);
    // The escaped solidus and the \u0001 come back as the writer's forms.
    EXPECT_NE(written.find(R"("db_id":"db-\u0001\"\\/ç")"), std::string::npos);
    EXPECT_EQ(korva::test::value_outcome<kavdb::KavDbDocument>(written), written);
    EXPECT_EQ(read->meta.revision, 18446744073709551615u);
    EXPECT_FALSE(read->users_table[0].active);

    auto trailing = kavdb::KavDbDocument::from_json_slice(written + " \r\n\t x");
    ASSERT_FALSE(trailing);
    EXPECT_EQ(trailing.error(),
              "trailing characters at line 2 column 3");
}

TEST(KavDbDocumentJson, FieldWritersGiveTheRecordWritersBytes) {
    auto doc = kavdb::KavDbDocument::from_json_slice(full_document());
    ASSERT_TRUE(doc);
    // Member by member, in the document's order, through the named writers.
    std::string by_fields;
    // The writer appends to by_fields, and the text is complete only after finish, so the
    // comparison has to come after that call.
    json::ObjectWriter w(by_fields);
    w.member("meta", doc->meta);
    w.member("materials_table", doc->materials_table);
    w.member("plates_table", doc->plates_table);
    // This writer takes the key as an argument because the same row list appears under more than
    // one name; it serves added_offcuts below. The table writers that follow carry their key
    // themselves.
    kavdb::write_field_offcut_rows(w, "offcuts_table", doc->offcuts_table);
    kavdb::write_field_jobs_table(w, doc->jobs_table);
    w.member("draft_areas_table", doc->draft_areas_table);
    kavdb::write_field_stock_ledger_table(w, doc->stock_ledger_table);
    kavdb::write_field_customers_table(w, doc->customers_table);
    kavdb::write_field_roles_table(w, doc->roles_table);
    kavdb::write_field_users_table(w, doc->users_table);
    kavdb::write_field_audit_log_table(w, doc->audit_log_table);
    w.finish();
    // Equality also shows that to_json adds nothing beyond these eleven members for this document.
    // A new table that is always written must be added to the sequence above, in the same place.
    EXPECT_EQ(by_fields, doc->to_json());

    std::string empty;
    json::ObjectWriter e(empty);
    // An empty list is written as [] and an absent job as null. Neither key is dropped, so the
    // output keeps its full set of members.
    kavdb::write_field_offcut_rows(e, "added_offcuts", {});
    kavdb::write_field_optional_job(e, std::nullopt);
    e.finish();
    EXPECT_EQ(empty, R"({"added_offcuts":[],"updated_job":null})");
}

TEST(StockTransactionDeltaJson, Cases) {
    // Expected form of a delta that was given just its ledger entry: absent lists come back as [],
    // absent jobs and the absent audit entry as null.
    const std::string minimal =
        std::string(R"({"deduct_plates":[],"deduct_offcuts":[],"added_offcuts":[],"new_job":null,"restore_plates":[],"restore_offcuts":[],"remove_offcuts":[],"updated_job":null,"ledger_entry":)") +
        kLedger + R"(,"audit_entry":null})";
    const std::string only_ledger = std::string(R"({"ledger_entry":)") + kLedger + "}";
    // Positional form with the ledger entry ninth. The tenth element, audit_entry, may be left
    // off.
    const std::string nine = std::string("[[],[],[],null,[],[],[],null,") + kLedger + "]";
    // The first eight members have defaults, so an empty array fails only at the ninth and reports
    // length 8, just as eight real elements do. The document cases report 0 for an empty array
    // because meta comes first there. Wrong types are reported while reading, before the missing
    // ledger_entry could be noticed. Null is fine for new_job and audit_entry but not for a list
    // or the ledger entry. Key names are case-sensitive: Ledger_entry is skipped as unknown, and
    // the required field is then missing.
    const Case cases[] = {
        {"ledger entry alone", only_ledger, minimal, ""},
        {"empty object", "{}", "error: missing field `ledger_entry`",
         "error: missing field `ledger_entry` at line 1 column 2"},
        {"empty array", "[]", "error: invalid length 8, expected struct StockTransactionDelta with 10 elements",
         "error: invalid length 8, expected struct StockTransactionDelta with 10 elements at line 1 column 2"},
        {"eight elements", "[[],[],[],null,[],[],[],null]",
         "error: invalid length 8, expected struct StockTransactionDelta with 10 elements",
         "error: invalid length 8, expected struct StockTransactionDelta with 10 elements at line 1 column 29"},
        {"nine elements", nine, minimal, ""},
        {"eleven elements", (nine.substr(0, nine.size() - 1) + ",null,1]"),
         "error: invalid length 11, expected fewer elements in array",
         "error: trailing characters at line 1 column 246"},
        {"new_job as a string", R"({"new_job":"j"})", "error: invalid type: string \"j\", expected struct JobRow",
         "error: invalid type: string \"j\", expected struct JobRow at line 1 column 14"},
        {"audit_entry as a number", R"({"audit_entry":1})",
         "error: invalid type: integer `1`, expected struct AuditLogEntry",
         "error: invalid type: integer `1`, expected struct AuditLogEntry at line 1 column 16"},
        {"a null list", R"({"remove_offcuts":null})", "error: invalid type: null, expected a sequence",
         "error: invalid type: null, expected a sequence at line 1 column 22"},
        {"ledger_entry null", R"({"ledger_entry":null})",
         "error: invalid type: null, expected struct StockLedgerEntry",
         "error: invalid type: null, expected struct StockLedgerEntry at line 1 column 20"},
        {"Ledger_entry is unknown", (std::string(R"({"Ledger_entry":)") + kLedger + "}"),
         "error: missing field `ledger_entry`", "error: missing field `ledger_entry` at line 1 column 227"},
        {"a list element of the wrong kind", R"({"added_offcuts":[3]})",
         "error: invalid type: integer `3`, expected struct OffcutRow",
         "error: invalid type: integer `3`, expected struct OffcutRow at line 1 column 19"},
    };
    check<kavdb::StockTransactionDelta>(cases);
}

TEST(DeductionJson, Cases) {
    // Both fields are required, and counts must be written as integers: 1e3 equals 1000 but is
    // read as floating point, and "1" is not converted. The limit 4294967295 is the largest u32,
    // and an empty plate_id is accepted. In the three-element text the error column 8 is the third
    // element itself, where the reader expected the closing bracket.
    const Case plate_cases[] = {
        {"only plate_id", R"({"plate_id":"p"})", "error: missing field `count`",
         "error: missing field `count` at line 1 column 16"},
        {"only count", R"({"count":1})", "error: missing field `plate_id`",
         "error: missing field `plate_id` at line 1 column 11"},
        {"empty, zero and the limit", R"(["",4294967295])", R"({"plate_id":"","count":4294967295})", ""},
        {"count 1e3", R"({"count":1e3})", "error: invalid type: floating point `1000.0`, expected u32",
         "error: invalid type: floating point `1000.0`, expected u32 at line 1 column 12"},
        {"count as a string", R"({"count":"1"})", "error: invalid type: string \"1\", expected u32",
         "error: invalid type: string \"1\", expected u32 at line 1 column 12"},
        {"one element", R"(["p"])", "error: invalid length 1, expected struct PlateDeduction with 2 elements",
         "error: invalid length 1, expected struct PlateDeduction with 2 elements at line 1 column 5"},
        {"three elements", R"(["p",1,2])", "error: invalid length 3, expected fewer elements in array",
         "error: trailing characters at line 1 column 8"},
    };
    check<kavdb::PlateDeduction>(plate_cases);
    // The refusal comes at the end of the second key, column 34, before its value is read, so it
    // makes no difference that both counts are 1.
    EXPECT_EQ(korva::test::text_outcome<kavdb::OffcutDeduction>(R"({"count":1,"offcut_id":"o","count":1})"),
              "error: duplicate field `count` at line 1 column 34");
    // Objects and arrays may be mixed within one list, but a single bad element fails the whole
    // list.
    EXPECT_EQ(korva::test::value_outcome<std::vector<kavdb::OffcutDeduction>>(R"([{"offcut_id":"o","count":2},["o",3],5])"),
              "error: invalid type: integer `5`, expected struct OffcutDeduction");
    // Array elements are written back as objects. The repeated id stays as two entries without
    // merging, and a count of 0 is kept.
    EXPECT_EQ(korva::test::value_outcome<std::vector<kavdb::PlateDeduction>>(R"([{"plate_id":"p","count":2},["p",0]])"),
              R"([{"plate_id":"p","count":2},{"plate_id":"p","count":0}])");
}

TEST(OutboxJson, QueuedCommitsAndEnvelope) {
    const std::string doc = meta_only_document();
    // The writer gives delta as null even when the input had no such key.
    const std::string commit = R"({"id":"obx-1-1","queued_at_ms":3,"document":)" + doc + R"(,"delta":null})";
    // The document is the third element, so an array of two is too short while an array of three
    // gets a null delta. With id and document both absent, id is named because it comes first.
    const Case cases[] = {
        {"no delta key", (R"({"id":"obx-1-1","queued_at_ms":3,"document":)" + doc + "}"), commit, ""},
        {"array of three", (R"(["obx-1-1",3,)" + doc + "]"), commit, ""},
        {"array of two", R"(["obx",3])", "error: invalid length 2, expected struct OfflineQueuedCommit with 4 elements",
         "error: invalid length 2, expected struct OfflineQueuedCommit with 4 elements at line 1 column 9"},
        {"id and document missing", R"({"queued_at_ms":1})", "error: missing field `id`",
         "error: missing field `id` at line 1 column 18"},
    };
    check<kavdb::OfflineQueuedCommit>(cases);

    // Without an items key the list is empty and not an error. The reader also takes
    // schema_version 0, so it does not judge the version itself.
    auto envelope = kavdb::OfflineOutboxEnvelope::from_json_slice(
        R"({"schema_version":0,"db_id":"db","anchor_server_revision":4,"updated_at_ms":5})");
    ASSERT_TRUE(envelope) << envelope.error();
    EXPECT_TRUE(envelope->items.empty());
    const std::string with_items = R"({"schema_version":1,"db_id":"db","anchor_server_revision":4,"updated_at_ms":5,"items":[)" + commit + "]}";
    auto read = kavdb::OfflineOutboxEnvelope::from_json_slice(with_items);
    ASSERT_TRUE(read) << read.error();
    // The input already has the writer's member order and spacing and includes the null delta, so
    // it must come back unchanged.
    EXPECT_EQ(read->to_json(), with_items);
    auto no_document = kavdb::OfflineOutboxEnvelope::from_json_slice(
        R"([1,"db",4,5,[{"id":"x","queued_at_ms":1}]])");
    ASSERT_FALSE(no_document);
    // A queued commit inside the envelope keeps its own required fields. Column 40 is the closing
    // brace of that inner object, where the missing document is noticed.
    EXPECT_EQ(no_document.error(), "missing field `document` at line 1 column 40");
}

TEST(LanRecordsJson, Cases) {
    const std::string doc = meta_only_document();
    const std::string tx = R"({"base_revision":3,"document":)" + doc + R"(,"delta":null})";
    // The two optional members are written differently. An absent delta comes back as null, while
    // an absent document is left out altogether, as the last case shows.
    const Case tx_cases[] = {
        {"without delta", (R"({"base_revision":3,"document":)" + doc + "}"), tx, ""},
        {"null delta", tx, tx, ""},
        // Changes may travel without their document; the host refuses a body with neither.
        {"without document", R"({"base_revision":3,"delta":null})", R"({"base_revision":3,"delta":null})", ""},
    };
    check<kavdb::ShopTxPayload>(tx_cases);
    const std::string head =
        R"({"ok":true,"revision":7,"updated_at_ms":9,"host_label":"Host","connected_clients":[{"machine_label":"A","remote_addr":"10.0.0.2","last_seen_unix_ms":1,"last_revision":7}],"daemon_build_id":null,"daemon_mode":false})";
    // A client may be given as an array of four and is written as an object. An absent build id
    // becomes null and an absent mode false; the unknown key extra is skipped. The repeated key is
    // refused at column 15, the end of the second "ok".
    const Case head_cases[] = {
        {"build id and mode absent",
         R"({"ok":true,"revision":7,"updated_at_ms":9,"host_label":"Host","connected_clients":[["A","10.0.0.2",1,7]],"extra":{}})",
         head, ""},
        {"a repeated key", R"({"ok":true,"ok":true})", "", "error: duplicate field `ok` at line 1 column 15"},
        {"clients missing", R"({"ok":true,"revision":7,"updated_at_ms":9,"host_label":"Host"})",
         "error: missing field `connected_clients`",
         "error: missing field `connected_clients` at line 1 column 62"},
    };
    // This loop replaces check because just the text road is compared, which is why the
    // repeated-key case can leave value_expected empty.
    for (const auto& c : head_cases) {
        EXPECT_EQ(korva::test::text_outcome<kavdb::ShopHeadResponse>(c.input),
                  c.text_expected.empty() ? c.value_expected : c.text_expected)
            << c.name;
    }
    // Field numbers follow the member order from ok as 0, so daemon_mode, the seventh, is 6. An
    // unknown name gives 7, one past the last field, and "Ok" counts as unknown because case
    // matters. Adding a member shifts that number.
    EXPECT_EQ(kavdb::ShopHeadResponse::visit_field("daemon_mode"), 6u);
    EXPECT_EQ(kavdb::ShopHeadResponse::visit_field("Ok"), 7u);
}

}  // namespace
