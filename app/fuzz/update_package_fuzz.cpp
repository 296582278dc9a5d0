// Fuzz target of what an update server sends: the release record, the minisign signature text and
// key, and the package archive. Each is read or refused with a text; nothing crashes, and the
// redaction never lets a query or the key through.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "updater/minisign.hpp"
#include "updater/package_install.hpp"
#include "updater/release.hpp"

namespace {

void require(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korva;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::span<const std::uint8_t> bytes(data, size);

    (void)updater::read_release_record(text);
    if (auto date = updater::parse_release_date(text)) require(!updater::release_date_text(*date).empty());

    const updater::MinisignPublicKey key{};
    (void)updater::read_minisign_public_key(text);
    require(!updater::verify_minisign(bytes, text, key).has_value());

    (void)updater::program_from_package(bytes, "korva");

    const std::string secret = "korvaupd-v01-00112233445566778899aabbccddeeff";
    const std::string redacted = updater::redact_urls(text, {secret});
    require(redacted.find(secret) == std::string::npos);
    return 0;
}
