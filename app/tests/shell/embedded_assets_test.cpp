/*
 * Checks the interface files built into the program: which key a request path becomes, which entry
 * that key resolves to, and whether the entry's bytes are the expected ones. Paths go through
 * asset_key_for_path and resolve_asset, and entries through asset_bytes, whose result has to be
 * tested before use. The font test compares with the package's own file, so it needs the
 * interface's node_modules in the source tree.
 */
#include "shell/embedded_assets.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <sodium.h>

namespace korva::shell {
namespace {

// A file that cannot be opened reads as an empty string, so a caller has to check for that before
// comparing.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Takes the first match in table order. The prefix has to match an entry, because the result is a
// reference into the table.
const AssetEntry& only_entry_starting(std::string_view prefix) {
    const auto& entries = ui_assets().entries;
    const auto found = std::ranges::find_if(entries, [&](const AssetEntry& e) { return e.key.starts_with(prefix); });
    EXPECT_NE(found, entries.end()) << prefix;
    return *found;
}

TEST(AssetKey, BuiltFromTheRequestPath) {
    struct Case {
        std::string_view path;
        std::string_view key;
    };
    // Escapes are decoded in either letter case: %2F becomes a slash and %2e a dot. An escape that
    // is malformed (%zz) or cut short (%4) stays as it was written.
    const Case cases[] = {
        {"", "/index.html"},
        {"/", "/index.html"},
        {"/index.html/", "/index.html"},
        {"/assets/a.js", "/assets/a.js"},
        {"assets\\a.js", "/assets/a.js"},
        {"/assets//a.js", "/assets/a.js"},
        {"/assets%2Fa%2ejs", "/assets/a.js"},
        {"/bad%zzescape%4", "/bad%zzescape%4"},
        {"/projects/42", "/projects/42"},
    };
    for (const Case& c : cases) EXPECT_EQ(asset_key_for_path(c.path), c.key) << c.path;
}

TEST(EmbeddedAssets, DocumentForTheRootAndEveryUnknownPath) {
    // A route of the interface such as /projects/42 has no file of its own, so it gets the
    // document; a missing script gets it too, not a null entry.
    for (std::string_view path : {"/", "", "/index.html", "/index.html/", "/projects/42", "/assets/missing.js"}) {
        const AssetEntry* entry = resolve_asset(ui_assets(), path);
        ASSERT_NE(entry, nullptr) << path;
        EXPECT_EQ(entry->key, "/index.html") << path;
    }
    const auto document = asset_bytes(ui_assets(), *find_asset(ui_assets(), "/index.html"));
    ASSERT_TRUE(document.has_value());
    EXPECT_NE(document->find("<html lang=\"en\" dir=\"ltr\" data-theme=\"dark\">"), std::string::npos);
    EXPECT_NE(document->find("<title>Korva — by Velmar</title>"), std::string::npos);
    EXPECT_NE(document->find("<body class=\"antialiased\">"), std::string::npos);
    EXPECT_NE(document->find("<div id=\"root\"></div>"), std::string::npos);
    // Without the script tag the left side is npos, the largest size, and the comparison fails as
    // it should.
    EXPECT_LT(document->find("<script type=\"module\" crossorigin"), document->find("<link rel=\"stylesheet\""));
}

TEST(EmbeddedAssets, FontServesItsExactBytes) {
    const AssetEntry& font = only_entry_starting("/assets/ibm-plex-mono-latin-400-normal-");
    ASSERT_TRUE(font.key.ends_with(".woff2"));
    const AssetEntry* resolved = resolve_asset(ui_assets(), font.key);
    // Compares addresses: resolving has to give the table's own entry, not another one with equal
    // content.
    ASSERT_EQ(resolved, &font);
    // WOFF2 is compressed already, so compressing it again can add a few bytes; the 64 allow for
    // that.
    EXPECT_LT(font.compressed_size, font.size + 64);  // stored compressed, not beside a raw copy
    const auto served = asset_bytes(ui_assets(), font);
    ASSERT_TRUE(served.has_value());
    const std::string original =
        read_file(KORVA_SOURCE_DIR "/ui/node_modules/@fontsource/ibm-plex-mono/files/ibm-plex-mono-latin-400-normal.woff2");
    ASSERT_FALSE(original.empty());
    EXPECT_EQ(*served, original);
    EXPECT_EQ(content_type_for(font.key), "font/woff2");
}

TEST(EmbeddedAssets, ScriptHashesAreTheSha256OfTheServedScripts) {
    // sodium_init gives 0 the first time and 1 when it has run before; a negative value alone is a
    // failure.
    ASSERT_EQ(sodium_init() >= 0, true);
    const auto& hashes = ui_assets().script_hashes;
    ASSERT_FALSE(hashes.empty());
    std::size_t scripts = 0;
    for (const auto& entry : ui_assets().entries) scripts += entry.key.ends_with(".js") ? 1 : 0;
    EXPECT_EQ(hashes.size(), scripts);
    for (const ScriptHash& script : hashes) {
        const auto bytes = asset_bytes(ui_assets(), *find_asset(ui_assets(), script.key));
        ASSERT_TRUE(bytes.has_value());
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size());
        // The encoded length counts the closing zero byte, so the buffer can be read as a C string
        // below.
        char text[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
        sodium_bin2base64(text, sizeof text, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
        EXPECT_EQ(script.hash, "'sha256-" + std::string(text) + "'") << script.key;
    }
}

TEST(EmbeddedAssets, EveryEntryDecompressesAndHasAType) {
    const auto& entries = ui_assets().entries;
    EXPECT_TRUE(std::ranges::is_sorted(entries, {}, &AssetEntry::key));
    for (std::string_view key : {"/favicon.svg", "/favicon-32x32.png", "/apple-touch-icon.png", "/THIRD-PARTY-NOTICES.html"}) {
        EXPECT_NE(find_asset(ui_assets(), key), nullptr) << key;
    }
    for (const auto& entry : entries) {
        const auto bytes = asset_bytes(ui_assets(), entry);
        ASSERT_TRUE(bytes.has_value()) << entry.key;
        EXPECT_EQ(bytes->size(), entry.size);
        EXPECT_NE(content_type_for(entry.key), "application/octet-stream") << entry.key;
    }
    // These counts are exact, so adding or dropping a font file means changing them. The suffix
    // ".woff" does not match a ".woff2" key, so no file is counted twice.
    EXPECT_EQ(std::ranges::count_if(entries, [](const auto& e) { return e.key.ends_with(".woff2"); }), 54);
    EXPECT_EQ(std::ranges::count_if(entries, [](const auto& e) { return e.key.ends_with(".woff"); }), 54);
}

TEST(EmbeddedAssets, WindowIconSizes) {
    for (std::string_view key : {"/16x16.png", "/24x24.png", "/32x32.png", "/48x48.png", "/64x64.png",
                                 "/128x128.png", "/256x256.png"}) {
        const AssetEntry* entry = find_asset(window_icon_assets(), key);
        ASSERT_NE(entry, nullptr) << key;
        const auto png = asset_bytes(window_icon_assets(), *entry);
        ASSERT_TRUE(png.has_value());
        // A PNG file starts with the byte 0x89, so its letters stand at offset 1.
        EXPECT_EQ(png->substr(1, 3), "PNG") << key;
    }
}

}  // namespace
}  // namespace korva::shell
