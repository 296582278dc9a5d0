#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "json/text_reader.hpp"
#include "main/command_bridge.hpp"

namespace korva::main {
namespace {

json::Value args_of(std::string_view text) { return *json::parse_text(text, json::kStoredTextNesting); }

// No `lp` on the path: whatever the machine has, nothing reaches a printer.
class PrintingCommands : public testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        saved_path_ = path ? path : "";
        ::setenv("PATH", "/nonexistent", 1);
    }
    void TearDown() override { ::setenv("PATH", saved_path_.c_str(), 1); }

    CommandBridge bridge_;
    std::string saved_path_;
};

TEST_F(PrintingCommands, PdfDocumentAnswersFalseWithoutAPrinter) {
    for (std::string_view args : {R"({"pdfBase64":"JVBERi0xLjcK","exactScale":true})",
                                  R"({"pdfBase64":"","exactScale":false})",
                                  R"({"pdfBase64":"not base64!","exactScale":false})"}) {
        EXPECT_EQ(bridge_.invoke("print_pdf_document", args_of(args)), "false") << args;
    }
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
