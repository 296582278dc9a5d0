#pragma once

// The documents this station handed to its page or wrote for it, kept sealed in the data folder
// by revision and write id: a later save of the page is merged against the very document it was
// built on, never against another history's document of the same revision.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "kavdb/container.hpp"
#include "kavdb/document.hpp"

namespace korva::storage {

inline constexpr std::string_view kMergeBasesFolderName = "merge-bases";
// A page is built on the last document it took; a few more cover saves answered while the page
// went on editing.
inline constexpr std::size_t kMergeBasesKept = 8;

// Keeps `sealed` (the sealed form of `document`) as the base of its revision, then drops the
// oldest beyond kMergeBasesKept. Failures are dropped: a missing base only makes the merge
// fall back on the deletion markers.
void keep_merge_base(const std::filesystem::path& data_dir, const kavdb::KavDbDocument& document,
                     kavdb::ByteView sealed);
// Seals the document first.
void keep_merge_base(const std::filesystem::path& data_dir, const kavdb::KavDbDocument& document);

// The kept document that is that write of that workspace, when there is one and it reads. A
// write id names one document; an empty one finds only a document kept before writes had ids.
std::optional<kavdb::KavDbDocument> find_merge_base(const std::filesystem::path& data_dir, std::string_view db_id,
                                                    std::uint64_t revision, std::string_view write_id);
// The kept document of that revision in the history of `latest` (`latest` itself or one of the
// writes it names).
std::optional<kavdb::KavDbDocument> find_merge_base_in(const std::filesystem::path& data_dir,
                                                       const kavdb::KavDbMeta& latest, std::uint64_t revision);

}  // namespace korva::storage
