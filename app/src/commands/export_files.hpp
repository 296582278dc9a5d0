#pragma once

// The commands that write export files and folders, and the application settings file.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/batch_export_file.hpp"
#include "commands/command_io.hpp"
#include "json/result.hpp"

namespace korva::commands {

inline constexpr std::string_view kInvalidFileName = "Geçersiz dosya veya klasör adı.";
inline constexpr std::string_view kNoSaveFolder = "Kayıt klasörü seçilmedi.";
inline constexpr std::string_view kNoParentFolder = "Üst klasör yolu boş olamaz.";
inline constexpr std::string_view kSettingsFileName = "app-settings.json";
// The interface's settings are a few KiB; a text far beyond that is refused, not stored.
inline constexpr std::size_t kMaxSettingsBytes = 1u << 20;

// A file or folder name the interface proposed, made safe to create in a folder: trimmed, the
// characters no file name should hold replaced by "_", full stops stripped at both ends.
Result<std::string> sanitize_file_name(std::string_view name);

// Standard Base64 with padding, nothing else but the characters in `ignore`; none when the text
// is not that.
std::optional<Bytes> bytes_from_base64(std::string_view text, const char* ignore = nullptr);
// The bytes a call of `command` carries: Base64 text (`bytesBase64`, the interface's form: one
// string a third longer than the bytes, where a list of numbers is about four characters a byte,
// each read as a value of its own) or the list (`bytes`); the argument error otherwise.
Result<Bytes> sent_bytes(std::string_view command, const std::optional<Bytes>& bytes,
                         const std::optional<std::string>& bytes_base64);

// Each returns the written file's or folder's path as text. A batch is written whole or not at
// all: every file goes to a temporary name first and is renamed into place once all are written.
Result<std::string> save_export_file(std::string_view directory, std::string_view file_name,
                                         const Bytes& bytes);
// save_export_file with the bytes as the call carries them (sent_bytes).
Result<std::string> save_sent_export_file(std::string_view directory, std::string_view file_name,
                                              const std::optional<Bytes>& bytes,
                                              const std::optional<std::string>& bytes_base64);
Result<std::string> save_export_batch_files(std::string_view parent_dir,
                                                std::string_view subfolder_name,
                                                const std::vector<BatchExportFile>& files);
Result<std::string> create_export_directory(std::string_view parent_dir,
                                                std::string_view folder_name);

// The settings file's text, or none on a fresh installation.
Result<std::optional<std::string>> load_app_settings_json();
Result<void> save_app_settings_json(std::string_view json);

}  // namespace korva::commands
