#include <fstream>
#include <iterator>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/log.hpp"

namespace korva::diagnostics {
namespace {

// The interface keeps the back end's two labels as its own constants; a difference would make
// every back-end entry look like one of another build.
TEST(InterfaceLabels, EqualTheBackEndsLabels) {
    std::ifstream in(KORVA_SOURCE_DIR "/ui/src/ipc/backendLabels.ts");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(text.find(fmt::format("BACKEND_SOURCE_TAG = '{}';", BACKEND_SOURCE_TAG)), std::string::npos) << text;
    EXPECT_NE(text.find(fmt::format("ENGINE_VERSION_LABEL = '{}';", ENGINE_VERSION_LABEL)), std::string::npos) << text;
}

}  // namespace
}  // namespace korva::diagnostics
