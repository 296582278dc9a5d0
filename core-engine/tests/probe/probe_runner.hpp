#pragma once

// Runs the built korva-probe with arguments and standard input; gives its one line and status.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace korva::test {

struct ProbeRun {
    int status = -1;
    std::string output;  // stdout without the final line feed
};

inline ProbeRun run_probe(const std::string& arguments, const std::string& input) {
    char path[] = "/tmp/korva-probe-input-XXXXXX";
    const int fd = mkstemp(path);
    ProbeRun run;
    if (fd < 0) return run;
    {
        std::ofstream file(path, std::ios::binary);
        file << input;
    }
    close(fd);
    const std::string command = std::string(KORVA_PROBE_PATH) + " " + arguments + " < " + path;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe != nullptr) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
        const int raw = pclose(pipe);
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    std::remove(path);
    if (!run.output.empty() && run.output.back() == '\n') run.output.pop_back();
    return run;
}

}  // namespace korva::test
