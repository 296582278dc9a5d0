#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace korva::labels {

// The Code 128 code set B values of a text: every printable ASCII byte b (32..126) gives b - 32,
// in order; every other byte (control characters, DEL, each byte of a non-ASCII character) is
// left out.
std::vector<std::uint8_t> code128_values(std::string_view text);

}  // namespace korva::labels
