/*
 * Checks how a log entry travels from `log_event` into two places: a ring in memory, read newest
 * first through `recent_entries`, and a text file written by the rules of `file_text`. The tests
 * fix the file's line shapes, the size limits, the clearing, the rotation to a `.old` file and the
 * choice of the log's folder. The ring and its ids are shared by the whole process, so tests
 * compare ids relative to an earlier entry. `TempFolders` comes first in tests that write, so that
 * the log lands in a folder of their own.
 */
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/app_config.hpp"
#include "base/engine_info.hpp"
#include "base/log.hpp"
#include "platform/text.hpp"
#include "support/temp_folders.hpp"

namespace korva::diagnostics {
namespace {

using test::TempFolders;

// Built from a null pointer instead of an event callback, so these tests look only at the ring and
// the file.
const main::AppHandle kApp{nullptr};

// Id, time, level and summary are fixed so that the whole output can be compared as one string;
// only the details and the duration vary. The non-ASCII summary shows that UTF-8 passes through
// unchanged.
DiagnosticLogEntry entry_with(std::string details, std::optional<std::uint64_t> duration) {
    return DiagnosticLogEntry{.id = 7,
                              .timestamp_unix_ms = 1700000000123,
                              .level = "INFO",
                              .source = std::string(BACKEND_SOURCE_TAG),
                              .engine_version = std::string(ENGINE_VERSION_LABEL),
                              .summary = "özet",
                              .details = std::move(details),
                              .duration_ms = duration};
}

TEST(LogFileText, FirstLineAndDetailLines) {
    // The `v` before the version is added by the file format; the label itself starts with the
    // digit. The entry's source does not appear in the file text.
    const std::string first = "[1700000000123] [INFO] [v2.9.0-korva.linux.b01] özet\n";
    struct Case {
        const char* name;
        std::string details;
        std::string expected;
    };
    // Each detail line is indented by four spaces and the entry ends with an empty line.
    // `a\r\nb\r\n` gives two lines, the last break opening no third one. An empty line inside the
    // details still gets its four spaces, so it cannot be taken for the end of the entry.
    const Case cases[] = {
        {"empty details", "", first + "\n"},
        {"white space only", " \t\u3000\n", first + "\n"},
        {"CRLF lines, last included", "a\r\nb\r\n", first + "    a\n    b\n\n"},
        {"empty line inside", "a\n\nb", first + "    a\n    \n    b\n\n"},
        {"lone carriage return becomes a space", "a\rb", first + "    a b\n\n"},
        {"other breaks and controls become spaces, tabs stay", "a\vb\fc\u0085d\u2028e\x1b[2Jf\tg",
         first + "    a b c d e [2Jf\tg\n\n"},
        {"lines taken untrimmed", "  a\n", first + "      a\n\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file_text(entry_with(c.details, std::nullopt)), c.expected) << c.name;
    }
    // A known duration stands between the version and the summary; without one the parentheses are
    // left out too.
    EXPECT_EQ(file_text(entry_with("", 1234)),
              "[1700000000123] [INFO] [v2.9.0-korva.linux.b01] (1234 ms) özet\n\n");
}

// A text handed in from outside (an area's id inside an error) cannot start an entry of its own
// in the file, and a huge one does not flood the ring or the file.
TEST(LogEntries, CannotBeForgedOrFlooded) {
    TempFolders temp;
    // The text first closes the current entry with an empty line, then imitates a complete first
    // line.
    const std::string forged = "a\n\n[1700000000000] [ERROR] [v2.9.0-korva.linux.b01] FORGED\r\n";
    log_event(&kApp, LogLevel::ERROR, "Optimizasyon hatası: " + forged, "areas (1):\n  - " + forged);
    const std::string file = test::read_file(temp.log_file());
    // A real entry starts with `[` directly after a line break. The flattened summary and the
    // indented details both break that pattern.
    EXPECT_EQ(file.find("\n[1700000000000]"), std::string::npos) << file;
    // In the summary each break character becomes one space: `a\n\n[` turns into `a  [`, and the
    // closing `\r\n` leaves two spaces at the end.
    EXPECT_NE(file.find("] Optimizasyon hatası: a  [1700000000000] [ERROR] [v2.9.0-korva.linux.b01] FORGED  \n"),
              std::string::npos)
        << file;
    EXPECT_NE(file.find("\n    \n    [1700000000000] [ERROR]"), std::string::npos) << file;
    EXPECT_EQ(recent_entries().front().summary.find('\n'), std::string::npos);
    // Only the summary is flattened in the ring. The details keep their line breaks there and are
    // indented only when written to the file.
    EXPECT_EQ(recent_entries().front().details, "areas (1):\n  - " + forged);

    // 200,000 areas' worth of description, and a summary of the same size.
    std::string flood;
    while (flood.size() < 27u << 20) flood += "  - alan-ç | 1200x600 x1 | OK\n";
    // The same 27 MiB text serves as summary and details, so one call reaches both limits.
    log_event(&kApp, LogLevel::ERROR, flood, flood);
    const DiagnosticLogEntry big = recent_entries().front();
    // The 40 extra bytes leave room for the note about the cut: with an eight-digit count, `… (N
    // bytes left out)` takes 29 bytes.
    EXPECT_LE(big.summary.size(), kMaxSummaryBytes + 40);
    EXPECT_LE(big.details.size(), kMaxDetailBytes + 40);
    // The position of the last line break is taken as the number of bytes kept, so the note must
    // give the full size minus that position.
    EXPECT_TRUE(big.details.ends_with(fmt::format("… ({} bytes left out)", flood.size() - (big.details.rfind('\n')))))
        << big.details.substr(big.details.size() - 80);
    // `ç` takes two bytes, so a cut made purely by byte count could split it and leave invalid
    // UTF-8.
    EXPECT_TRUE(platform::is_valid_utf8(big.summary) && platform::is_valid_utf8(big.details));
    // The indentation adds four bytes to each 31-byte line, so the file text is larger than the
    // kept details but must stay under twice their limit.
    EXPECT_LT(std::filesystem::file_size(temp.log_file()), 2 * kMaxDetailBytes);
}

TEST(LogConstants, LabelAndSourceHaveTheirFixedShapes) {
    // `2.9.0-korva.linux.b01` has 21 characters.
    EXPECT_EQ(ENGINE_VERSION_LABEL.size(), 21u);
    EXPECT_TRUE(ENGINE_VERSION_LABEL.starts_with("2.9.0-"));
    EXPECT_EQ(BACKEND_SOURCE_TAG.size(), 5u);
    for (char c : BACKEND_SOURCE_TAG) EXPECT_TRUE(c >= 'A' && c <= 'Z');
}

TEST(LogEntryJson, DurationAlwaysPresent) {
    auto entry = entry_with("d", std::nullopt);
    // An unknown duration is written as `null` rather than dropped, so a reader of the JSON finds
    // the same keys in each entry.
    EXPECT_EQ(entry.to_json(),
              "{\"id\":7,\"timestamp_unix_ms\":1700000000123,\"level\":\"INFO\",\"source\":\"SHELL\","
              "\"engine_version\":\"2.9.0-korva.linux.b01\",\"summary\":\"özet\",\"details\":\"d\","
              "\"duration_ms\":null}");
    entry.duration_ms = 5;
    EXPECT_TRUE(entry.to_json().ends_with(",\"duration_ms\":5}"));
}

TEST(LogRing, KeepsTheNewest200NewestFirst) {
    TempFolders temp;
    // Clearing leaves one notice, whose id becomes the base. If the notice has id 41, `entry 0`
    // gets 42 and `entry 199` gets 241. With the notice that makes 201 entries for 200 places, so
    // exactly one has to go.
    clear_logs(kApp);
    const std::uint64_t first_id = recent_entries().front().id + 1;
    for (int i = 0; i < 200; ++i) log_event(&kApp, LogLevel::INFO, fmt::format("entry {}", i), "");
    auto entries = recent_entries();
    ASSERT_EQ(entries.size(), kLogRingCapacity);
    EXPECT_EQ(entries.front().summary, "entry 199");
    EXPECT_EQ(entries.front().id, first_id + 199);
    EXPECT_EQ(entries.back().summary, "entry 0");  // the clear notice has been dropped
    EXPECT_EQ(entries.back().source, BACKEND_SOURCE_TAG);
}

TEST(LogClear, LeavesOnlyTheNoticeWithTheNextId) {
    TempFolders temp;
    log_event(&kApp, LogLevel::WARN, "before", "x");
    const std::uint64_t last_id = recent_entries().front().id;
    clear_logs(kApp);
    auto entries = recent_entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].summary, "Tanı ve hata logları temizlendi");
    EXPECT_EQ(entries[0].level, "INFO");
    // Clearing does not restart the numbering, so an id seen before the clear is not given out
    // again after it.
    EXPECT_EQ(entries[0].id, last_id + 1);
    EXPECT_FALSE(entries[0].duration_ms);
    const std::string file = test::read_file(temp.log_file());
    EXPECT_TRUE(file.ends_with("] [INFO] [v2.9.0-korva.linux.b01] Tanı ve hata logları temizlendi\n\n"))
        << file;
    // The clear empties the file as well as the ring.
    EXPECT_EQ(file.find("before"), std::string::npos);
}

TEST(LogFile, RotatesOnlyAboveTheThreshold) {
    TempFolders temp;
    const auto file = temp.log_file();
    const auto set_aside = std::filesystem::path(file.string() + ".old");
    test::write_file(set_aside, "older generation");
    // The file is filled to exactly the limit, so a comparison with "at least" instead of "above"
    // would rotate one entry too early.
    test::write_file(file, std::string(kLogRotationBytes, 'x'));
    log_event(&kApp, LogLevel::INFO, "at the threshold", "");
    // Exactly 2,000,000 bytes stays; the entry is appended.
    EXPECT_GT(std::filesystem::file_size(file), kLogRotationBytes);
    EXPECT_EQ(test::read_file(set_aside), "older generation");
    // The first entry has pushed the file over the limit. The next call must move all of it to
    // `.old`, replacing the older generation there, before it writes its own entry.
    const auto grown = std::filesystem::file_size(file);
    log_event(&kApp, LogLevel::ERROR, "above the threshold", "d1");
    EXPECT_EQ(std::filesystem::file_size(set_aside), grown);
    const std::string fresh = test::read_file(file);
    // A leading `[` shows that none of the `x` filler was carried over into the new file.
    EXPECT_TRUE(fresh.starts_with("["));
    EXPECT_TRUE(fresh.ends_with("] [ERROR] [v2.9.0-korva.linux.b01] above the threshold\n    d1\n\n"));
    EXPECT_EQ(fresh.find("threshold\n"), fresh.rfind("threshold\n"));  // one entry only
}

TEST(LogFile, ConcurrentEntriesStayWhole) {
    TempFolders temp;
    clear_logs(kApp);
    // Long details make it visible when two threads' writes are mixed.
    const std::string details(3000, 'd');
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // `t` is captured by value because the loop changes it while the threads run. `details`
        // can be taken by reference, since it outlives the joins.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) log_event(&kApp, LogLevel::INFO, fmt::format("t{}", t), details);
        });
    }
    for (auto& thread : threads) thread.join();
    const std::string file = test::read_file(temp.log_file());
    const std::string detail_line = "    " + details + "\n\n";
    std::size_t entries = 0;
    // The clear notice begins at the first byte with no line break before it, so this search skips
    // it. What remains is 8 threads times 25 entries, which is 200.
    for (std::size_t pos = file.find("\n["); pos != std::string::npos; pos = file.find("\n[", pos + 1)) {
        ++entries;
        // Each entry's first line is followed by its own detail line, never by another's text.
        const std::size_t line_end = file.find('\n', pos + 1);
        EXPECT_EQ(file.compare(line_end + 1, detail_line.size(), detail_line), 0);
    }
    EXPECT_EQ(entries, 200u);  // every entry after the clear notice
}

TEST(LogFile, FallbackFolderWithoutAHandleOrAStateFolder) {
    TempFolders temp;
    const auto fallback =
        temp.root() / "tmp" / ("kavrell-opt-logs-" + std::to_string(geteuid())) / kLogFileName;
    // Without a handle the fallback is used even though the state folder is usable at this point.
    EXPECT_EQ(log_file_path(nullptr), fallback);
    unsetenv("XDG_STATE_HOME");
    unsetenv("HOME");
    // With both variables unset, the password entry can still supply a home. A plain file at the
    // state folder's path then makes that folder impossible to create. Without a password entry no
    // home is known, and the fallback is due without this step.
    if (getpwuid(geteuid()) != nullptr) {
        // The password entry still names a home; only an unusable state folder falls back.
        setenv("XDG_STATE_HOME", (temp.root() / "blocked").c_str(), 1);
        test::write_file(temp.root() / "blocked", "a file where the folder would be");
    }
    EXPECT_EQ(log_file_path(&kApp), fallback);
    log_event(&kApp, LogLevel::INFO, "into the fallback", "");
    EXPECT_NE(test::read_file(fallback).find("into the fallback"), std::string::npos);
}

TEST(LogStartup, StartLineNamesTheBuild) {
    TempFolders temp;
    log_startup(kApp);
    const auto entry = recent_entries().front();
    EXPECT_EQ(entry.summary, "korva by velmar masaüstü motoru başlatıldı (v2.9.0-korva.linux.b01)");
    EXPECT_EQ(entry.details, fmt::format("engine_version=2.9.0-korva.linux.b01 | build_id={} | profile=release | "
                                         "log_file={}",
                                         main::kBuildId, temp.log_file().string()));
}

TEST(LogStartup, AReleaseWithTheDevelopmentContainerKeysSaysSo) {
    EXPECT_EQ(profile_text("release", false), "release");
    EXPECT_EQ(profile_text("release", true),
              "release (development container keys: a publisher sets KORVA_CONTAINER_KEYS_FILE)");
}

TEST(EngineInfo, FieldsAndUnknownThreadCount) {
    TempFolders temp;
    // An empty thread count stands for a machine that could not tell, and 4 is reported in its
    // place.
    const auto info = engine_info_for(&kApp, std::nullopt);
    EXPECT_EQ(info.cpu_threads, 4u);
    EXPECT_EQ(info.to_json(), fmt::format("{{\"engine_version\":\"2.9.0-korva.linux.b01\",\"build_id\":\"{}\","
                                          "\"profile\":\"release\",\"log_file_path\":\"{}\",\"cpu_threads\":4}}",
                                          main::kBuildId, temp.log_file().string()));
    // Nothing was logged in this test, yet the log's folder must exist once the information has
    // been given.
    EXPECT_TRUE(std::filesystem::is_directory(temp.log_file().parent_path()));
    // This call asks the real machine, so only a lower bound can be checked.
    EXPECT_GE(engine_info(kApp).cpu_threads, 1u);
}

}  // namespace
}  // namespace korva::diagnostics
