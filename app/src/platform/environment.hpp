#pragma once

// The process environment as the platform layer reads it. Code that a test runs on a fake
// environment takes an `EnvironmentReader`; the real environment is the default where no
// station hands one in.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korva::platform {

// A variable's value when it is set; a reader may also leave out values it cannot use.
using EnvironmentReader = std::function<std::optional<std::string>(std::string_view name)>;

// The process's real environment, read afresh each time; a value that is not valid UTF-8 reads
// as unset (a name shown to people must be text).
std::optional<std::string> environment_text(std::string_view name);
// The process's real environment, read afresh each time, its bytes as they are (a folder's path
// need not be UTF-8).
std::optional<std::string> environment_value(std::string_view name);

}  // namespace korva::platform
