/*
 * Checks printing a PDF through the `lp` program by running a small shell script in its place. The
 * script saves its arguments and a copy of the document, because the file handed to it is gone
 * once the call returns. The last test checks how the program is found through `PATH`.
 */
#include "platform/print_spool.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace korva::platform {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so a script that never ran shows up as a
// failed comparison.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A stand-in for lp that records its arguments one per line and a copy of the document.
struct FakeLp {
    fs::path folder = fs::path(testing::TempDir()) / ("korva-fake-lp-" + std::to_string(::getpid()));
    // Built from `folder`, so it must be declared after it: members are initialized in the order
    // of declaration.
    fs::path program = folder / "lp";

    explicit FakeLp(int exit_code) {
        fs::create_directories(folder);
        // The unnamed stream closes at the end of this statement, so the script is completely
        // written before it is made executable and run.
        std::ofstream(program) << "#!/bin/sh\n"
                               << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (folder / "args").string()
                               << "'\n"
                               << "eval last=\\${$#}\ncp \"$last\" '" << (folder / "copy").string() << "'\n"
                               << "exit " << exit_code << "\n";
        fs::permissions(program, fs::perms::owner_all);
    }
    ~FakeLp() { fs::remove_all(folder); }
    std::string args() const { return read_file(folder / "args"); }
};

const std::vector<std::uint8_t> kPdf{'%', 'P', 'D', 'F', '-', '1', '.', '7', '\n'};

TEST(PrintPdfWithLp, HandsTheDocumentToLpAsArguments) {
    FakeLp lp(0);
    EXPECT_TRUE(print_pdf_with_lp(kPdf, false, lp.program));
    const std::string args = lp.args();
    EXPECT_TRUE(args.starts_with("-s\n-o\nfit-to-page\n--\n")) << args;
    EXPECT_EQ(read_file(lp.folder / "copy"), std::string(kPdf.begin(), kPdf.end()));
    // The document's path is the last argument, after the line `--`. Three characters are skipped
    // for `--\n`, and the fourth one taken off the length is the final line break.
    const fs::path printed = args.substr(args.rfind("--\n") + 3, args.size() - args.rfind("--\n") - 4);
    EXPECT_FALSE(fs::exists(printed)) << "the temporary copy is removed";

    EXPECT_TRUE(print_pdf_with_lp(kPdf, true, lp.program));
    EXPECT_TRUE(lp.args().starts_with("-s\n-o\nprint-scaling=none\n--\n"));
}

TEST(PrintPdfWithLp, FalseWithoutLpPrinterOrDocument) {
    FakeLp failing(1);  // lp's answer when there is no default printer
    EXPECT_FALSE(print_pdf_with_lp(kPdf, false, failing.program));
    EXPECT_FALSE(print_pdf_with_lp(kPdf, false, std::nullopt));
    EXPECT_FALSE(print_pdf_with_lp(kPdf, false, fs::path("/nonexistent/lp")));
    // Shares its folder with `failing`, as both names use the same process id, and overwrites the
    // script with one that exits with 0. The cases that need the failing script must therefore run
    // before this line.
    FakeLp lp(0);
    EXPECT_FALSE(print_pdf_with_lp({}, false, lp.program));
}

TEST(FindLpProgram, SearchesOnlyAbsolutePathEntries) {
    FakeLp lp(0);
    const char* saved = std::getenv("PATH");
    // Copied into a string because the pointer from `getenv` may no longer be valid after
    // `setenv`.
    const std::string original = saved ? saved : "";
    ::setenv("PATH", ("relative/bin:" + lp.folder.string()).c_str(), 1);
    EXPECT_EQ(find_lp_program(), lp.program);
    ::setenv("PATH", "relative/bin", 1);
    EXPECT_EQ(find_lp_program(), std::nullopt);
    ::setenv("PATH", original.c_str(), 1);
}

}  // namespace
}  // namespace korva::platform
