#pragma once

// A verified update package put in place: the program taken out of it (a tar.gz archive holding
// it, or the program itself), staged in a fresh private folder beside the installed program, then
// renamed over it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json/result.hpp"

namespace korva::updater {

// An archive unpacks to at most this much; the program inside it is at most the package limit.
inline constexpr std::uint64_t kMaxUnpackedBytes = 1ull << 30;
inline constexpr std::string_view kStagingFolderPrefix = ".korva-update-";
// Where dpkg lists the files of each installed package, one "<package>.list" each.
inline constexpr std::string_view kDpkgInfoFolder = "/var/lib/dpkg/info";

// The system package that holds `installed` by the package database in `info_folder`, when one
// does: such a program is the package tools' to replace, never the updater's.
std::optional<std::string> system_package_holding(const std::filesystem::path& installed,
                                                  const std::filesystem::path& info_folder);

// The program's bytes: the regular member of a tar.gz package whose last path part is
// `program_name`, or the package itself when it is a program (an ELF file).
Result<std::string> program_from_package(std::span<const std::uint8_t> package,
                                                             std::string_view program_name);

// The new program written into a fresh 0700 folder beside `installed`, with the installed
// program's mode. Fails with a clear text when the installation's folder cannot be written.
struct StagedProgram {
    std::filesystem::path folder;
    std::filesystem::path program;
};
Result<StagedProgram> stage_program(const std::filesystem::path& installed,
                                                        std::string_view program);

// Renames the staged program over `installed`; the staging folder goes either way.
Result<void> put_in_place(const StagedProgram& staged, const std::filesystem::path& installed);
void discard_staged(const StagedProgram& staged);

}  // namespace korva::updater
