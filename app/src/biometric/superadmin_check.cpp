/*
 * Decides how the person at this station can prove to be an administrator, and carries that proof
 * out. station_polkit_setup collects the facts: the programs found, root or not, a terminal or
 * not. AdministratorCheck::plan turns them into one way, asking polkit without a prompt first;
 * status reports that plan, and verify plans again and then runs it. A refusal by polkit is final,
 * and sudo is considered only when polkit is absent or gave no usable answer. The two station
 * functions at the end build a new check per call and turn exceptions into negative results.
 */
#include "biometric/superadmin_check.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

namespace korva::biometric {

KORVA_JSON_RECORD_DEFINE(BiometricStatus)
KORVA_JSON_RECORD_DEFINE(BiometricAuthResult)

namespace {

// pkcheck's exit statuses (pkcheck(1)).
constexpr int kAuthorized = 0;
// Ends the plan when the silent probe returns it, and means a failed authentication after a
// prompt.
constexpr int kNotAuthorized = 1;
constexpr int kNeedsAgent = 2;  // authentication needed, and no agent could ask for it
constexpr int kDismissed = 3;

constexpr std::string_view kNoPolkit = "polkit is not installed on this station (pkcheck was not found).";
constexpr std::string_view kNotAllowed = "polkit does not allow this Linux user to open the superadmin console.";
constexpr std::string_view kNoAgent =
    "No polkit authentication agent is running in this desktop session, so nobody can be asked for an "
    "administrator password.";
constexpr std::string_view kDismissedText = "The administrator authentication was dismissed.";
// The braces take pkcheck's exit status, as in "Administrator authentication failed (1)."
constexpr std::string_view kFailedText = "Administrator authentication failed ({}).";

std::string first_line(std::string_view text) {
    // Without a newline, end is npos and substr takes the whole text.
    const std::size_t end = text.find('\n');
    std::string line(text.substr(0, end));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

constexpr std::string_view kNoService = "The polkit service is not running or cannot be reached on this station";

bool service_missing(const platform::ProgramRun& run) {
    // Recognised by the wording on the error output. Another wording would change only the message
    // shown, not the way chosen.
    return run.error_output.find("Error getting authority") != std::string::npos ||
           run.error_output.find("org.freedesktop.PolicyKit1 was not provided") != std::string::npos;
}

// pkcheck's own words for a failure it could not classify, with its exit status.
std::string polkit_error_text(const platform::ProgramRun& run) {
    const std::string said = first_line(run.error_output);
    // A negative exit code stands for a run that a signal ended.
    const std::string status = run.exit_code < 0 ? std::string("ended on a signal") : fmt::format("exit status {}", run.exit_code);
    if (service_missing(run)) return fmt::format("{} ({}; {}).", kNoService, said, status);
    if (said.empty()) return fmt::format("polkit could not be asked ({}).", status);
    return fmt::format("polkit could not be asked: {} ({}).", said, status);
}

bool action_unknown(const platform::ProgramRun& run) {
    // This match decides whether ask tries the standard action, so a changed wording in pkcheck
    // would switch that fallback off.
    return run.error_output.find("is not registered") != std::string::npos;
}

constexpr std::string_view kAgentFailedText = "polkit's text agent could not ask on the terminal that started Korva: {}";
constexpr std::string_view kSudoFailedText =
    "sudo did not let this Linux user act as root: {}; start Korva as root or with sudo, or ask an administrator.";
// What sudo shows on the terminal; %p is the user whose password it asks for.
constexpr std::string_view kSudoPrompt = "Korva superadmin console: password of %p: ";

BiometricStatus status_of(std::string_view provider, bool available, std::optional<std::string> detail) {
    return {.available = available, .provider = std::string(provider), .detail = std::move(detail)};
}

BiometricStatus status_of(bool available, std::optional<std::string> detail) {
    // Shorthand for results that belong to polkit itself; the terminal and sudo ways name their
    // own provider.
    return status_of(kPolkitProvider, available, std::move(detail));
}

BiometricAuthResult outcome(std::string_view provider, bool authenticated, bool available, std::string_view code,
                            std::optional<std::string> message) {
    return {.authenticated = authenticated,
            .available = available,
            .provider = std::string(provider),
            .code = std::string(code),
            .message = std::move(message)};
}

BiometricAuthResult outcome(bool authenticated, bool available, std::string_view code, std::optional<std::string> message) {
    return outcome(kPolkitProvider, authenticated, available, code, std::move(message));
}

// The run's first line and exit status, for a message.
std::string said_with_status(const platform::ProgramRun& run) {
    const std::string said = first_line(run.error_output);
    const std::string status = run.exit_code < 0 ? std::string("ended on a signal") : fmt::format("exit status {}", run.exit_code);
    return said.empty() ? status : fmt::format("{}; {}", said, status);
}

// Why sudo refused, as one clause: its last line without "sudo: ", the report notice and the full
// stop, or how it ended when it said nothing.
std::string sudo_refusal(const platform::ProgramRun& run) {
    std::string_view text = run.error_output;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
    const std::size_t start = text.rfind('\n');
    // The last line holds the verdict: "Sorry, try again.\nsudo: 3 incorrect password attempts\n"
    // becomes "3 incorrect password attempts".
    std::string said(start == std::string_view::npos ? text : text.substr(start + 1));
    if (said.starts_with("sudo: ")) said.erase(0, 6);
    // Keeps the first sentence, so a following notice that the incident will be reported is
    // dropped. The clause must end without a full stop because kSudoFailedText continues after it
    // with a semicolon.
    if (const std::size_t stop = said.find(". "); stop != std::string::npos) said.erase(stop);
    while (!said.empty() && (said.back() == '.' || said.back() == ' ' || said.back() == '\r')) said.pop_back();
    if (!said.empty()) return said;
    return run.exit_code < 0 ? std::string("it ended on a signal") : fmt::format("it ended with exit status {}", run.exit_code);
}

enum class Way { none, root, authorized, desktop_agent, terminal_agent, sudo };

// The way a question is answered now, and the status the screen shows for it.
struct Plan {
    // The default refuses: a plan that sets only a status leads verify to NOT_AVAILABLE.
    Way way = Way::none;
    // Read only by the two agent ways, which must prompt for the same action the probe was
    // answered for.
    std::string_view action = kKorvaAction;
    BiometricStatus status;
};

// Holds the facts of the setup but no earlier answer, so each call to status or verify asks polkit
// anew unless Korva runs as root.
class AdministratorCheck final : public SuperadminCheck {
public:
    explicit AdministratorCheck(PolkitSetup setup) : setup_(std::move(setup)) {}

    // May start pkcheck once or twice, but without letting it ask the user anything.
    BiometricStatus status() override { return plan().status; }

    BiometricAuthResult verify(std::string_view) override {
        // polkit and sudo show their own message; the reason stays with the interface.
        const Plan now = plan();
        // A view into now, which lives until the return; outcome copies the text into its result.
        const std::string_view provider = now.status.provider;
        switch (now.way) {
            case Way::none: return outcome(provider, false, false, "NOT_AVAILABLE", now.status.detail);
            // Nothing more is run for these two: plan has already seen root, or an exit status of
            // 0 from the probe.
            case Way::root:
            case Way::authorized: return outcome(provider, true, true, "VERIFIED", std::nullopt);
            case Way::desktop_agent: return polkit_answer(provider, setup_.run(arguments(now.action, true)));
            case Way::terminal_agent: {
                // plan chooses this way only when pkttyagent was found, which the dereference in
                // agent_arguments relies on.
                const AgentRun run = setup_.run_beside_agent(agent_arguments(), arguments(now.action, true));
                // When the agent failed, its own run explains why, and pkcheck's result is not
                // looked at.
                if (run.agent_failed) {
                    return outcome(provider, false, true, "ERROR",
                                   fmt::format(fmt::runtime(kAgentFailedText), said_with_status(*run.agent_failed)));
                }
                return polkit_answer(provider, run.run);
            }
            case Way::sudo: {
                // -k makes sudo ignore a remembered password, so an earlier sudo in the same
                // terminal does not answer for the person now. The command does nothing; its exit
                // status 0 shows that sudo allowed it to run as root.
                const platform::ProgramRun run =
                    setup_.run({*setup_.sudo, "-k", "-p", std::string(kSudoPrompt), "--", "true"});
                // A sudo that did not start is an ERROR, kept apart from FAILED, where sudo ran
                // and refused.
                if (!run.started) return outcome(provider, false, true, "ERROR", fmt::format("sudo could not be started ({}).", said_with_status(run)));
                if (run.exit_code == 0) return outcome(provider, true, true, "VERIFIED", std::nullopt);
                return outcome(provider, false, true, "FAILED", fmt::format(fmt::runtime(kSudoFailedText), sudo_refusal(run)));
            }
        }
        // Each case above returns; this keeps a value outside the enum from running off the end,
        // and answers it with a refusal.
        return outcome(provider, false, false, "NOT_AVAILABLE", now.status.detail);
    }

private:
    std::vector<std::string> arguments(std::string_view action, bool interactive) const {
        // Needs pkcheck to be present; plan tests that before it calls ask or picks an agent way.
        std::vector<std::string> argv{*setup_.pkcheck, "--action-id", std::string(action), "--process", setup_.subject};
        // Without this switch pkcheck does not prompt and exits with kNeedsAgent when a password
        // is required, which is what lets plan probe silently.
        if (interactive) argv.emplace_back("--allow-user-interaction");
        return argv;
    }

    // The text agent for this process only; the desktop's agent keeps precedence where there is one.
    std::vector<std::string> agent_arguments() const { return {*setup_.pkttyagent, "--fallback", "--process", setup_.subject}; }

    // A check without a prompt; falls back to the standard action when Korva's is not installed.
    std::pair<std::string_view, platform::ProgramRun> ask(std::string_view action) {
        platform::ProgramRun run = setup_.run(arguments(action, false));
        if (run.started && action_unknown(run) && action == kKorvaAction) {
            // The action returned is the one that was really asked, so a later prompt uses the
            // standard action too. The comparison above allows the fallback only when Korva's own
            // action was asked.
            return {kStandardAdminAction, setup_.run(arguments(kStandardAdminAction, false))};
        }
        return {action, std::move(run)};
    }

    Plan plan() {
        // Root comes first, so neither polkit nor sudo is needed on a station that has neither.
        if (setup_.root) return {.way = Way::root, .status = status_of(kRootProvider, true, std::nullopt)};
        // Holds for a missing pkcheck and is replaced below when pkcheck gave no usable answer. It
        // is shown only if sudo is not open either.
        std::string polkit_reason(kNoPolkit);
        if (setup_.pkcheck) {
            const auto [action, probe] = ask(kKorvaAction);
            // started is tested along with the code, so that a run that never began cannot pass as
            // a success.
            if (probe.started && probe.exit_code == kAuthorized) {
                return {.way = Way::authorized, .action = action, .status = status_of(true, std::nullopt)};
            }
            if (probe.started && probe.exit_code == kNeedsAgent) {
                // A password is needed: the terminal's agent asks when Korva has one, else the desktop's.
                if (setup_.terminal && setup_.pkttyagent) {
                    return {.way = Way::terminal_agent, .action = action,
                            .status = status_of(kPolkitTerminalProvider, true, std::nullopt)};
                }
                return {.way = Way::desktop_agent, .action = action, .status = status_of(true, std::nullopt)};
            }
            // polkit's own refusal stands; only a polkit that cannot be asked leaves the way to sudo.
            if (probe.started && probe.exit_code == kNotAuthorized) return {.status = status_of(false, std::string(kNotAllowed))};
            // Reached when pkcheck did not start, ended on a signal or gave a status not handled
            // above.
            polkit_reason = polkit_error_text(probe);
        }
        // sudo asks on the terminal, so without one this way stays closed even where sudo is
        // installed.
        if (setup_.terminal && setup_.sudo) {
            return {.way = Way::sudo, .status = status_of(kSudoTerminalProvider, true, std::nullopt)};
        }
        return {.status = status_of(false, std::move(polkit_reason))};
    }

    static BiometricAuthResult polkit_answer(std::string_view provider, const platform::ProgramRun& run) {
        // Comes before the switch because the exit code means nothing for a program that did not
        // start.
        if (!run.started) return outcome(provider, false, true, "ERROR", polkit_error_text(run));
        switch (run.exit_code) {
            case kAuthorized: return outcome(provider, true, true, "VERIFIED", std::nullopt);
            case kDismissed: return outcome(provider, false, true, "CANCELED", std::string(kDismissedText));
            // The one answer here with available false: nobody could be asked. After a dismissal
            // or a failed password the check stays available for another try.
            case kNeedsAgent: return outcome(provider, false, false, "NOT_AVAILABLE", std::string(kNoAgent));
            case kNotAuthorized:
                return outcome(provider, false, true, "FAILED", fmt::format(fmt::runtime(kFailedText), run.exit_code));
            default: return outcome(provider, false, true, "ERROR", polkit_error_text(run));
        }
    }

    PolkitSetup setup_;
};

// Gives the same fixed reason to both questions and starts no program.
class UnavailableCheck final : public SuperadminCheck {
public:
    explicit UnavailableCheck(std::string detail) : detail_(std::move(detail)) {}
    BiometricStatus status() override { return status_of(false, detail_); }
    BiometricAuthResult verify(std::string_view) override { return outcome(false, false, "NOT_AVAILABLE", detail_); }

private:
    std::string detail_;
};

#if defined(KORVA_TEST_SUPERADMIN_CHECK)
// Says yes without asking anyone, and exists only in builds that define
// KORVA_TEST_SUPERADMIN_CHECK.
class AllowingCheck final : public SuperadminCheck {
public:
    BiometricStatus status() override { return status_of(true, std::nullopt); }
    BiometricAuthResult verify(std::string_view) override { return outcome(true, true, "VERIFIED", std::nullopt); }
};
#endif

// "pid,start-time,uid": a subject that cannot be confused with a later process of the same pid.
std::string this_process_subject() {
    const pid_t pid = ::getpid();
    // Stays "0" when the file cannot be read or has too few fields.
    std::string start_time = "0";
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The program name stands in parentheses and may itself hold spaces or ")", so fields are
    // counted from the last one. In "1234 (korva) S 1 ...", close + 2 lands on the S, which is
    // field 3.
    const std::size_t close = text.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        // After the name: state is field 3, the start time field 22.
        for (int index = 3; index <= 22 && fields >> field; ++index) {
            if (index == 22) start_time = field;
        }
    }
    // Process 1234 started at tick 56789 by user 1000 gives "1234,56789,1000".
    return fmt::format("{},{},{}", pid, start_time, ::getuid());
}

}  // namespace

std::unique_ptr<SuperadminCheck> polkit_check(PolkitSetup setup) { return std::make_unique<AdministratorCheck>(std::move(setup)); }

PolkitSetup station_polkit_setup() {
    // A program that is not found leaves its optional empty, and plan then passes over the ways
    // that need it.
    const auto found = [](std::string_view name) {
        const auto path = platform::find_system_program(name);
        return path ? std::optional<std::string>(path->string()) : std::nullopt;
    };
    return {.pkcheck = found("pkcheck"),
            .subject = this_process_subject(),
            .run = [](const std::vector<std::string>& argv) {
                return platform::run_program(argv, platform::system_program_environment());
            },
            .root = ::geteuid() == 0,
            .terminal = has_terminal(),
            .pkttyagent = found("pkttyagent"),
            .sudo = found("sudo"),
            .run_beside_agent = run_beside_text_agent};
}

std::unique_ptr<SuperadminCheck> unavailable_check(std::string detail) {
    return std::make_unique<UnavailableCheck>(std::move(detail));
}

bool allowing_check_built() {
#if defined(KORVA_TEST_SUPERADMIN_CHECK)
    return true;
#else
    return false;
#endif
}

std::unique_ptr<SuperadminCheck> allowing_check_for_tests() {
#if defined(KORVA_TEST_SUPERADMIN_CHECK)
    return std::make_unique<AllowingCheck>();
#else
    // A null pointer tells choose_check that this build has no such check.
    return nullptr;
#endif
}

std::unique_ptr<SuperadminCheck> choose_check(std::optional<std::string_view> selector, PolkitSetup setup) {
    // An empty selector compares unequal. In a build without the test check, naming it changes
    // nothing and the polkit check is used.
    if (selector == kAllowForTests) {
        if (auto allowing = allowing_check_for_tests()) return allowing;
    }
    return polkit_check(std::move(setup));
}

namespace {
std::unique_ptr<SuperadminCheck> station_check() {
    // getenv needs a terminated string, which a string_view does not promise, hence the temporary
    // std::string.
    const char* selector = std::getenv(std::string(kCheckSelector).c_str());
    return choose_check(selector ? std::optional<std::string_view>(selector) : std::nullopt, station_polkit_setup());
}
}  // namespace

BiometricStatus query_station_status() {
    try {
        // The check lives until the end of this statement; its status is returned by value and
        // does not depend on it.
        return station_check()->status();
    } catch (...) {
        return status_of(false, std::string(kStatusTaskFailed));
    }
}

BiometricAuthResult verify_station(std::string_view reason) {
    try {
        return station_check()->verify(reason);
    } catch (...) {
        // Any exception, also one thrown while the setup is collected, ends as not authenticated.
        return outcome(false, false, "JOIN_ERROR", std::string(kVerifyTaskFailed));
    }
}

}  // namespace korva::biometric
