/*
 * Prints a PDF by writing it to a temporary file in the user's private folder and running lp on
 * that file. The steps run in order within one call: write, close, wait for lp to exit, then
 * delete the file, so nothing stays behind once the call returns normally.
 */
#include "platform/print_spool.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/folders.hpp"
#include "platform/program_run.hpp"

extern char** environ;

namespace korva::platform {
namespace {

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

int run_and_wait(const std::vector<std::string>& argv) {
    // `raw` points into the strings of `argv`, which must outlive the spawn.
    std::vector<char*> raw = exec_argv(argv);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // lp's own chatter ("request id is …") is not ours to show.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        // A signal can interrupt the wait; without another try the child would stay a zombie.
        if (errno != EINTR) return -1;
    }
    // A child ended by a signal has no exit code and gives -1, which the caller treats as a
    // failure like any nonzero code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::optional<std::filesystem::path> find_lp_program() { return find_executable("lp"); }

bool print_pdf_with_lp(std::span<const std::uint8_t> pdf, bool exact_scale,
                       const std::optional<std::filesystem::path>& lp_program) {
    if (!lp_program || pdf.empty()) return false;
    const auto folder = private_temp_folder("korva-print");
    if (!folder) return false;
    std::string file = (*folder / "document-XXXXXX.pdf").string();
    // The 4 is the length of ".pdf", which mkstemps keeps while it replaces the six X characters
    // in `file` itself.
    const int fd = ::mkstemps(file.data(), 4);  // owner-only, a name nobody else can take
    if (fd < 0) return false;
    const bool written = write_all(fd, pdf);
    const bool closed = ::close(fd) == 0;
    bool printed = false;
    if (written && closed) {
        // "-s" silences the request id, and "--" ends the options, so the file name cannot be read
        // as one.
        printed = run_and_wait({lp_program->string(), "-s", "-o",
                                exact_scale ? "print-scaling=none" : "fit-to-page", "--", file}) == 0;
    }
    ::unlink(file.c_str());
    return printed;
}

}  // namespace korva::platform
