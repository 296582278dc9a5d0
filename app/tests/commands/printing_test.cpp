#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "json/text_reader.hpp"
#include "main/command_bridge.hpp"

namespace korva::main {
namespace {

namespace fs = std::filesystem;

json::Value args_of(std::string_view text) { return *json::parse_text(text, json::kStoredTextNesting); }

// A spooler on the path that takes every document and notes that it was asked: the back end
// prints no PDF document of its own, so it must never be asked.
class PrintingCommands : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder_);
        std::ofstream(folder_ / "lp") << "#!/bin/sh\ntouch '" << asked_.string() << "'\nexit 0\n";
        fs::permissions(folder_ / "lp", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        saved_path_ = path ? path : "";
        ::setenv("PATH", (folder_.string() + ":" + saved_path_).c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", saved_path_.c_str(), 1);
        fs::remove_all(folder_);
    }

    fs::path folder_ = fs::path(testing::TempDir()) / ("korva-print-" + std::to_string(::getpid()));
    fs::path asked_ = folder_ / "asked";
    CommandBridge bridge_;
    std::string saved_path_;
};

TEST_F(PrintingCommands, PdfDocumentIsTakenAndAnsweredFalse) {
    for (std::string_view args : {R"({"pdfBase64":"JVBERi0xLjcK","exactScale":true})",
                                  R"({"pdfBase64":"JVBERi0xLjcK","exactScale":false})",
                                  R"({"pdfBase64":"","exactScale":true})",
                                  R"({"pdfBase64":"not base64!","exactScale":false})"}) {
        EXPECT_EQ(bridge_.invoke("print_pdf_document", args_of(args)), "false") << args;
    }
    EXPECT_FALSE(fs::exists(asked_));
}

TEST_F(PrintingCommands, PdfDocumentNeedsBothArguments) {
    EXPECT_EQ(bridge_.invoke("print_pdf_document", args_of(R"({"pdfBase64":"JVBERg=="})")).error(),
              "invalid args `exactScale` for command `print_pdf_document`: command print_pdf_document missing "
              "required key exactScale");
}

TEST_F(PrintingCommands, CurrentWindowFailsWithoutAWindow) {
    EXPECT_EQ(bridge_.invoke("print_current_window", args_of("{}")).error(), "Yazdırma başlatılamadı: no window is open");
}

}  // namespace
}  // namespace korva::main
