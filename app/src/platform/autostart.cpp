/*
 * Builds, writes and removes desktop entries that start a program at log-in. Writing and removing
 * both get the file from autostart_file_path, so an entry is found again by name alone. The text
 * is assembled in memory first, with each part of the command line escaped on its own, and then
 * replaces the file in one step.
 */
#include "platform/autostart.hpp"

#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "json/result.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "platform/text.hpp"

namespace korva::platform {
namespace {

// One argument of the Exec key: always quoted, with the four characters the quoting rule names
// escaped; then the value escapes of the file format (backslash doubled) and "%" doubled, since
// a single "%" starts a field code.
std::string exec_argument(std::string_view argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    std::string value;
    // Runs after the quoting because it must also double the backslashes added there: a$b becomes
    // "a\$b" and then "a\\$b". One backslash in the argument ends up as four, and 50% becomes
    // "50%%".
    for (char c : quoted) {
        if (c == '\\') {
            value += "\\\\";
        } else if (c == '%') {
            value += "%%";
        } else {
            value.push_back(c);
        }
    }
    return value;
}

// Keys other than Exec hold plain strings: no line breaks.
std::string single_line(std::string_view text) {
    std::string line;
    // Each break becomes one space, so a title cannot begin a new key; CR LF gives two spaces.
    for (char c : text) line.push_back(c == '\n' || c == '\r' ? ' ' : c);
    return line;
}

}  // namespace

std::string autostart_file_text(const AutostartEntry& entry) {
    std::string exec = exec_argument(entry.executable.native());
    // Quoting each argument separately keeps spaces inside it from splitting it, and an empty
    // argument survives as a pair of quotes.
    for (const std::string& argument : entry.arguments) exec += " " + exec_argument(argument);
    return fmt::format(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name={}\n"
        "Exec={}\n"
        "Terminal=false\n"
        "NoDisplay=true\n"
        "X-GNOME-Autostart-enabled=true\n",
        single_line(entry.title), exec);
}

std::filesystem::path autostart_file_path(std::string_view name) {
    auto base = user_base_folder(UserFolder::config);
    // Without a config folder the path lies beneath a device file, where nothing can exist, so
    // writing or removing ends in an error and does not touch some other place.
    const std::filesystem::path folder = base ? *base : std::filesystem::path("/dev/null");
    return folder / "autostart" / fmt::format("{}.desktop", name);
}

Result<void> write_autostart_entry(const AutostartEntry& entry) {
    const std::filesystem::path file = autostart_file_path(entry.name);
    // The autostart folder may not exist yet, and the file cannot be written before it does.
    if (auto created = create_folders(file.parent_path(), 0700); !created) return created;
    return write_file_atomically(file, autostart_file_text(entry), kOwnerOnlyFileMode);
}

Result<void> remove_autostart_entry(std::string_view name) {
    const std::filesystem::path file = autostart_file_path(name);
    if (unlink(file.c_str()) != 0 && errno != ENOENT) return std::unexpected(system_error_text(errno));
    return {};
}

Result<std::filesystem::path> running_executable() {
    std::error_code error;
    // The error_code overload reports failure as a value instead of throwing.
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::unexpected(error.message());
    return path;
}

}  // namespace korva::platform
