// The polkit check's answers for every pkcheck outcome, played by a fake runner; the way taken on
// stations with and without polkit, a terminal, sudo or root; and the allowing check present
// exactly in the builds that ask for it.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "biometric/superadmin_check.hpp"

namespace korva::biometric {
namespace {

// What one run of a fake program reports. started comes last and defaults to true, so the tables
// write {2, ""} for a program that ran and {-1, "", false} for one that could not be started.
struct Played {
    int exit_code;
    std::string error_output;
    bool started = true;
};

// Answers each pkcheck run in turn and keeps the argument lists it was given.
struct FakePkcheck {
    std::vector<Played> answers;
    std::vector<std::vector<std::string>> calls;
    // The text agents started, one per run beside an agent, and whether the next one fails.
    std::vector<std::vector<std::string>> agents;
    std::optional<Played> agent_fails;

    platform::ProgramRun next(const std::vector<std::string>& argv) {
        calls.push_back(argv);
        // The run was already added to calls, so run n takes answers[n - 1]. Runs past the end of
        // the list end with exit 0 and no output, which the check reads as permission, so a test
        // that forgets an answer gets a yes. That is why the tests also look at how many calls
        // were made.
        const Played played = calls.size() <= answers.size() ? answers[calls.size() - 1] : Played{0, ""};
        return platform::ProgramRun{.started = played.started, .exit_code = played.exit_code, .error_output = played.error_output};
    }

    // A station without root, terminal, text agent or sudo; tests switch on what they need. The
    // lambdas capture this, so the fake must stay in place and outlive the check built from the
    // setup.
    PolkitSetup setup(bool installed = true) {
        return {.pkcheck = installed ? std::optional<std::string>("/usr/bin/pkcheck") : std::nullopt,
                .subject = "4242,777,1000",
                .run = [this](const std::vector<std::string>& argv) { return next(argv); },
                .root = false,
                .terminal = false,
                .pkttyagent = std::nullopt,
                .sudo = std::nullopt,
                .run_beside_agent = [this](const std::vector<std::string>& agent, const std::vector<std::string>& argv) {
                    agents.push_back(agent);
                    // A failing agent returns before next() is reached, so the program beside it
                    // is not recorded in calls and uses up no answer. The field is not cleared, so
                    // later agent runs on the same fake fail too.
                    if (agent_fails) {
                        return AgentRun{.agent_failed = platform::ProgramRun{.started = true, .exit_code = agent_fails->exit_code,
                                                                             .error_output = agent_fails->error_output},
                                        .run = {}};
                    }
                    return AgentRun{.agent_failed = std::nullopt, .run = next(argv)};
                }};
    }
};

// The argument list of the quiet check. Without --allow-user-interaction pkcheck reports by exit
// status 2 that a password would be needed and does not ask for it. The last argument is the
// subject from setup(), handed on unchanged.
const std::vector<std::string> kProbe{"/usr/bin/pkcheck", "--action-id", "org.korva.superadmin", "--process", "4242,777,1000"};

// With pkcheck absent, and neither terminal nor sudo to turn to, both answers come without running
// anything. The same sentence appears as detail in the status and as message in the verification.
TEST(PolkitCheck, WithoutPolkitNothingIsAskedAndBothAnswersSaySo) {
    FakePkcheck fake;
    auto check = polkit_check(fake.setup(false));
    EXPECT_EQ(check->status().to_json(),
              R"({"available":false,"provider":"POLKIT","detail":"polkit is not installed on this station (pkcheck was not found)."})");
    EXPECT_EQ(check->verify("reason").to_json(),
              R"({"authenticated":false,"available":false,"provider":"POLKIT","code":"NOT_AVAILABLE","message":"polkit is not installed on this station (pkcheck was not found)."})");
    EXPECT_TRUE(fake.calls.empty());
}

// Exit 0 and exit 2 both mean available, because the console can be opened either at once or after
// a password. Exit 1 is a refusal by polkit. For 126 and 127 the detail quotes pkcheck's own words
// without their final newline and adds the exit status. A run that did not start and one that was
// killed both carry -1 and give the same detail.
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
        // One run, equal to the quiet argument list, shows that asking for the status brings up no
        // password prompt.
        ASSERT_EQ(fake.calls.size(), 1u) << c.name;
        EXPECT_EQ(fake.calls[0], kProbe) << c.name;
    }
}

// Verification runs the quiet check first and prompts when that ends with 2, so the answers are
// {2, ""} followed by the case's own outcome. An exit status means something else in each run: 2
// from the quiet check says that a password can be asked for, while 2 from the prompt says that no
// agent is there to ask, which makes the answer NOT_AVAILABLE. Likewise 1 from the prompt is a
// failed attempt and leaves available true.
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
        // The prompting run is the quiet one with a single flag added at the end. The reason
        // passed to verify is not among the arguments.
        auto interactive = kProbe;
        interactive.emplace_back("--allow-user-interaction");
        EXPECT_EQ(fake.calls[1], interactive) << c.name;
    }
}

// Exit 1 from the quiet check ends the verification after that one call. The code is NOT_AVAILABLE
// and not FAILED, since nobody was asked for a password.
TEST(PolkitCheck, NoPromptWhenTheUserMayNotAdminister) {
    FakePkcheck fake;
        fake.answers = {{1, "Not authorized.\n"}};
    EXPECT_EQ(polkit_check(fake.setup())->verify("r").to_json(),
              R"({"authenticated":false,"available":false,"provider":"POLKIT","code":"NOT_AVAILABLE","message":"polkit does not allow this Linux user to open the superadmin console."})");
    EXPECT_EQ(fake.calls.size(), 1u);
}

// The first answer has exit status 127, the same as the missing polkit service in the status test,
// so the words "is not registered" must tell the two apart. The standard action then goes through
// the usual pair of runs: quiet with exit 2, then the prompt with exit 0, three calls in total.
// Index 2 of an argument list is the value after --action-id.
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

const std::string kNoService =
    "Error getting authority: Error initializing authority: Could not connect: No such file or directory\n";

// The station as the check sees it: root or not, a terminal, which programs are installed, and
// what the quiet polkit check answers.
struct Station {
    const char* name;
    bool root;
    bool terminal;
    bool pkcheck;
    bool pkttyagent;
    bool sudo;
    // The outcome of the quiet check. In the row with sudo but without pkcheck there is no quiet
    // run, so this value answers sudo itself and has to be {0, ""} for the row to succeed.
    Played probe;
    // What the screen is told, and what the verification runs.
    bool available;
    std::string provider;
    std::string runs;  // "nothing", "pkcheck", "pkcheck beside pkttyagent" or "sudo"
};

// Root comes before everything else. Polkit is next, through its text agent when there is a
// terminal, the agent is installed and a password is needed. Sudo is reached when pkcheck is
// missing or its service is down, and then just with a terminal. A refusal by polkit is final:
// that row has sudo and a terminal at hand and still runs nothing more.
TEST(StationWay, TheCheckTakesTheWayTheStationOffers) {
    const std::vector<Station> stations{
        {"root, nothing installed", true, false, false, false, false, {0, ""}, true, "ROOT", "nothing"},
        {"root under a desktop with polkit", true, false, true, true, true, {2, ""}, true, "ROOT", "nothing"},
        {"desktop session, polkit asks", false, false, true, true, true, {2, ""}, true, "POLKIT", "pkcheck"},
        {"terminal, polkit asks there", false, true, true, true, true, {2, ""}, true, "POLKIT_TERMINAL", "pkcheck beside pkttyagent"},
        {"terminal without the text agent", false, true, true, false, false, {2, ""}, true, "POLKIT", "pkcheck"},
        {"polkit allows without asking", false, true, true, true, true, {0, ""}, true, "POLKIT", "nothing"},
        {"terminal, polkit service down, sudo", false, true, true, true, true, {126, kNoService}, true, "SUDO_TERMINAL", "sudo"},
        {"terminal, no polkit, sudo", false, true, false, false, true, {0, ""}, true, "SUDO_TERMINAL", "sudo"},
        {"polkit refuses: sudo is not tried", false, true, true, true, true, {1, "Not authorized.\n"}, false, "POLKIT", "nothing"},
        {"no terminal, polkit service down", false, false, true, true, true, {126, kNoService}, false, "POLKIT", "nothing"},
        {"terminal, nothing that can ask", false, true, false, false, false, {0, ""}, false, "POLKIT", "nothing"},
    };
    for (const auto& station : stations) {
        FakePkcheck fake;
        // The quiet check, then the verification's own quiet check and the asking run.
        fake.answers = {station.probe, station.probe, {0, ""}};
        PolkitSetup setup = fake.setup(station.pkcheck);
        setup.root = station.root;
        setup.terminal = station.terminal;
        if (station.pkttyagent) setup.pkttyagent = "/usr/bin/pkttyagent";
        if (station.sudo) setup.sudo = "/usr/bin/sudo";
        auto check = polkit_check(std::move(setup));
        const BiometricStatus status = check->status();
        EXPECT_EQ(status.available, station.available) << station.name;
        EXPECT_EQ(status.provider, station.provider) << station.name;
        // A detail is there exactly when the check is unavailable, so the screen has a reason to
        // show in those rows and none in the others.
        EXPECT_EQ(status.detail.has_value(), !station.available) << station.name;
        const std::size_t quiet = fake.calls.size();
        const BiometricAuthResult answer = check->verify("r");
        // Being available is enough to be authenticated in this table, because whatever run does
        // the asking is answered with exit 0.
        EXPECT_EQ(answer.authenticated, station.available) << station.name;
        EXPECT_EQ(answer.provider, station.provider) << station.name;
        // verify() repeats the quiet runs that status() made, so the asking run starts after twice
        // that number. With pkcheck installed and a password needed, quiet is 1 and calls holds
        // three entries, of which the third is kept. Without pkcheck quiet is 0, and a sudo run is
        // the first entry.
        std::vector<std::vector<std::string>> asked(fake.calls.begin() + static_cast<std::ptrdiff_t>(2 * quiet), fake.calls.end());
        std::string runs = "nothing";
        if (!asked.empty()) {
            ASSERT_EQ(asked.size(), 1u) << station.name;
            // The fake stores an agent's arguments in agents and not in calls, so pkcheck looks
            // the same in calls with or without a text agent. Whether agents is empty is what
            // tells the two apart.
            runs = asked[0][0] == "/usr/bin/sudo" ? "sudo" : fake.agents.empty() ? "pkcheck" : "pkcheck beside pkttyagent";
            if (runs != "sudo") {
                EXPECT_EQ(asked[0].back(), "--allow-user-interaction") << station.name;
            }
        }
        EXPECT_EQ(runs, station.runs) << station.name;
    }
}

// The refusal reads as one sentence with sudo's reason and what the person can do next.
TEST(StationWay, SudoAsksAfreshForRootAndItsRefusalIsShown) {
    struct Case {
        std::string_view name;
        int exit_code;
        std::string_view said;
        std::string_view message;
    };
    // Starts with a semicolon, so the reason placed before it must have lost the full stop that
    // sudo ends some of its lines with.
    constexpr std::string_view kNext = "; start Korva as root or with sudo, or ask an administrator.";
    // From several lines the last one gives the reason, without its "sudo: " prefix. The remark
    // that the incident will be reported is dropped, so both sudoers cases read the same. When
    // sudo says nothing, the exit status takes the place of its words.
    const Case cases[] = {
        {"wrong_password", 1, "Sorry, try again.\nSorry, try again.\nsudo: 3 incorrect password attempts\n", "3 incorrect password attempts"},
        {"not_a_sudoer", 1, "korvaplain is not in the sudoers file.\n", "korvaplain is not in the sudoers file"},
        {"not_a_sudoer_reported", 1, "korvaplain is not in the sudoers file.  This incident will be reported.\n", "korvaplain is not in the sudoers file"},
        {"silent", 1, "", "it ended with exit status 1"},
    };
    for (const Case& c : cases) {
        FakePkcheck fake;
        fake.answers = {{c.exit_code, std::string(c.said)}};
        // Without pkcheck, and with a terminal and sudo, no quiet run comes first, so the case's
        // answer goes straight to sudo.
        PolkitSetup setup = fake.setup(false);
        setup.terminal = true;
        setup.sudo = "/usr/bin/sudo";
        // The command given to sudo is "true", which does nothing, so its exit status shows just
        // whether sudo let the user act as root. sudo itself fills in %p in the prompt with the
        // name of the user whose password it wants.
        const auto answer = polkit_check(std::move(setup))->verify("r");
        ASSERT_EQ(fake.calls.size(), 1u) << c.name;
        // -k: a password typed minutes ago for something else does not open the console.
        EXPECT_EQ(fake.calls[0], (std::vector<std::string>{"/usr/bin/sudo", "-k", "-p", "Korva superadmin console: password of %p: ", "--", "true"})) << c.name;
        EXPECT_EQ(answer.code, "FAILED") << c.name;
        EXPECT_EQ(answer.message.value_or(""), "sudo did not let this Linux user act as root: " + std::string(c.message) + std::string(kNext)) << c.name;
    }
}

// The quiet check ends with 2 and both a terminal and the agent are present, so the prompt is to
// run beside the agent. The agent gets the same subject as pkcheck, which ties it to the process
// being checked. Its failure is an ERROR with available still true, as nobody has refused
// anything; the message joins the agent's words and its exit status.
TEST(StationWay, TheTextAgentIsRegisteredForThisProcessAndItsFailureIsShown) {
    FakePkcheck fake;
    fake.answers = {{2, ""}, {2, ""}};
    fake.agent_fails = Played{1, "Error registering authentication agent: GDBus.Error: boom\n"};
    PolkitSetup setup = fake.setup();
    setup.terminal = true;
    setup.pkttyagent = "/usr/bin/pkttyagent";
    const auto answer = polkit_check(std::move(setup))->verify("r");
    ASSERT_EQ(fake.agents.size(), 1u);
    EXPECT_EQ(fake.agents[0], (std::vector<std::string>{"/usr/bin/pkttyagent", "--fallback", "--process", "4242,777,1000"}));
    EXPECT_EQ(answer.to_json(),
              R"({"authenticated":false,"available":true,"provider":"POLKIT_TERMINAL","code":"ERROR","message":"polkit's text agent could not ask on the terminal that started Korva: Error registering authentication agent: GDBus.Error: boom; exit status 1"})");
}

// Agents played by small shell scripts: one that registers (closes the notify descriptor) and
// stays, one that fails to register.
class TextAgentRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's folder.
        // Tests within one process reuse the name, so TearDown must remove the folder before the
        // next one starts.
        folder_ = std::filesystem::temp_directory_path() / ("korva-agent-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string script(const std::string& name, const std::string& body) {
        const auto path = folder_ / name;
        // The stream is a temporary, closed at the end of this statement. Linux refuses to execute
        // a file that is still open for writing, so a named stream living on to the end of the
        // method would also have to be closed before the script is run.
        std::ofstream(path) << "#!/bin/sh\n" << body;
        std::filesystem::permissions(path, std::filesystem::perms(0700));
        return path.string();
    }

    std::filesystem::path folder_;
};

TEST_F(TextAgentRun, TheProgramRunsOnlyOnceTheAgentHasRegisteredAndTheAgentEndsAfterIt) {
    // Both scripts append to this one file, so the order of its lines is the order of events
    // across the two processes.
    const std::string marks = (folder_ / "marks").string();
    // "--notify-fd 3" comes first: the agent closes it once registered, then waits to be ended.
    const std::string agent = script("agent", "[ \"$1 $2\" = \"--notify-fd 3\" ] || exit 9\necho registered >> " + marks +
                                                  "\nexec 3>&-\ntrap 'echo ended >> " + marks + "; exit 0' TERM\nwhile :; do sleep 0.05; done\n");
    const std::string program = script("program", "echo program >> " + marks + "\necho asked >&2\nexit 3\n");
    // Only --fallback is passed here. run_beside_text_agent has to put "--notify-fd 3" in front of
    // it, or the agent script exits with 9 and no mark is written.
    const AgentRun run = run_beside_text_agent({agent, "--fallback"}, {program});
    ASSERT_FALSE(run.agent_failed.has_value());
    EXPECT_TRUE(run.run.started);
    EXPECT_EQ(run.run.exit_code, 3);
    EXPECT_EQ(run.run.error_output, "asked\n");
    // The agent is ended and reaped before the answer comes back.
    std::ifstream in(marks);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "program" after "registered" shows that the program waited for the descriptor to close.
    // "ended" is written by the agent's TERM trap, so it is there only if the agent was asked to
    // stop and had time to finish before the call returned; killing it outright would lose that
    // line.
    EXPECT_EQ(text, "registered\nprogram\nended\n");
}

TEST_F(TextAgentRun, AnAgentThatCannotRegisterStopsTheCheckWithItsWords) {
    const std::string marks = (folder_ / "marks").string();
    // This agent exits without reporting that it registered. Its descriptors are closed by the
    // exit all the same, so a closed notify descriptor is not enough to go on: the caller must
    // also see whether the agent has ended.
    const std::string agent = script("agent", "echo 'Error registering authentication agent: no bus' >&2\nexit 1\n");
    const std::string program = script("program", "echo program >> " + marks + "\n");
    const AgentRun run = run_beside_text_agent({agent}, {program});
    ASSERT_TRUE(run.agent_failed.has_value());
    EXPECT_EQ(run.agent_failed->exit_code, 1);
    EXPECT_EQ(run.agent_failed->error_output, "Error registering authentication agent: no bus\n");
    // The program's first write would create the file, so its absence shows that the program did
    // not run.
    EXPECT_FALSE(std::filesystem::exists(marks));
}

// Programs that say yes to everything, planted where a user can put them.
class PlantedPrograms : public TextAgentRun {
protected:
    // Giving files to root or to another user takes root's rights, so the tests of this fixture
    // that call it fail when run as an ordinary user. The group is set to 0, which the
    // group-writable case relies on. chmod sets the exact mode, whatever the umask left at
    // creation.
    std::filesystem::path planted(const std::string& name, uid_t owner, mode_t mode) {
        const auto path = folder_ / name;
        std::ofstream(path) << "#!/bin/sh\nexit 0\n";
        EXPECT_EQ(::chown(path.c_str(), owner, 0), 0);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    }
};

TEST_F(PlantedPrograms, TheStationTakesPolkitAndSudoFromTheSystemsFoldersNeverFromPath) {
    // Owned by root with mode 0755, these files give no ground for refusal by owner or mode, so
    // what is tested is the folder they lie in.
    for (const char* name : {"pkcheck", "pkttyagent", "sudo"}) planted(name, 0, 0755);
    const char* old_path = std::getenv("PATH");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    const std::string kept = old_path != nullptr ? old_path : "";
    ::setenv("PATH", (folder_.string() + ":" + kept).c_str(), 1);
    const PolkitSetup setup = station_polkit_setup();
    ::setenv("PATH", kept.c_str(), 1);
    // What an honest station has installed is still found.
    EXPECT_EQ(setup.pkcheck, platform::find_system_program("pkcheck").transform([](const auto& p) { return p.string(); }));
    EXPECT_EQ(setup.pkttyagent, platform::find_system_program("pkttyagent").transform([](const auto& p) { return p.string(); }));
    EXPECT_EQ(setup.sudo, platform::find_system_program("sudo").transform([](const auto& p) { return p.string(); }));
    // A machine running the tests may lack any of the three programs. The comparisons above then
    // match two empty optionals, and the empty ones are skipped here.
    for (const auto& found : {setup.pkcheck, setup.pkttyagent, setup.sudo}) {
        if (found) {
            EXPECT_FALSE(found->starts_with(folder_.string())) << *found;
        }
    }
}

TEST_F(PlantedPrograms, OnlyARootOwnedProgramThatNobodyElseMayChangeIsTaken) {
    struct Case {
        const char* name;
        uid_t owner;
        mode_t mode;
        bool taken;
    };
    const Case cases[] = {
        {"root_owned", 0, 0755, true},
        {"owned_by_a_user", 65534, 0755, false},
        {"writable_by_others", 0, 0757, false},
        {"writable_by_its_group", 0, 0775, true},  // the group is root's
        {"not_executable", 0, 0644, false},
    };
    const std::string folder = folder_.string();
    // The array holds a view into folder, so that string must stay alive and unchanged while
    // folders is used.
    const std::array<std::string_view, 1> folders{folder};
    // The folder's own mode counts as well, as the 0777 step further down shows. Setting it here
    // keeps the umask from deciding whether the accepted cases pass.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    for (const Case& c : cases) {
        planted(c.name, c.owner, c.mode);
        EXPECT_EQ(platform::find_system_program(c.name, folders).has_value(), c.taken) << c.name;
    }
    // The file keeps mode 0775 and changes only its group, and is now refused. Write permission
    // for the group is accepted just when that group is root's.
    ASSERT_EQ(::chown((folder_ / "writable_by_its_group").c_str(), 0, 65534), 0);
    EXPECT_FALSE(platform::find_system_program("writable_by_its_group", folders).has_value());
    // A directory by that name, and a link to a user's program, are not programs of the system.
    std::filesystem::create_directory(folder_ / "a_folder");
    // The link is created by the test and so belongs to root; its own owner gives no reason to
    // refuse it.
    std::filesystem::create_symlink(folder_ / "owned_by_a_user", folder_ / "link_to_a_user_program");
    EXPECT_FALSE(platform::find_system_program("a_folder", folders).has_value());
    EXPECT_FALSE(platform::find_system_program("link_to_a_user_program", folders).has_value());
    // A folder that anybody may write into holds nothing the check may run.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    // The file is the one accepted in the loop, with owner and mode untouched, so the folder's
    // mode alone turns it down.
    EXPECT_FALSE(platform::find_system_program("root_owned", folders).has_value());
    // The next folder is looked at when the first has nothing fit to run.
    const std::string safe = (folder_ / "safe").string();
    std::filesystem::create_directory(safe);
    ASSERT_EQ(::chmod(safe.c_str(), 0755), 0);
    std::filesystem::copy_file(folder_ / "root_owned", folder_ / "safe" / "root_owned");
    ASSERT_EQ(::chmod((folder_ / "safe" / "root_owned").c_str(), 0755), 0);
    // The first folder is still writable by everybody from the step above, so its root_owned is
    // passed over and the copy in the second folder is returned.
    const std::array<std::string_view, 2> two{folder, safe};
    EXPECT_EQ(platform::find_system_program("root_owned", two), std::filesystem::path(safe) / "root_owned");
}

TEST_F(PlantedPrograms, TheCheckAndItsTextAgentRunWithACleanedEnvironment) {
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/tmp/planted-bus", 1);
    ::setenv("LD_LIBRARY_PATH", "/tmp/planted-libraries", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    // The environment is printed to standard error because error_output is where a ProgramRun
    // carries a program's text.
    const std::string program = script("program", "env >&2\n");
    const std::string agent = script("agent", "exec 3>&-\nwhile :; do sleep 0.05; done\n");
    // The program is run once directly and once beside an agent, and both outputs go through the
    // same checks, so neither way of starting it can pass on more than the other.
    const platform::ProgramRun direct = station_polkit_setup().run({program});
    const AgentRun beside = run_beside_text_agent({agent}, {program});
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    ::unsetenv("LD_LIBRARY_PATH");
    ASSERT_FALSE(beside.agent_failed.has_value());
    for (const std::string& seen : {direct.error_output, beside.run.error_output}) {
        // The newline in the pattern fixes the end of the value: a PATH with further folders after
        // /sbin would not match. LANG must come through from the caller, while the bus address and
        // the library path set above must be gone.
        EXPECT_NE(seen.find("PATH=/usr/bin:/bin:/usr/sbin:/sbin\n"), std::string::npos) << seen;
        EXPECT_NE(seen.find("LANG=C.UTF-8\n"), std::string::npos) << seen;
        EXPECT_EQ(seen.find("DBUS_SYSTEM_BUS_ADDRESS"), std::string::npos) << seen;
        EXPECT_EQ(seen.find("LD_LIBRARY_PATH"), std::string::npos) << seen;
    }
}

// The reason given at construction comes back unchanged in both answers, and the provider still
// reads POLKIT.
TEST(UnavailableCheck, AnswersNotAvailableWithItsReason) {
    auto check = unavailable_check("No check on this station.");
    EXPECT_EQ(check->status().to_json(), R"({"available":false,"provider":"POLKIT","detail":"No check on this station."})");
    EXPECT_EQ(check->verify("").to_json(),
              R"({"authenticated":false,"available":false,"provider":"POLKIT","code":"NOT_AVAILABLE","message":"No check on this station."})");
}

TEST(StationCheck, TheAllowingCheckExistsOnlyWhereTheBuildAsksForIt) {
    // The macro states what this build is expected to contain, apart from what
    // allowing_check_built() reports, so a build set up wrongly shows as a mismatch.
    EXPECT_EQ(allowing_check_built(), KORVA_EXPECT_ALLOWING_CHECK != 0);
    FakePkcheck fake;
    // This setup has no pkcheck, terminal or sudo, so the real check cannot authenticate anybody.
    // A true result can therefore come only from the allowing check.
    const bool allowed = choose_check(kAllowForTests, fake.setup(false))->verify("r").authenticated;
    EXPECT_EQ(allowed, KORVA_EXPECT_ALLOWING_CHECK != 0);
    // Any other value, or none, is the real check.
    EXPECT_FALSE(choose_check("allow", fake.setup(false))->status().available);
    EXPECT_FALSE(choose_check(std::nullopt, fake.setup(false))->status().available);
}

}  // namespace
}  // namespace korva::biometric
