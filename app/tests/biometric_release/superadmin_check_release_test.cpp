// The superadmin check compiled as a release build compiles it: no allowing check, whatever the
// environment asks for.

#include <gtest/gtest.h>

#include "biometric/superadmin_check.hpp"

namespace korva::biometric {
namespace {

TEST(ReleaseBuild, HasNoAllowingCheck) {
    EXPECT_FALSE(allowing_check_built());
    EXPECT_EQ(allowing_check_for_tests(), nullptr);
    PolkitSetup no_polkit{.pkcheck = std::nullopt, .subject = "1,1,1", .run = nullptr, .root = false, .terminal = false,
                          .pkttyagent = std::nullopt, .sudo = std::nullopt, .run_beside_agent = nullptr};
    const auto answer = choose_check(kAllowForTests, std::move(no_polkit))->verify("r");
    EXPECT_FALSE(answer.authenticated);
    EXPECT_EQ(answer.code, "NOT_AVAILABLE");
}

}  // namespace
}  // namespace korva::biometric
