// Fuzz target of the sealed-container opener and the document and outbox decoders: any bytes
// give a payload or one of their failure texts, never a crash. With the build's keys a random
// input almost never passes the tag, so each input is also sealed and decoded whole, which
// reaches the stored-text readers behind a sound container.

#include <cstddef>
#include <cstdint>

#include "kavdb/codecs.hpp"
#include "kavdb/container.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korva;
    const kavdb::ByteView bytes(data, size);
    (void)kavdb::open_container(bytes, kavdb::kMagicWorkspace);
    (void)kavdb::decode_workspace_document(bytes);
    (void)kavdb::decode_outbox(bytes);

    const kavdb::Nonce nonce{};
    for (std::string_view magic : {kavdb::kMagicWorkspace, kavdb::kMagicOutbox}) {
        auto sealed = kavdb::seal_container(magic, nonce, bytes);
        if (!sealed) __builtin_trap();
        auto opened = kavdb::open_container(*sealed, magic);
        if (!opened || !kavdb::constant_time_eq(*opened, bytes)) __builtin_trap();
        if (auto doc = kavdb::decode_workspace_document(*sealed)) {
            // What decodes encodes and decodes again to the same document.
            auto again = kavdb::encode_workspace_document(*doc, nonce);
            if (!again || !(*kavdb::decode_workspace_document(*again) == *doc)) __builtin_trap();
        }
        if (auto outbox = kavdb::decode_outbox(*sealed)) {
            auto again = kavdb::encode_outbox(*outbox, nonce);
            if (!again || !(*kavdb::decode_outbox(*again) == *outbox)) __builtin_trap();
        }
    }
    return 0;
}
