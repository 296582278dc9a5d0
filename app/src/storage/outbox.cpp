#include "storage/outbox.hpp"

#include <fmt/format.h>

#include "kavdb/codecs.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"

namespace korva::storage {

namespace fs = std::filesystem;

std::expected<std::optional<kavdb::OfflineOutboxEnvelope>, std::string> read_outbox(const fs::path& path) {
    std::error_code error;
    if (!fs::exists(path, error)) return std::optional<kavdb::OfflineOutboxEnvelope>{};
    auto content = platform::read_whole_file(path);
    if (!content) {
        return std::unexpected(
            fmt::format("Cannot read offline outbox ({}): {}", platform::path_text(path), content.error()));
    }
    auto envelope = kavdb::decode_outbox(kavdb::bytes_of(*content));
    if (!envelope) return std::unexpected(std::move(envelope.error()));
    return std::optional<kavdb::OfflineOutboxEnvelope>(std::move(*envelope));
}

std::uint64_t queued_commit_count(const fs::path& path) {
    auto envelope = read_outbox(path);
    if (!envelope || !*envelope) return 0;
    return (*envelope)->items.size();
}

}  // namespace korva::storage
