#pragma once

// The interface compiled into the executable: every file of the Vite build, brotli-compressed,
// in one table sorted by URL path; and the window icons, the same way.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "json/result.hpp"

namespace korva::shell {

struct AssetEntry {
    std::string_view key;  // the URL path with one leading "/"
    std::size_t offset;    // into the table's blob
    std::size_t compressed_size;
    std::size_t size;
};

// A script and its hash in policy source form: 'sha256-<Base64>'.
struct ScriptHash {
    std::string_view key;
    std::string_view hash;
};

struct AssetTable {
    std::span<const AssetEntry> entries;  // sorted by key
    const unsigned char* blob;
    std::span<const ScriptHash> script_hashes;  // workers first, then the bundle
};

// Generated at build time from ui's build and from the window icon folder.
const AssetTable& ui_assets();
const AssetTable& window_icon_assets();

// Steps 1 to 3 of serving a request: one trailing "/" dropped, percent-escapes decoded, an
// empty path meaning "index.html", the components ("/" or "\" between them) joined by "/"
// behind one leading "/".
std::string asset_key_for_path(std::string_view request_path);

const AssetEntry* find_asset(const AssetTable& table, std::string_view key);

// The asset a request path is answered with: the key, else key + ".html", key + "/index.html",
// and finally "/index.html", so every unknown path of the page receives the document.
const AssetEntry* resolve_asset(const AssetTable& table, std::string_view request_path);

// The asset's uncompressed bytes.
Result<std::string> asset_bytes(const AssetTable& table, const AssetEntry& entry);

// By the key's extension; unknown kinds are plain bytes.
std::string_view content_type_for(std::string_view key);

}  // namespace korva::shell
