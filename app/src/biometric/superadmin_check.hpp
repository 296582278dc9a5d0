#pragma once

// The check that opens the superadmin console: the person at the station proves that they
// administer it, the way Linux administrators do. A process running as root is an
// administrator already; otherwise polkit asks for an administrator's password through the
// desktop's authentication agent, or through its text agent on the terminal that started Korva;
// without polkit, the system's sudo policy asks on that terminal. The records keep the shape the
// interface reads; the provider word names the way taken, so the screen can say where to look.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "biometric/terminal_agent.hpp"
#include "json/record.hpp"
#include "platform/program_run.hpp"

namespace korva::biometric {

// The provider words: polkit through the desktop's agent, polkit through its text agent on the
// terminal, sudo on the terminal, and a process that runs as root.
inline constexpr std::string_view kPolkitProvider = "POLKIT";
inline constexpr std::string_view kPolkitTerminalProvider = "POLKIT_TERMINAL";
inline constexpr std::string_view kSudoTerminalProvider = "SUDO_TERMINAL";
inline constexpr std::string_view kRootProvider = "ROOT";
// Korva's own action (config/polkit), and the system's standard administrator action when ours
// is not installed.
inline constexpr std::string_view kKorvaAction = "org.korva.superadmin";
inline constexpr std::string_view kStandardAdminAction = "org.freedesktop.policykit.exec";
// The environment value that picks the allowing check in a test build.
inline constexpr std::string_view kCheckSelector = "KORVA_SUPERADMIN_CHECK";
inline constexpr std::string_view kAllowForTests = "allow-for-tests";

inline constexpr std::string_view kStatusTaskFailed = "Failed to query the administrator check.";
inline constexpr std::string_view kVerifyTaskFailed = "Administrator check task failed.";

struct BiometricStatus {
    bool available = false;
    std::string provider;
    std::optional<std::string> detail;

    friend bool operator==(const BiometricStatus&, const BiometricStatus&) = default;
    static constexpr std::string_view json_name = "BiometricStatus";
    static constexpr auto json_fields() {
        return std::tuple{
            json::field("available", &BiometricStatus::available),
            json::field("provider", &BiometricStatus::provider),
            json::field("detail", &BiometricStatus::detail),
        };
    }
    KORVA_JSON_RECORD(BiometricStatus)
};

struct BiometricAuthResult {
    bool authenticated = false;
    bool available = false;
    std::string provider;
    std::string code;
    std::optional<std::string> message;

    friend bool operator==(const BiometricAuthResult&, const BiometricAuthResult&) = default;
    static constexpr std::string_view json_name = "BiometricAuthResult";
    static constexpr auto json_fields() {
        return std::tuple{
            json::field("authenticated", &BiometricAuthResult::authenticated),
            json::field("available", &BiometricAuthResult::available),
            json::field("provider", &BiometricAuthResult::provider),
            json::field("code", &BiometricAuthResult::code),
            json::field("message", &BiometricAuthResult::message),
        };
    }
    KORVA_JSON_RECORD(BiometricAuthResult)
};

// One way of asking who sits at the station. Implementations keep no state between calls.
class SuperadminCheck {
public:
    virtual ~SuperadminCheck() = default;
    virtual BiometricStatus status() = 0;
    // Shows the prompt (when there is one) with the reason; blocks until it is answered.
    virtual BiometricAuthResult verify(std::string_view reason) = 0;
};

// Runs a program and waits; the polkit check takes it so that tests can play pkcheck.
using ProgramRunner = std::function<platform::ProgramRun(const std::vector<std::string>&)>;
// Runs the second program while the first (a text agent) answers polkit on the terminal.
using AgentRunner = std::function<AgentRun(const std::vector<std::string>&, const std::vector<std::string>&)>;

// What the station offers the check; tests give their own.
struct PolkitSetup {
    // pkcheck's path; none when polkit is not installed.
    std::optional<std::string> pkcheck;
    // The process polkit is asked about, as pkcheck's "pid,start-time,uid".
    std::string subject;
    ProgramRunner run;
    // This process runs as root (effective user id 0).
    bool root = false;
    // Korva was started from a terminal, which a password can be typed on.
    bool terminal = false;
    // polkit's text agent and sudo; none when not installed.
    std::optional<std::string> pkttyagent;
    std::optional<std::string> sudo;
    AgentRunner run_beside_agent;
};

// The way the check takes on this station: root, polkit (desktop or terminal agent), sudo on the
// terminal; polkit's own answer decides between polkit and sudo.
std::unique_ptr<SuperadminCheck> polkit_check(PolkitSetup setup);
// This process, the programs from the system's own folders, its terminal and the real program
// runners, which give them a cleaned environment.
PolkitSetup station_polkit_setup();

// Answers "not available" with the given reason to every question.
std::unique_ptr<SuperadminCheck> unavailable_check(std::string detail);

// Whether this build holds the check that lets everybody in (test builds only, never a
// build without the tests: see app/CMakeLists.txt).
bool allowing_check_built();

// The allowing check when this build holds it, else none.
std::unique_ptr<SuperadminCheck> allowing_check_for_tests();

// The station's check: the allowing one only in a test build whose environment asks for it by
// KORVA_SUPERADMIN_CHECK=allow-for-tests; polkit otherwise. selector is that variable's value.
std::unique_ptr<SuperadminCheck> choose_check(std::optional<std::string_view> selector, PolkitSetup setup);

// What the two commands run on the blocking-task pool.
BiometricStatus query_station_status();
BiometricAuthResult verify_station(std::string_view reason);

}  // namespace korva::biometric
