#pragma once

// polkit's text agent (pkttyagent) registered for this process while one program runs, so that
// polkit asks for the password on the terminal that started Korva.

#include <optional>
#include <string>
#include <vector>

#include "platform/program_run.hpp"

namespace korva::biometric {

// How long the agent may take to register before the check gives up on it.
inline constexpr int kAgentRegisterTimeoutMs = 10'000;

struct AgentRun {
    // Set when the agent could not start or register: argv was not run, and this says why.
    std::optional<platform::ProgramRun> agent_failed;
    platform::ProgramRun run;
};

// Starts agent (its arguments without the notify option, which is added), waits until it has
// registered, runs argv and waits, then ends the agent. Both get the system programs' cleaned
// environment.
AgentRun run_beside_text_agent(const std::vector<std::string>& agent, const std::vector<std::string>& argv);

// Whether this process has a controlling terminal that a password can be typed on.
bool has_terminal();

}  // namespace korva::biometric
