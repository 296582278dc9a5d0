/*
 * Turns a request path into a key, looks that key up in a table of Brotli-compressed assets and
 * unpacks the entry found. Paths are decoded and normalised first, then tried against several
 * candidate keys, ending with the start page. Unpacking and choosing a content type are separate
 * steps that work from the entry and a key. The functions share no mutable state.
 */
#include "shell/embedded_assets.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include <brotli/decode.h>
#include <fmt/format.h>

#include "json/result.hpp"

namespace korva::shell {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A "%" not followed by two hex digits stays as it is.
std::string percent_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // "%2f" gives 2 * 16 + 15 = 47, a slash. Decoded output is not scanned again, so
                // "%2541" becomes "%41".
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

// Decoding comes before splitting, so an encoded slash also separates segments. Empty segments
// vanish: "a//b/" becomes "/a/b".
std::string asset_key_for_path(std::string_view request_path) {
    if (request_path.ends_with('/')) request_path.remove_suffix(1);
    std::string path = percent_decoded(request_path);
    if (path.empty()) path = "index.html";
    std::string key;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find_first_of("/\\", start), path.size());
        if (end > start) {
            key += '/';
            key.append(path, start, end - start);
        }
        start = end + 1;
    }
    return key.empty() ? std::string("/index.html") : key;
}

// The binary search needs entries sorted by key. It yields the first key not less than the one
// sought, hence the equality check.
const AssetEntry* find_asset(const AssetTable& table, std::string_view key) {
    const auto found = std::ranges::lower_bound(table.entries, key, {}, &AssetEntry::key);
    return found != table.entries.end() && found->key == key ? &*found : nullptr;
}

const AssetEntry* resolve_asset(const AssetTable& table, std::string_view request_path) {
    const std::string key = asset_key_for_path(request_path);
    // "/notes" tries "/notes", "/notes.html", "/notes/index.html", then "/index.html", so null
    // means the table lacks even the start page.
    for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
        if (const AssetEntry* entry = find_asset(table, candidate)) return entry;
    }
    return nullptr;
}

Result<std::string> asset_bytes(const AssetTable& table, const AssetEntry& entry) {
    std::string out(entry.size, '\0');
    // Passed in as the buffer's capacity and overwritten with the number of bytes written; a
    // shorter result would otherwise leave trailing zeros.
    std::size_t size = out.size();
    const auto result = BrotliDecoderDecompress(entry.compressed_size, table.blob + entry.offset, &size,
                                                reinterpret_cast<std::uint8_t*>(out.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != entry.size) {
        return std::unexpected(fmt::format("embedded asset {} does not decompress", entry.key));
    }
    return out;
}

std::string_view content_type_for(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTypes{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".json", "application/json"},
        {".txt", "text/plain; charset=utf-8"},
    }};
    // Matching is case-sensitive; ".woff2" does not end with ".woff", so their order is free.
    for (const auto& [extension, type] : kTypes) {
        if (key.ends_with(extension)) return type;
    }
    return "application/octet-stream";
}

}  // namespace korva::shell
