#pragma once

// The documents this station handed to its page or wrote for it, kept sealed in the data folder
// by revision: a later save of the page is merged against the very document it was built on.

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

// The kept document of that workspace and revision, when there is one and it reads.
std::optional<kavdb::KavDbDocument> find_merge_base(const std::filesystem::path& data_dir, std::string_view db_id,
                                                    std::uint64_t revision);

}  // namespace korva::storage
