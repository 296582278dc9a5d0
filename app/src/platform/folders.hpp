#pragma once

// The folders the operating system gives a user: the XDG base folders and a private folder under
// the temporary folder.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "json/result.hpp"
#include "platform/environment.hpp"

namespace korva::platform {

enum class UserFolder {
    data,    // $XDG_DATA_HOME, default ~/.local/share
    state,   // $XDG_STATE_HOME, default ~/.local/state
    config,  // $XDG_CONFIG_HOME, default ~/.config
};

// The base folder of a kind, by the variables of `environment`. A variable that is unset, empty or
// relative is ignored, as the XDG rules ask; without it the default under $HOME (or the password
// entry's home) is used.
Result<std::filesystem::path> user_base_folder(UserFolder kind,
                                               const EnvironmentReader& environment = environment_value);

// "<temporary folder>/<name>-<uid>", created with mode 0700 when missing. An existing one is
// used only when it is a real directory owned by this user (never a symbolic link); its mode is
// tightened to 0700. The temporary folder is $TMPDIR when absolute, else /tmp.
Result<std::filesystem::path> private_temp_folder(std::string_view name);

// Creates a folder and every missing parent, each new one with `mode` (the umask applies).
// An existing directory, or a symbolic link to one, is accepted.
Result<void> create_folders(const std::filesystem::path& path, mode_t mode);

// A path as UTF-8 text; bytes that are not valid UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace korva::platform
