// Job rows, stock ledger entries and audit log entries: optional texts between required fields,
// array lengths, number kinds.

#include <gtest/gtest.h>

#include "kavdb/readers.hpp"
#include "kavdb/rows.hpp"
#include "record_cases.hpp"

using namespace korva;
using korva::test::FormCase;

namespace {

// Runs JSON texts through two readers, one working on a parsed value and one straight on the text,
// and compares the record written back, or the error, with a fixed string. check_forms drives the
// tables: a row whose last string is empty expects the same outcome from both readers, and a
// filled one gives the text reader's own error, which adds a line and column. Checks that fit no
// table stand beside them: repeated keys, lists, null rows, copies and the conversion of a single
// number. kJobWritten is the written form that three of the job rows share.
constexpr const char* kJobWritten =
    R"({"id":"j","name":"N","created_at":"2024","material_id":null,"material_name":null,"cutting_mode":"GUILLOTINE","total_sheets":4294967295,"used_offcuts_count":0,"waste_percent":12.0,"record_json":"{}","status":null,"customer_id":null,"customer_name":null,"updated_at":null})";

TEST(JobRowJson, Cases) {
    // A short array fails with the index of the first required field that has no element, not with
    // the number of elements given. Four elements end at material_id, index 3; material_name at
    // index 4 may be absent, so the error comes from cutting_mode and says 5. With keys, the first
    // missing required field in record order is named. A wrong value stops the reading as soon as
    // it is met, and the parsed object yields cutting_mode before total_sheets whatever their
    // order in the text.
    const FormCase cases[] = {
        {"optional keys absent are written as null",
         R"({"id":"j","name":"N","created_at":"2024","cutting_mode":"GUILLOTINE","total_sheets":4294967295,"used_offcuts_count":0,"waste_percent":12,"record_json":"{}"})",
         kJobWritten, ""},
        {"status as a number", R"({"status":3})", "error: invalid type: integer `3`, expected a string",
         "error: invalid type: integer `3`, expected a string at line 1 column 11"},
        {"no id and no name names id", R"({"created_at":"x"})", "error: missing field `id`",
         "error: missing field `id` at line 1 column 18"},
        {"byte order decides in a parsed object, text order in text",
         R"({"total_sheets":-1,"cutting_mode":5})",
         "error: invalid type: integer `5`, expected a string",
         "error: invalid value: integer `-1`, expected u32 at line 1 column 18"},
        {"total_sheets beyond u32", R"({"total_sheets":4294967296})",
         "error: invalid value: integer `4294967296`, expected u32",
         "error: invalid value: integer `4294967296`, expected u32 at line 1 column 26"},
        {"total_sheets 2.0", R"({"total_sheets":2.0})",
         "error: invalid type: floating point `2.0`, expected u32",
         "error: invalid type: floating point `2.0`, expected u32 at line 1 column 19"},
        {"waste null", R"({"waste_percent":null})", "error: invalid type: null, expected f64",
         "error: invalid type: null, expected f64 at line 1 column 21"},
        {"Status in another case is unknown",
         R"({"id":"j","name":"N","created_at":"2024","cutting_mode":"GUILLOTINE","total_sheets":4294967295,"used_offcuts_count":0,"waste_percent":12.0,"record_json":"{}","Status":"DRAFT"})",
         kJobWritten, ""},
        {"array of ten", R"(["j","N","2024",null,null,"GUILLOTINE",4294967295,0,12,"{}"])", kJobWritten, ""},
        {"array of nine", R"(["j","N","2024",null,null,"GUILLOTINE",1,0,12])",
         "error: invalid length 9, expected struct JobRow with 14 elements",
         "error: invalid length 9, expected struct JobRow with 14 elements at line 1 column 46"},
        {"array of four names 5", R"(["j","N","2024",null])",
         "error: invalid length 5, expected struct JobRow with 14 elements",
         "error: invalid length 5, expected struct JobRow with 14 elements at line 1 column 21"},
        {"array of fifteen",
         R"(["j","N","2024",null,null,"G",1,0,12,"{}",null,null,null,null,1])",
         "error: invalid length 15, expected fewer elements in array",
         "error: trailing characters at line 1 column 63"},
    };
    // The two readers refuse a surplus element in different words. The value reader reports the
    // whole length, 15, while the text reader has filled its 14 fields and stops at column 63,
    // where the fifteenth element starts.
    korva::test::check_forms<kavdb::JobRow>(cases);

    // A repeated key is refused even when both values are null, so "already seen" cannot be judged
    // from the field being empty. Column 23 is the closing quote of the second key, before its
    // value is read.
    const auto dup = korva::test::text_outcome<kavdb::JobRow>(R"({"status":null,"status":null})");
    EXPECT_EQ(dup, "error: duplicate field `status` at line 1 column 23");
    json::TextReader none("  null");
    // The result has two layers: the outer one says whether reading worked, the inner one whether
    // there is a row. A null gives success without a row, while the cut-off "nul" below must fail
    // and not pass as no row.
    auto job = kavdb::read_json_opt_job(none);
    ASSERT_TRUE(job);
    EXPECT_FALSE(job->has_value());
    json::TextReader misspelt("nul");
    EXPECT_FALSE(kavdb::read_json_opt_job(misspelt));
    json::TextReader second(R"([{"id":"j","name":"N","created_at":"2024","cutting_mode":"G","total_sheets":1,"used_offcuts_count":0,"waste_percent":1,"record_json":""},"x"])");
    auto list = kavdb::read_job_row_list_text(second);
    // One bad element fails the whole list, although the row before it is complete. Column 140 is
    // the closing quote of "x".
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error(), "invalid type: string \"x\", expected struct JobRow at line 1 column 140");
}

TEST(JobRowJson, VersionStampAndClone) {
    kavdb::JobRow row{.id = "j", .created_at = "2024-05-01T10:00:00.000Z"};
    // Without updated_at the stamp falls back to created_at; once updated_at is set, it takes
    // over.
    EXPECT_EQ(row.version_stamp(), "2024-05-01T10:00:00.000Z");
    row.updated_at = "2024-05-02T10:00:00Z";
    EXPECT_EQ(row.version_stamp(), "2024-05-02T10:00:00Z");
    kavdb::JobRow copy = row.clone();
    // Appending to the copy's text and then reading the original shows that clone shares no string
    // storage with its source.
    copy.updated_at->append("x");
    EXPECT_EQ(*row.updated_at, "2024-05-02T10:00:00Z");
}

TEST(StockLedgerEntryJson, Cases) {
    // The revision is the largest u64 and consumed_plates the largest u32, so a reader or writer
    // going through a narrower or floating type would change the digits.
    const std::string written =
        R"({"tx_id":"tx","revision":18446744073709551615,"timestamp_ms":5,"machine_label":"PC","event_kind":"ODD","material_id":null,"material_name":null,"job_name":null,"consumed_plates":4294967295,"consumed_offcuts":0,"added_offcuts":0})";
    // 18446744073709551616 is one past u64, so it is parsed as a float and fails as a wrong type,
    // whereas -1 stays an integer and fails as a wrong value. Indexes 5 to 7 are optional texts,
    // which is why five elements and eight elements both report length 8, the index of
    // consumed_plates.
    const FormCase cases[] = {
        {"eight required keys, an unknown event kind, an unknown key holding an object",
         R"({"tx_id":"tx","revision":18446744073709551615,"timestamp_ms":5,"machine_label":"PC","event_kind":"ODD","consumed_plates":4294967295,"consumed_offcuts":0,"added_offcuts":0,"note":{"a":[1]}})",
         written, ""},
        {"revision and added_offcuts missing names revision", R"({"tx_id":"tx"})",
         "error: missing field `revision`", "error: missing field `revision` at line 1 column 14"},
        {"revision beyond u64 reads as a float", R"({"revision":18446744073709551616})",
         "error: invalid type: floating point `1.8446744073709552e+19`, expected u64",
         "error: invalid type: floating point `1.8446744073709552e+19`, expected u64 at line 1 column 32"},
        {"consumed_plates -1", R"({"consumed_plates":-1})",
         "error: invalid value: integer `-1`, expected u32",
         "error: invalid value: integer `-1`, expected u32 at line 1 column 21"},
        {"array of four names event_kind", R"(["tx",1,2,"PC"])",
         "error: invalid length 4, expected struct StockLedgerEntry with 11 elements",
         "error: invalid length 4, expected struct StockLedgerEntry with 11 elements at line 1 column 15"},
        {"array of five names 8", R"(["tx",1,2,"PC","K"])",
         "error: invalid length 8, expected struct StockLedgerEntry with 11 elements",
         "error: invalid length 8, expected struct StockLedgerEntry with 11 elements at line 1 column 19"},
        {"array of eight names 8", R"(["tx",1,2,"PC","K",null,null,null])",
         "error: invalid length 8, expected struct StockLedgerEntry with 11 elements",
         "error: invalid length 8, expected struct StockLedgerEntry with 11 elements at line 1 column 34"},
        {"array of ten", R"(["tx",1,2,"PC","K",null,null,null,0,0])",
         "error: invalid length 10, expected struct StockLedgerEntry with 11 elements",
         "error: invalid length 10, expected struct StockLedgerEntry with 11 elements at line 1 column 38"},
        {"array of eleven", R"(["tx",18446744073709551615,5,"PC","ODD",null,null,null,4294967295,0,0])",
         written, ""},
    };
    korva::test::check_forms<kavdb::StockLedgerEntry>(cases);
    // An element error in a list names the record type, not the list.
    EXPECT_EQ(korva::test::value_outcome<std::vector<kavdb::StockLedgerEntry>>("[1]"),
              "error: invalid type: integer `1`, expected struct StockLedgerEntry");
}

TEST(AuditLogEntryJson, Cases) {
    const std::string written =
        R"({"id":"a","timestamp_ms":18446744073709551615,"user_id":null,"user_name":"U","role_name":"-","machine_label":"PC","action":"JOB_DELETED","target_type":"JOB","target_id":null,"target_name":null,"summary":"s"})";
    // Keys match by exact case, so "Action" is skipped as unknown and action then counts as
    // missing. The length rule holds here too: two elements pass over user_id at index 2 and
    // report 3 for user_name; eight pass over target_id and target_name and report 10 for summary.
    const FormCase cases[] = {
        {"optional texts absent",
         R"({"id":"a","timestamp_ms":18446744073709551615,"user_name":"U","role_name":"-","machine_label":"PC","action":"JOB_DELETED","target_type":"JOB","summary":"s"})",
         written, ""},
        {"Action in another case", R"({"id":"a","timestamp_ms":1,"user_name":"U","role_name":"-","machine_label":"PC","Action":"X","target_type":"JOB","summary":"s"})",
         "error: missing field `action`", "error: missing field `action` at line 1 column 127"},
        {"id and summary missing", R"({"timestamp_ms":1})", "error: missing field `id`",
         "error: missing field `id` at line 1 column 18"},
        {"timestamp 1.0", R"({"timestamp_ms":1.0})",
         "error: invalid type: floating point `1.0`, expected u64",
         "error: invalid type: floating point `1.0`, expected u64 at line 1 column 19"},
        {"timestamp -1", R"({"timestamp_ms":-1})", "error: invalid value: integer `-1`, expected u64",
         "error: invalid value: integer `-1`, expected u64 at line 1 column 18"},
        {"user_name null", R"({"user_name":null})", "error: invalid type: null, expected a string",
         "error: invalid type: null, expected a string at line 1 column 17"},
        {"array of two", R"(["a",1])",
         "error: invalid length 3, expected struct AuditLogEntry with 11 elements",
         "error: invalid length 3, expected struct AuditLogEntry with 11 elements at line 1 column 7"},
        {"array of eight", R"(["a",1,null,"U","-","PC","X","JOB"])",
         "error: invalid length 10, expected struct AuditLogEntry with 11 elements",
         "error: invalid length 10, expected struct AuditLogEntry with 11 elements at line 1 column 35"},
        {"array of twelve", R"(["a",1,null,"U","-","PC","X","JOB",null,null,"s",1])",
         "error: invalid length 12, expected fewer elements in array",
         "error: trailing characters at line 1 column 50"},
        {"array of eleven with nulls",
         R"(["a",18446744073709551615,null,"U","-","PC","JOB_DELETED","JOB",null,null,"s"])",
         written, ""},
    };
    korva::test::check_forms<kavdb::AuditLogEntry>(cases);
    // Equal values do not excuse a repeated key.
    EXPECT_EQ(korva::test::text_outcome<kavdb::AuditLogEntry>(R"({"summary":"a","summary":"a"})"),
              "error: duplicate field `summary` at line 1 column 24");
    // Pins the size of the action list, so adding or removing an action must be matched here.
    EXPECT_EQ(kavdb::kAuditActions.size(), 34u);
}

TEST(ValueToU64, PendingValue) {
    // A null pointer stands for a value that is not there and has its own message, distinct from
    // the type errors below.
    EXPECT_EQ(kavdb::value_to_u64(nullptr).error(), "value is missing");
    const json::Value big(std::uint64_t{18446744073709551615u});
    EXPECT_EQ(*kavdb::value_to_u64(&big), 18446744073709551615u);
    // A negative integer is of the right kind but out of range, hence "invalid value"; the text
    // "7" is not converted and gives "invalid type".
    const json::Value negative(std::int64_t{-3});
    EXPECT_EQ(kavdb::value_to_u64(&negative).error(), "invalid value: integer `-3`, expected u64");
    const json::Value text("7");
    EXPECT_EQ(kavdb::value_to_u64(&text).error(), "invalid type: string \"7\", expected u64");
}

}  // namespace
