/*
 * Checks the commands that write exports and settings to disk, from cleaning a file name to what
 * remains after a failure. Most tests share a fixture with a temporary root and a CommandBridge:
 * they send a call as JSON, compare the answer, then look at the disk, since an error text alone
 * would not reveal files left behind. Some tests change the working directory, the file size limit
 * or signal handling of the whole process and restore them afterwards, so they must not run in
 * parallel with others in one process.
 */
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>

#include <filesystem>

#include <gtest/gtest.h>
#include <sodium.h>

#include "commands/export_files.hpp"
#include "main/command_bridge.hpp"
#include "support/calls.hpp"
#include "support/temp_folders.hpp"

namespace korva::commands {
namespace {

namespace fs = std::filesystem;
using test::invoke_text;
using test::read_file;
using test::TempFolders;

// Counts direct entries only, hidden ones included, so a leftover beside a saved file would show.
// The folder must exist, because the iterator throws otherwise.
std::size_t entries_in(const fs::path& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(SanitizeFileName, CleansOrRefuses) {
    struct Case {
        std::string_view input;
        std::string_view expected;  // empty: refused
    };
    // A forbidden character becomes one underscore each: the seven between a and b give seven.
    // This goes by character and not by byte, as U+0085 takes two bytes in UTF-8 but yields a
    // single underscore. Spaces, the no-break space and dots are then stripped from the ends where
    // the rows show them, and a name with nothing left is refused. Since the slash is replaced
    // too, a name cannot lead into another folder.
    const Case cases[] = {
        {"a:b?.dxf", "a_b_.dxf"},
        {"a\tb.csv", "a_b.csv"},
        {"a\"*/<>\\|b", "a_______b"},
        {"x\u0085y\u007Fz", "x_y_z"},
        {" . plan . ", "plan"},
        {"  rapor.pdf\u00A0", "rapor.pdf"},
        {"..gizli", "gizli"},
        {"kesim ölçüsü", "kesim ölçüsü"},
        {"", ""},
        {"   ", ""},
        {".", ""},
        {"..", ""},
        {"...", ""},
        {" .. ", ""},
    };
    for (const auto& c : cases) {
        auto cleaned = sanitize_file_name(c.input);
        if (c.expected.empty()) {
            // ASSERT ends the test here, before error() is asked of a result that holds a value.
            ASSERT_FALSE(cleaned) << c.input;
            EXPECT_EQ(cleaned.error(), "Geçersiz dosya veya klasör adı.") << c.input;
        } else {
            ASSERT_TRUE(cleaned) << c.input;
            EXPECT_EQ(*cleaned, c.expected) << c.input;
        }
    }
}

class ExportFiles : public ::testing::Test {
protected:
    // Declared before the bridge, so the folders are set up first and removed only after the
    // bridge is gone.
    TempFolders temp;
    main::CommandBridge bridge;
    // Only names the folder without creating it, so a test can prove that nothing was written by
    // finding it absent.
    fs::path out() const { return temp.root() / "out"; }
    // The form in which a command answers a path. Nothing is escaped, so it suits only paths
    // without quotes or backslashes.
    std::string quoted(const fs::path& path) const { return "\"" + path.string() + "\""; }
    std::string args(std::string_view directory, std::string_view name, std::string_view bytes) {
        return fmt::format("{{\"directory\":\"{}\",\"fileName\":\"{}\",\"bytes\":{}}}", directory, name,
                           bytes);
    }
};

TEST_F(ExportFiles, SavesIntoNewFoldersAndReplaces) {
    const fs::path folder = out() / "a/b";
    EXPECT_EQ(invoke_text(bridge, "save_export_file", args(folder.string(), "a:b?.dxf", "[37,80,68,70]")),
              quoted(folder / "a_b_.dxf"));
    EXPECT_EQ(read_file(folder / "a_b_.dxf"), "%PDF");
    // Saving an empty list over the four bytes must leave an empty file, with no remains of the
    // old content. The count of 1 further down rules out a second copy or a leftover temporary
    // file.
    EXPECT_EQ(invoke_text(bridge, "save_export_file", args(folder.string(), "a:b?.dxf", "[]")),
              quoted(folder / "a_b_.dxf"));
    EXPECT_EQ(read_file(folder / "a_b_.dxf"), "");
    EXPECT_EQ(entries_in(folder), 1u);
}

// The interface sends a file's bytes as Base64 text: the file written is the one the list of
// numbers writes, byte for byte, and a text that is not Base64 writes nothing.
TEST_F(ExportFiles, Base64TextWritesTheFileTheListWrites) {
    // The size is 1 only while the list holds just its bracket, so the first number gets no comma.
    // Reading as unsigned char makes the highest byte 255 and not -1: "%P" becomes [37,80].
    const auto listed = [](std::string_view bytes) {
        std::string list = "[";
        for (const unsigned char c : bytes)
            list += fmt::format("{}{}", list.size() > 1 ? "," : "", c);
        return list + "]";
    };
    const auto base64 = [&](std::string_view name, std::string_view text) {
        return invoke_text(
            bridge, "save_export_file",
            fmt::format("{{\"directory\":\"{}\",\"fileName\":\"{}\",\"bytesBase64\":\"{}\"}}",
                        out().string(), name, text));
    };
    // Includes zero and the bytes above 127, which text handling would cut off or change.
    std::string every_byte;
    for (int i = 0; i < 256; ++i) every_byte += static_cast<char>(i);
    struct Case {
        std::string bytes;
        std::string text;
    };
    // One, two and three bytes give two, one and no padding signs. The 256 bytes leave one over
    // after 85 groups of three, so that text ends in two signs again.
    const Case cases[] = {
        {"", ""},
        {"%", "JQ=="},
        {"%P", "JVA="},
        {"%PD", "JVBE"},
        {"%PDF-1.7", "JVBERi0xLjc="},
        {every_byte,
         "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4"
         "OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3Bx"
         "cnN0dXZ3eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmq"
         "q6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj"
         "5OXm5+jp6uvs7e7v8PHy8/T19vf4+fr7/P3+/w=="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64("b.bin", c.text), quoted(out() / "b.bin")) << c.text;
        EXPECT_EQ(
            invoke_text(bridge, "save_export_file", args(out().string(), "l.bin", listed(c.bytes))),
            quoted(out() / "l.bin"));
        EXPECT_EQ(read_file(out() / "b.bin"), c.bytes) << c.text;
        EXPECT_EQ(read_file(out() / "b.bin"), read_file(out() / "l.bin")) << c.text;
    }
    // Clearing the folder first lets its absence after the loop prove that a refused text fails
    // before any folder is made.
    fs::remove_all(out());
    // Decoding is strict: missing, partial or surplus padding, white space and the URL alphabet
    // with - and _ are refused, not repaired.
    for (const char* text : {"JQ", "JQ=", "JVBE\\n", " JVBE", "JV-E", "JV_E", "%PDF", "JVBE===="}) {
        EXPECT_EQ(
            base64("x.pdf", text),
            "error: invalid args `bytesBase64` for command `save_export_file`: not Base64 text")
            << text;
    }
    EXPECT_FALSE(fs::exists(out()));
    // A list under this key is an error of type, worded differently from text that does not
    // decode.
    EXPECT_EQ(
        invoke_text(bridge, "save_export_file",
                    fmt::format("{{\"directory\":\"{}\",\"fileName\":\"x\",\"bytesBase64\":[1]}}",
                                out().string())),
        "error: invalid args `bytesBase64` for command `save_export_file`: invalid type: sequence, "
        "expected a string");
}

// A real PDF of the back end's own, sent as the interface sends it: the file opens in qpdf and
// poppler and is the list's file byte for byte.
TEST_F(ExportFiles, Base64PdfIsWrittenWhole) {
    // The shell returns 0 only if both tools are found; otherwise the test is skipped, not failed.
    if (std::system("command -v qpdf >/dev/null && command -v pdfinfo >/dev/null") != 0)
        GTEST_SKIP() << "no qpdf or pdfinfo";
    constexpr std::string_view kSheet =
        R"({"id":"S","width":2440,"height":1220,"kerf":4,"edge_trim":0,"has_grain":false,"cost":40,"min_usable_offcut":15})";
    constexpr std::string_view kResult =
        R"({"total_sheets":0,"total_waste_percent":0.0,"panels":[],"templates":[],"assembly_maps":[]})";
    const std::string list = invoke_text(
        bridge, "export_report_pdf", fmt::format(R"({{"result":{},"sheet":{}}})", kResult, kSheet));
    ASSERT_TRUE(list.starts_with("[37,80,68,70")) << list.substr(0, 40);
    std::string bytes;
    // Starts behind the opening bracket and cuts a number at the next comma or closing bracket.
    // For "[37,80]" the numbers start at 1 and 4, then `at` becomes 7, the size, and the loop
    // ends.
    for (std::size_t at = 1; at < list.size();) {
        std::size_t end = list.find_first_of(",]", at);
        bytes += static_cast<char>(std::stoi(list.substr(at, end - at)));
        at = end + 1;
    }
    // The length from libsodium counts the closing NUL. It has to be cut off after encoding, or it
    // would end up inside the JSON string.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(),
                      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);
    EXPECT_EQ(
        invoke_text(
            bridge, "save_export_file",
            fmt::format("{{\"directory\":\"{}\",\"fileName\":\"r.pdf\",\"bytesBase64\":\"{}\"}}",
                        out().string(), text)),
        quoted(out() / "r.pdf"));
    // The answer of the PDF command is itself a valid `bytes` value, so it is passed on unchanged.
    EXPECT_EQ(invoke_text(bridge, "save_export_file", args(out().string(), "l.pdf", list)),
              quoted(out() / "l.pdf"));
    EXPECT_EQ(read_file(out() / "r.pdf"), bytes);
    EXPECT_EQ(read_file(out() / "r.pdf"), read_file(out() / "l.pdf"));
    const std::string pdf = (out() / "r.pdf").string();
    EXPECT_EQ(std::system(("qpdf --check '" + pdf + "' >/dev/null").c_str()), 0);
    // The status is that of grep, so this asks for at least one page, even though the plan has no
    // sheets.
    EXPECT_EQ(std::system(("pdfinfo '" + pdf + "' | grep -q '^Pages: *[1-9]'").c_str()), 0);
}

TEST_F(ExportFiles, FolderMustBeChosenAndAbsolute) {
    const fs::path cwd = fs::current_path();
    // From here the relative "out" would mean the fixture's own folder, so the existence check
    // below catches a relative path that was accepted. The old working directory is restored at
    // the end.
    fs::current_path(temp.root());
    for (const char* directory : {"", "   ", "out", "./out"}) {
        EXPECT_EQ(invoke_text(bridge, "save_export_file", args(directory, "plan.dxf", "[1]")),
                  "error: Kayıt klasörü seçilmedi.")
            << directory;
        EXPECT_EQ(invoke_text(bridge, "save_export_batch_files",
                              fmt::format("{{\"parentDir\":\"{}\",\"subfolderName\":\"s\",\"files\":[]}}",
                                          directory)),
                  "error: Kayıt klasörü seçilmedi.")
            << directory;
    }
    EXPECT_FALSE(fs::exists(temp.root() / "out"));
    fs::current_path(cwd);
}

TEST_F(ExportFiles, BadNamesAndUnwritableTargets) {
    for (const char* name : {"", ".", "..", "..."}) {
        EXPECT_EQ(invoke_text(bridge, "save_export_file", args(out().string(), name, "[1]")),
                  "error: Geçersiz dosya veya klasör adı.")
            << name;
    }
    EXPECT_FALSE(fs::exists(out()));
    // A plain file stands where a parent folder is needed, so making the folder fails and the
    // system's reason is passed on. Further down a folder takes the place of the file itself,
    // which fails later, at the write.
    test::write_file(temp.root() / "blocker", "x");
    EXPECT_EQ(invoke_text(bridge, "save_export_file",
                          args((temp.root() / "blocker/sub").string(), "p.dxf", "[1]")),
              "error: Klasör oluşturulamadı (" + (temp.root() / "blocker/sub").string() +
                  "): Not a directory");
    fs::create_directories(out() / "p.dxf");
    EXPECT_EQ(invoke_text(bridge, "save_export_file", args(out().string(), "p.dxf", "[1]")),
              "error: Dosya yazılamadı (" + (out() / "p.dxf").string() + "): Is a directory");
}

TEST_F(ExportFiles, BatchMixesBothFormsIntoTheSubfolder) {
    // The parent has spaces around it, which are trimmed, and the colon in the subfolder is
    // cleaned as in a file name.
    const std::string call = fmt::format(
        "{{\"parentDir\":\" {} \",\"subfolderName\":\"Kesim: 1\",\"files\":"
        "[[\"a.dxf\",[1,2]],{{\"file_name\":\"b.dxf\",\"bytes\":[]}}]}}",
        out().string());
    EXPECT_EQ(invoke_text(bridge, "save_export_batch_files", call), quoted(out() / "Kesim_ 1"));
    EXPECT_EQ(read_file(out() / "Kesim_ 1/a.dxf"), std::string("\x01\x02"));
    EXPECT_EQ(read_file(out() / "Kesim_ 1/b.dxf"), "");
    // A blank subfolder name writes straight into the parent.
    EXPECT_EQ(invoke_text(bridge, "save_export_batch_files",
                          fmt::format("{{\"parentDir\":\"{}\",\"subfolderName\":\"  \",\"files\":"
                                      "[[\"c.dxf\",[3]]]}}",
                                      out().string())),
              quoted(out()));
    EXPECT_EQ(read_file(out() / "c.dxf"), "\x03");
}

TEST_F(ExportFiles, BatchChecksEveryNameBeforeWriting) {
    struct Case {
        const char* name;
        const char* files;
    };
    // Names are compared after cleaning: "a:b.dxf" and "a?b.dxf" both become "a_b.dxf", so the
    // second would have replaced the first.
    const Case cases[] = {
        {"third name invalid", "[[\"a.dxf\",[1]],[\"b.dxf\",[2]],[\"..\",[3]]]"},
        {"two names clean to one", "[[\"a:b.dxf\",[1]],[\"a?b.dxf\",[2]]]"},
        {"same name twice", "[[\"a.dxf\",[1]],[\" a.dxf \",[2]]]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(invoke_text(bridge, "save_export_batch_files",
                              fmt::format("{{\"parentDir\":\"{}\",\"subfolderName\":\"s\",\"files\":{}}}",
                                          out().string(), c.files)),
                  "error: Geçersiz dosya veya klasör adı.")
            << c.name;
        // Even the folder is absent, so names are checked before anything is created. In the first
        // row two good files come before the bad one.
        EXPECT_FALSE(fs::exists(out())) << c.name;
    }
    // Only a blank subfolder means the parent itself. One that cleans to nothing is refused, even
    // with no files to write.
    EXPECT_EQ(invoke_text(bridge, "save_export_batch_files",
                          fmt::format("{{\"parentDir\":\"{}\",\"subfolderName\":\"..\",\"files\":[]}}",
                                      out().string())),
              "error: Geçersiz dosya veya klasör adı.");
}

// A batch that fails on any file leaves nothing behind: no file of it, no folder it created.
TEST_F(ExportFiles, FailedBatchLeavesNothing) {
    const auto batch = [&](const fs::path& parent, std::string_view subfolder, std::string_view files) {
        return invoke_text(bridge, "save_export_batch_files",
                           fmt::format("{{\"parentDir\":\"{}\",\"subfolderName\":\"{}\",\"files\":{}}}",
                                       parent.string(), subfolder, files));
    };
    // One more than the 255 bytes that common Linux file systems allow in a name. It is refused as
    // a bad name, before a folder is made, and not as a failed write.
    const std::string long_name(256, 'n');
    EXPECT_EQ(batch(out(), "s", fmt::format("[[\"a.dxf\",[1]],[\"{}\",[2]]]", long_name)),
              "error: Geçersiz dosya veya klasör adı.");
    EXPECT_FALSE(fs::exists(out()));

    // A folder where the second file belongs: the first is not left behind, nor the new folder.
    fs::create_directories(out() / "s/b.dxf");
    EXPECT_EQ(batch(out(), "s", "[[\"a.dxf\",[1]],[\"b.dxf\",[2]]]"),
              "error: Dosya yazılamadı (" + (out() / "s/b.dxf").string() + "): Is a directory");
    // The one entry left is the blocking folder, which was there before and must survive the
    // clean-up.
    EXPECT_EQ(entries_in(out() / "s"), 1u);
    fs::remove_all(out());
    EXPECT_EQ(batch(out() / "new/deeper", "s", "[[\"a.dxf\",[1]],[\"b.dxf\",[2]]]"),
              quoted(out() / "new/deeper/s"));
    fs::remove_all(out());

    // A write that fails part-way (a file size limit, as a full disk would): the file written
    // before it is removed again, and so are the folders the batch made.
    struct rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the command can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, since a lowered hard limit could not be raised again without
    // privilege. At 1000 bytes the one-byte a.dxf fits and the 2000-byte b.dxf fails part-way.
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    std::string bytes = "[";
    for (int i = 0; i < 2000; ++i) bytes += i == 0 ? "7" : ",7";
    bytes += "]";
    const std::string answer = batch(out() / "new", "s", "[[\"a.dxf\",[1]],[\"b.dxf\"," + bytes + "]]");
    // Limit and handler are restored before the checks, so that other writes of this process are
    // not cut short.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(answer, "error: Dosya yazılamadı (" + (out() / "new/s/b.dxf").string() + "): File too large");
    EXPECT_FALSE(fs::exists(out() / "new"));
    fs::create_directories(out());

    // A subfolder that is a link is not followed; a NUL in a folder path is no path at all.
    fs::create_directories(temp.root() / "elsewhere");
    fs::create_symlink(temp.root() / "elsewhere", out() / "link");
    EXPECT_EQ(batch(out(), "link", "[[\"a.dxf\",[1]]]"),
              "error: Klasör oluşturulamadı (" + (out() / "link").string() + "): Too many levels of symbolic links");
    // The error alone would not show whether a file had already gone through the link; the empty
    // target does.
    EXPECT_EQ(entries_in(temp.root() / "elsewhere"), 0u);
    // The escape becomes a real NUL once parsed. System calls read a path only up to it, so
    // without the refusal the files would land in out() and not in the folder named.
    EXPECT_EQ(batch(out().string() + "\\u0000/x", "s", "[[\"a.dxf\",[1]]]"), "error: Geçersiz dosya veya klasör adı.");
    EXPECT_EQ(invoke_text(bridge, "save_export_file", args(out().string() + "\\u0000/x", "a.dxf", "[1]")),
              "error: Geçersiz dosya veya klasör adı.");
}

TEST_F(ExportFiles, CreateDirectoryAcceptsExisting) {
    const std::string call =
        fmt::format("{{\"parentDir\":\"{}\",\"folderName\":\"Yeni: klasör\"}}", out().string());
    EXPECT_EQ(invoke_text(bridge, "create_export_directory", call), quoted(out() / "Yeni_ klasör"));
    EXPECT_TRUE(fs::is_directory(out() / "Yeni_ klasör"));
    // Asking again for a folder that exists succeeds with the same answer. A plain file of that
    // name does not count, as the last call shows.
    EXPECT_EQ(invoke_text(bridge, "create_export_directory", call), quoted(out() / "Yeni_ klasör"));
    EXPECT_EQ(invoke_text(bridge, "create_export_directory", "{\"parentDir\":\" \",\"folderName\":\"x\"}"),
              "error: Üst klasör yolu boş olamaz.");
    EXPECT_EQ(invoke_text(bridge, "create_export_directory",
                          fmt::format("{{\"parentDir\":\"{}\",\"folderName\":\".\"}}", out().string())),
              "error: Geçersiz dosya veya klasör adı.");
    test::write_file(out() / "file", "x");
    EXPECT_EQ(invoke_text(bridge, "create_export_directory",
                          fmt::format("{{\"parentDir\":\"{}\",\"folderName\":\"file\"}}", out().string())),
              "error: Yeni klasör oluşturulamadı (" + (out() / "file").string() + "): Not a directory");
}

TEST_F(ExportFiles, SettingsFileRoundTripsOpaqueText) {
    // With nothing saved yet the answer is null and not an error.
    EXPECT_EQ(invoke_text(bridge, "load_app_settings_json", "{}"), "null");
    const std::string text = "{\"theme\": \"dark\",\n \"not\": checked";  // stored unread
    std::string stored;
    // Turns the text into a JSON string, which serves both as the argument and as the answer
    // expected from loading. The text is not valid JSON itself, so the round trip shows that it is
    // not parsed.
    json::write_string(stored, text);
    EXPECT_EQ(invoke_text(bridge, "save_app_settings_json", "{\"json\":" + stored + "}"), "null");
    const fs::path file = temp.root() / "config/com.tornexa.kavrellopt/app-settings.json";
    EXPECT_EQ(read_file(file), text);
    struct stat info{};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // The mask drops the file type bits; what is left must let only the owner read and write.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(invoke_text(bridge, "load_app_settings_json", "{}"), stored);
    EXPECT_EQ(invoke_text(bridge, "save_app_settings_json", "{}"),
              "error: invalid args `json` for command `save_app_settings_json`: command "
              "save_app_settings_json missing required key json");
}

// The settings text is bounded both ways, and the folder is the user's alone however it was made.
TEST_F(ExportFiles, SettingsAreBoundedAndPrivate) {
    const fs::path folder = temp.root() / "config/com.tornexa.kavrellopt";
    const fs::path file = folder / "app-settings.json";
    fs::create_directories(folder);
    // The folder exists beforehand and is open to others, so saving has to tighten it to 0700 and
    // not merely create it that way.
    fs::permissions(folder, fs::perms(0755));
    // Exactly the limit is accepted and one byte more is refused. The letter needs no escaping, so
    // its count equals the size in bytes.
    std::string text(kMaxSettingsBytes, 'a');
    EXPECT_EQ(invoke_text(bridge, "save_app_settings_json", "{\"json\":\"" + text + "\"}"), "null");
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms(0700));
    text += 'a';
    EXPECT_EQ(invoke_text(bridge, "save_app_settings_json", "{\"json\":\"" + text + "\"}"),
              fmt::format("error: Ayarlar yazılamadı ({}): ayar metni {} bayt, en fazla {} bayt olabilir",
                          file.string(), text.size(), kMaxSettingsBytes));
    // The refused save left the earlier file whole.
    EXPECT_EQ(fs::file_size(file), kMaxSettingsBytes);
    // Written around the save command, which would refuse it, to show that loading checks the size
    // for itself.
    test::write_file(file, text);
    EXPECT_EQ(invoke_text(bridge, "load_app_settings_json", "{}"),
              fmt::format("error: Ayarlar okunamadı ({}): ayar metni {} bayt, en fazla {} bayt olabilir",
                          file.string(), text.size(), kMaxSettingsBytes));
}

TEST_F(ExportFiles, SettingsFileThatIsAFolderOrNotText) {
    const fs::path file = temp.root() / "config/com.tornexa.kavrellopt/app-settings.json";
    // Makes a folder at the file's own path. Loading treats it like a missing file, and being
    // empty it can then be removed with a plain remove.
    fs::create_directories(file);
    EXPECT_EQ(invoke_text(bridge, "load_app_settings_json", "{}"), "null");
    fs::remove(file);
    // The byte FF never occurs in UTF-8, so loading must report an error rather than hand on
    // altered text.
    test::write_file(file, "\xFF\xFE");
    EXPECT_EQ(invoke_text(bridge, "load_app_settings_json", "{}"),
              "error: Ayarlar okunamadı (" + file.string() + "): stream did not contain valid UTF-8");
}

}  // namespace
}  // namespace korva::commands
