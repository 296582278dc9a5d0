#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "json/record.hpp"

namespace korva::commands {

// One file of an export batch: {"file_name": …, "bytes": […]} or [file name, bytes].
struct BatchExportFile {
    std::string file_name;
    std::vector<std::uint8_t> bytes;

    friend bool operator==(const BatchExportFile&, const BatchExportFile&) = default;

    static constexpr std::string_view json_name = "BatchExportFile";
    static constexpr auto json_fields() {
        return std::tuple{
            json::field("file_name", &BatchExportFile::file_name),
            json::field("bytes", &BatchExportFile::bytes),
        };
    }
    KORVA_JSON_RECORD(BatchExportFile)
};

}  // namespace korva::commands
