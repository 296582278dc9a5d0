// The polkit check's answers for every pkcheck outcome, played by a fake runner, and the
// allowing check present exactly in the builds that ask for it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "biometric/superadmin_check.hpp"

namespace korva::biometric {
namespace {

struct Played {
    int exit_code;
    std::string error_output;
    bool started = true;
};

// Answers each pkcheck run in turn and keeps the argument lists it was given.
struct FakePkcheck {
    std::vector<Played> answers;
    std::vector<std::vector<std::string>> calls;

    PolkitSetup setup(bool installed = true) {
        return {.pkcheck = installed ? std::optional<std::string>("/usr/bin/pkcheck") : std::nullopt,
                .subject = "4242,777,1000",
                .run = [this](const std::vector<std::string>& argv) {
                    calls.push_back(argv);
                    const Played played = calls.size() <= answers.size() ? answers[calls.size() - 1] : Played{0, ""};
                    return platform::ProgramRun{.started = played.started, .exit_code = played.exit_code,
                                                .error_output = played.error_output};
                }};
    }
};

const std::vector<std::string> kProbe{"/usr/bin/pkcheck", "--action-id", "org.korva.superadmin", "--process", "4242,777,1000"};

TEST(PolkitCheck, WithoutPolkitNothingIsAskedAndBothAnswersSaySo) {
    FakePkcheck fake;
    auto check = polkit_check(fake.setup(false));
    EXPECT_EQ(check->status().to_json(),
              R"({"available":false,"provider":"POLKIT","detail":"polkit is not installed on this station (pkcheck was not found)."})");
    EXPECT_EQ(check->verify("reason").to_json(),
              R"({"authenticated":false,"available":false,"provider":"POLKIT","code":"NOT_AVAILABLE","message":"polkit is not installed on this station (pkcheck was not found)."})");
    EXPECT_TRUE(fake.calls.empty());
}

TEST(PolkitCheck, StatusByTheQuietCheck) {
    struct Case {
        const char* name;
        Played played;
        bool available;
        std::optional<std::string> detail;
    };
    const std::vector<Case> cases{
        {"authorized already", {0, ""}, true, std::nullopt},
        {"a password is needed", {2, "Authorization requires authentication and -u wasn't passed.\n"}, true, std::nullopt},
        {"not allowed", {1, "Not authorized.\n"}, false, "polkit does not allow this Linux user to open the superadmin console."},
        {"no polkit service",
         {127, "Error checking for authorization org.korva.superadmin: GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: "
               "The name org.freedesktop.PolicyKit1 was not provided by any .service files\n"},
         false,
         "The polkit service is not running or cannot be reached on this station (Error checking for authorization "
         "org.korva.superadmin: GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: The name org.freedesktop.PolicyKit1 "
         "was not provided by any .service files; exit status 127)."},
        {"no system bus",
         {126, "Error getting authority: Error initializing authority: Could not connect: No such file or directory\n"},
         false,
         "The polkit service is not running or cannot be reached on this station (Error getting authority: Error "
         "initializing authority: Could not connect: No such file or directory; exit status 126)."},
        {"pkcheck could not start", {-1, "", false}, false, "polkit could not be asked (ended on a signal)."},
        {"killed", {-1, ""}, false, "polkit could not be asked (ended on a signal)."},
    };
    for (const auto& c : cases) {
        FakePkcheck fake;
        fake.answers = {c.played};
        const BiometricStatus status = polkit_check(fake.setup())->status();
        EXPECT_EQ(status.available, c.available) << c.name;
        EXPECT_EQ(status.detail, c.detail) << c.name;
        EXPECT_EQ(status.provider, "POLKIT") << c.name;
        ASSERT_EQ(fake.calls.size(), 1u) << c.name;
        EXPECT_EQ(fake.calls[0], kProbe) << c.name;
    }
}

TEST(PolkitCheck, VerificationAsksTheAgentAndMapsItsAnswer) {
    struct Case {
        const char* name;
        Played prompt;
        std::string json;
    };
    const std::vector<Case> cases{
        {"verified", {0, ""}, R"({"authenticated":true,"available":true,"provider":"POLKIT","code":"VERIFIED","message":null})"},
        {"dismissed", {3, "Authentication request was dismissed.\n"},
         R"({"authenticated":false,"available":true,"provider":"POLKIT","code":"CANCELED","message":"The administrator authentication was dismissed."})"},
        {"wrong password", {1, "Not authorized.\n"},
         R"({"authenticated":false,"available":true,"provider":"POLKIT","code":"FAILED","message":"Administrator authentication failed (1)."})"},
        {"no agent", {2, "Authorization requires authentication but no agent is available.\n"},
         R"({"authenticated":false,"available":false,"provider":"POLKIT","code":"NOT_AVAILABLE","message":"No polkit authentication agent is running in this desktop session, so nobody can be asked for an administrator password."})"},
        {"pkcheck broke", {127, "Error: boom\n"},
         R"({"authenticated":false,"available":true,"provider":"POLKIT","code":"ERROR","message":"polkit could not be asked: Error: boom (exit status 127)."})"},
    };
    for (const auto& c : cases) {
        FakePkcheck fake;
        fake.answers = {{2, ""}, c.prompt};
        EXPECT_EQ(polkit_check(fake.setup())->verify("Open the console").to_json(), c.json) << c.name;
        ASSERT_EQ(fake.calls.size(), 2u) << c.name;
        auto interactive = kProbe;
        interactive.emplace_back("--allow-user-interaction");
        EXPECT_EQ(fake.calls[1], interactive) << c.name;
    }
}

TEST(PolkitCheck, NoPromptWhenTheUserMayNotAdminister) {
    FakePkcheck fake;
        fake.answers = {{1, "Not authorized.\n"}};
    EXPECT_EQ(polkit_check(fake.setup())->verify("r").to_json(),
              R"({"authenticated":false,"available":false,"provider":"POLKIT","code":"NOT_AVAILABLE","message":"polkit does not allow this Linux user to open the superadmin console."})");
    EXPECT_EQ(fake.calls.size(), 1u);
}

TEST(PolkitCheck, FallsBackToTheStandardAdministratorActionWhenKorvasIsNotInstalled) {
    FakePkcheck fake;
        fake.answers = {{127, "Error checking for authorization org.korva.superadmin: Action org.korva.superadmin is not registered\n"},
                                 {2, ""},
                                 {0, ""}};
    EXPECT_TRUE(polkit_check(fake.setup())->verify("r").authenticated);
    ASSERT_EQ(fake.calls.size(), 3u);
    EXPECT_EQ(fake.calls[1][2], "org.freedesktop.policykit.exec");
    EXPECT_EQ(fake.calls[2][2], "org.freedesktop.policykit.exec");
    EXPECT_EQ(fake.calls[2].back(), "--allow-user-interaction");
}

TEST(UnavailableCheck, AnswersNotAvailableWithItsReason) {
    auto check = unavailable_check("No check on this station.");
    EXPECT_EQ(check->status().to_json(), R"({"available":false,"provider":"POLKIT","detail":"No check on this station."})");
    EXPECT_EQ(check->verify("").to_json(),
              R"({"authenticated":false,"available":false,"provider":"POLKIT","code":"NOT_AVAILABLE","message":"No check on this station."})");
}

TEST(StationCheck, TheAllowingCheckExistsOnlyWhereTheBuildAsksForIt) {
    EXPECT_EQ(allowing_check_built(), KORVA_EXPECT_ALLOWING_CHECK != 0);
    FakePkcheck fake;
    const bool allowed = choose_check(kAllowForTests, fake.setup(false))->verify("r").authenticated;
    EXPECT_EQ(allowed, KORVA_EXPECT_ALLOWING_CHECK != 0);
    // Any other value, or none, is the real check.
    EXPECT_FALSE(choose_check("allow", fake.setup(false))->status().available);
    EXPECT_FALSE(choose_check(std::nullopt, fake.setup(false))->status().available);
}

}  // namespace
}  // namespace korva::biometric
