/*
 * Checks how a command's JSON arguments become C++ values and how results are written back, down
 * to the exact error wording. Most cases go through read_as, which parses a small argument object,
 * asks argument<T> for key `k` and folds success and failure into one string, so a table row can
 * compare either with plain equality. The tables cover missing keys, nulls, wrong types and the
 * edges of the integer ranges, then the forms a BatchExportFile may take. The last test goes
 * through a CommandBridge instead, to show which key is reported when a call has more than one bad
 * argument.
 */
#include <functional>

#include <gtest/gtest.h>

#include "commands/batch_export_file.hpp"
#include "commands/command_io.hpp"
#include "main/command_bridge.hpp"
#include "support/calls.hpp"

namespace korva::commands {
namespace {

using test::args_of;

// The argument `k` of command `c`, read as kind T: its JSON written back, or the error text.
template <class T>
std::string read_as(std::string_view args_text) {
    // Command `c` and key `k` are fixed, so the expected errors share one opening. A value that
    // reads well is written by result_json, so a passing row depends on the writer too:
    // "[0,255,37]" read as Bytes must come out as the same list.
    auto value = argument<T>("c", "k", args_of(args_text));
    return value ? result_json(*value) : "error: " + value.error();
}

// `absent`, `null` and `wrong` are expected outputs, while `wrong_input` is raw JSON placed after
// the key, so a string there carries its own quotes.
struct KindCase {
    const char* kind;
    // The instantiations of read_as share one signature whatever T is, which lets a single loop
    // run over kinds of different types.
    std::function<std::string(std::string_view)> read;
    const char* absent;
    const char* null;
    const char* wrong_input;
    const char* wrong;
};

// The answer for a required kind whose key is not there. The optional kinds give "null" for an
// absent key and for an explicit null alike, so a command cannot tell the two apart.
constexpr const char* kMissing = "error: invalid args `k` for command `c`: command c missing required key k";

TEST(ArgumentKinds, AbsentNullAndWrong) {
    // A whole number too large for its kind is an "invalid value" (70000 as a port), while a
    // fraction is an "invalid type" (2.5 as u64). The rows keep these two wordings apart.
    const KindCase cases[] = {
        {"text", read_as<std::string>, kMissing,
         "error: invalid args `k` for command `c`: invalid type: null, expected a string", "5",
         "error: invalid args `k` for command `c`: invalid type: integer `5`, expected a string"},
        {"optional text", read_as<std::optional<std::string>>, "null", "null", "true",
         "error: invalid args `k` for command `c`: invalid type: boolean `true`, expected a string"},
        {"boolean", read_as<bool>, kMissing,
         "error: invalid args `k` for command `c`: invalid type: null, expected a boolean", "\"yes\"",
         "error: invalid args `k` for command `c`: invalid type: string \"yes\", expected a boolean"},
        {"optional boolean", read_as<std::optional<bool>>, "null", "null", "1",
         "error: invalid args `k` for command `c`: invalid type: integer `1`, expected a boolean"},
        {"optional port", read_as<std::optional<std::uint16_t>>, "null", "null", "70000",
         "error: invalid args `k` for command `c`: invalid value: integer `70000`, expected u16"},
        {"unsigned 64-bit", read_as<std::uint64_t>, kMissing,
         "error: invalid args `k` for command `c`: invalid type: null, expected u64", "2.5",
         "error: invalid args `k` for command `c`: invalid type: floating point `2.5`, expected u64"},
        {"bytes", read_as<Bytes>, kMissing,
         "error: invalid args `k` for command `c`: invalid type: null, expected a sequence",
         "\"JVBERg==\"",
         "error: invalid args `k` for command `c`: invalid type: string \"JVBERg==\", expected a "
         "sequence"},
        {"record", read_as<BatchExportFile>, kMissing,
         "error: invalid args `k` for command `c`: invalid type: null, expected struct "
         "BatchExportFile",
         "7", "error: invalid args `k` for command `c`: invalid type: integer `7`, expected struct "
              "BatchExportFile"},
        {"optional record", read_as<std::optional<BatchExportFile>>, "null", "null", "\"f\"",
         "error: invalid args `k` for command `c`: invalid type: string \"f\", expected struct "
         "BatchExportFile"},
        {"list of records", read_as<std::vector<BatchExportFile>>, kMissing,
         "error: invalid args `k` for command `c`: invalid type: null, expected a sequence", "{}",
         "error: invalid args `k` for command `c`: invalid type: map, expected a sequence"},
    };
    for (const auto& c : cases) {
        // The object holds an unrelated key rather than nothing, so the row also shows that other
        // keys do not stand in for `k`.
        EXPECT_EQ(c.read("{\"other\":1}"), c.absent) << c.kind;
        EXPECT_EQ(c.read("{\"k\":null}"), c.null) << c.kind;
        EXPECT_EQ(c.read(std::string("{\"k\":") + c.wrong_input + "}"), c.wrong) << c.kind;
    }
}

TEST(ArgumentKinds, IntegerRanges) {
    struct Case {
        const char* input;
        std::string expected;
    };
    // The largest value, 2^64 - 1, must come back digit for digit; a detour through double would
    // round it to 18446744073709551616. 1e3 counts as floating point although its value is whole,
    // and the message prints it as 1000.0.
    const Case u64_cases[] = {
        {"0", "0"},
        {"18446744073709551615", "18446744073709551615"},
        {"-1", "error: invalid args `k` for command `c`: invalid value: integer `-1`, expected u64"},
        {"1e3", "error: invalid args `k` for command `c`: invalid type: floating point `1000.0`, "
                "expected u64"},
    };
    for (const auto& c : u64_cases) {
        EXPECT_EQ(read_as<std::uint64_t>(std::string("{\"k\":") + c.input + "}"), c.expected) << c.input;
    }
    // Both ends of the 16-bit range pass, and -1 is refused instead of wrapping round to 65535.
    const Case port_cases[] = {
        {"0", "0"},
        {"65535", "65535"},
        {"-1", "error: invalid args `k` for command `c`: invalid value: integer `-1`, expected u16"},
    };
    for (const auto& c : port_cases) {
        EXPECT_EQ(read_as<std::optional<std::uint16_t>>(std::string("{\"k\":") + c.input + "}"),
                  c.expected)
            << c.input;
    }
    // Elements are checked one at a time, so the error speaks of u8 and not of the sequence. An
    // empty list is a valid value, unlike a missing key.
    const Case byte_cases[] = {
        {"[]", "[]"},
        {"[0,255,37]", "[0,255,37]"},
        {"[256]", "error: invalid args `k` for command `c`: invalid value: integer `256`, expected u8"},
        {"[-1]", "error: invalid args `k` for command `c`: invalid value: integer `-1`, expected u8"},
        {"[1.5]",
         "error: invalid args `k` for command `c`: invalid type: floating point `1.5`, expected u8"},
    };
    for (const auto& c : byte_cases) {
        EXPECT_EQ(read_as<Bytes>(std::string("{\"k\":") + c.input + "}"), c.expected) << c.input;
    }
}

TEST(BatchExportFileForms, ObjectAndTwoElementArrayOnly) {
    struct Case {
        const char* input;
        std::string expected;
    };
    const std::string prefix = "error: invalid args `k` for command `c`: ";
    // The object form skips the unknown `extra`, and the array form takes its items by position,
    // name first. Both are written back as an object, so the first two rows expect the same text.
    // An array must have exactly two items: one or none reports the length needed, three reports
    // too many.
    const Case cases[] = {
        {"{\"file_name\":\"a.dxf\",\"bytes\":[1,2],\"extra\":0}", "{\"file_name\":\"a.dxf\",\"bytes\":[1,2]}"},
        {"[\"a.dxf\",[1,2]]", "{\"file_name\":\"a.dxf\",\"bytes\":[1,2]}"},
        {"[\"a.dxf\"]", prefix + "invalid length 1, expected struct BatchExportFile with 2 elements"},
        {"[\"a.dxf\",[1],3]", prefix + "invalid length 3, expected fewer elements in array"},
        {"[]", prefix + "invalid length 0, expected struct BatchExportFile with 2 elements"},
        {"{\"file_name\":\"a.dxf\"}", prefix + "missing field `bytes`"},
        {"{\"bytes\":[]}", prefix + "missing field `file_name`"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_as<BatchExportFile>(std::string("{\"k\":") + c.input + "}"), c.expected) << c.input;
    }
    // A repeated key survives only in text: the value parser refuses it before any record sees it.
    auto text = json::read_whole_text<BatchExportFile>("{\"file_name\":\"a\",\"file_name\":\"b\",\"bytes\":[]}");
    ASSERT_FALSE(text);
    // Column 28 is the closing quote of the second `file_name`: the first key, its value and the
    // comma take columns 2 to 17, and the repeated key takes 18 to 28.
    EXPECT_EQ(text.error(), "duplicate field `file_name` at line 1 column 28");
}

TEST(Results, WrittenByKind) {
    // Bytes become a list of numbers, not text. In strings the quotes are escaped but the slash
    // stays as it is, and an empty optional reads the same as a command with nothing to return.
    EXPECT_EQ(result_json(Bytes{37, 80, 68, 70}), "[37,80,68,70]");
    EXPECT_EQ(result_json(std::string("yol/\"a\"")), "\"yol/\\\"a\\\"\"");
    EXPECT_EQ(result_json(std::optional<std::string>{}), "null");
    EXPECT_EQ(result_json(true), "true");
    EXPECT_EQ(answer_nothing().value(), "null");
}

TEST(ArgumentOrder, FirstFailingKeyNamedAndLaterKeysUnread) {
    main::CommandBridge bridge;
    struct Case {
        const char* args;
        const char* expected;
    };
    // The second row lacks fileName and bytes as well, yet only directory is reported, because
    // reading stops at the first key that fails. In the last row the fault is in the second file
    // of the list, but the message names only the key `files` and gives no position.
    const Case cases[] = {
        {"{\"directory\":\"/tmp\",\"bytes\":[]}",
         "error: invalid args `fileName` for command `save_export_file`: command save_export_file "
         "missing required key fileName"},
        {"{\"directory\":null}",
         "error: invalid args `directory` for command `save_export_file`: invalid type: null, "
         "expected a string"},
        {"{\"directory\":\"/tmp\",\"fileName\":\"x\",\"bytes\":\"%PDF\"}",
         "error: invalid args `bytes` for command `save_export_file`: invalid type: string "
         "\"%PDF\", expected a sequence"},
        {"{\"parentDir\":\"/tmp\",\"subfolderName\":\"\",\"files\":[[\"a\",[1]],[\"b\"]]}",
         "error: invalid args `files` for command `save_export_batch_files`: invalid length 1, "
         "expected struct BatchExportFile with 2 elements"},
    };
    for (const auto& c : cases) {
        // The table has no column for the command: a parentDir among the arguments marks a batch
        // call. The parsed value serves only this choice, and the call itself is sent from the
        // text.
        const json::Value args = args_of(c.args);
        const std::string command =
            args.find("parentDir") != nullptr ? "save_export_batch_files" : "save_export_file";
        EXPECT_EQ(test::invoke_text(bridge, command, c.args), c.expected) << c.args;
    }
}

}  // namespace
}  // namespace korva::commands
