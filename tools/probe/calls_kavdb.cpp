// The sealed container, the document and outbox codecs, the commit, the merge and the legacy
// conversion. Container bytes travel as files: `call <function> --in FILE --out FILE`.

#include <string>

#include <fmt/format.h>

#include "json/result.hpp"
#include "kavdb/changeset.hpp"
#include "kavdb/codecs.hpp"
#include "kavdb/commit.hpp"
#include "kavdb/container.hpp"
#include "kavdb/legacy.hpp"
#include "kavdb/merge.hpp"
#include "registry.hpp"

using namespace korva;

namespace {

// Generates a nonce only when the key is absent. A nonce that is present but malformed is an error
// and is not replaced by a generated one, so a caller who needs a fixed nonce can't get a
// different one unnoticed.
Result<kavdb::Nonce> nonce_input(const json::Value& in) {
    if (in.find("nonce") == nullptr) return kavdb::generate_nonce();
    // Read as 32-bit numbers so that a value above 255 survives parsing and can be rejected below
    // with a clear message.
    auto bytes = probe::input<std::vector<std::uint32_t>>(in, "nonce");
    if (!bytes) return json::failure(bytes.error());
    kavdb::Nonce nonce{};
    // Has to come before the loop, which indexes `bytes` by the size of the nonce.
    if (bytes->size() != nonce.size()) return json::failure("input `nonce`: expected 12 bytes");
    for (std::size_t i = 0; i < nonce.size(); ++i) {
        // Without this check the cast below would wrap the value: 300 would be stored as 44.
        if ((*bytes)[i] > 255) return json::failure("input `nonce`: expected bytes 0 to 255");
        nonce[i] = static_cast<std::uint8_t>((*bytes)[i]);
    }
    return nonce;
}

Result<std::string> magic_input(const json::Value& in) {
    auto magic = probe::input<std::string>(in, "magic");
    if (!magic) return magic;
    // size() counts bytes, so a character that takes two bytes in UTF-8 counts as two towards the
    // 8.
    if (magic->size() != 8) return json::failure("input `magic`: expected 8 characters");
    return magic;
}

// The view owns nothing, so `bytes` must outlive it. The length is passed explicitly because
// container bytes may include zeros, which would end a C string early.
std::string_view text_of(const kavdb::Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Shared last step of the calls that produce bytes. It takes the Result itself, so a codec call
// can be passed in directly; a codec failure returns before the output file is touched.
Result<std::string> written(const Result<kavdb::Bytes>& bytes) {
    if (!bytes) return json::failure(bytes.error());
    if (auto w = probe::write_out_file(text_of(*bytes)); !w) return json::failure(w.error());
    // The bytes go to the file and the call's own answer is just their count: 64 bytes give
    // {"bytes":64}. Doubled braces are fmt's escape for literal ones.
    return fmt::format(R"({{"bytes":{}}})", bytes->size());
}

}  // namespace

// Magic and nonce come from the JSON input, the payload from the input file. Both JSON values are
// checked before the file is read, so a bad one is reported first.
KORVA_PROBE_CALL(seal_container, [](const json::Value& in) -> Result<std::string> {
    auto magic = magic_input(in);
    if (!magic) return json::failure(magic.error());
    auto nonce = nonce_input(in);
    if (!nonce) return json::failure(nonce.error());
    auto payload = probe::read_in_file();
    if (!payload) return json::failure(payload.error());
    return written(kavdb::seal_container(*magic, *nonce, kavdb::bytes_of(*payload)));
});

// The counterpart of seal_container. The magic has to be given again, but no nonce is read. Note
// the argument order: the container comes before the magic here, while seal_container takes the
// magic first.
KORVA_PROBE_CALL(open_container, [](const json::Value& in) -> Result<std::string> {
    auto magic = magic_input(in);
    if (!magic) return json::failure(magic.error());
    auto container = probe::read_in_file();
    if (!container) return json::failure(container.error());
    return written(kavdb::open_container(kavdb::bytes_of(*container), *magic));
});

// Takes no magic, unlike seal_container: the document comes as JSON, and the nonce is the one
// container setting a caller can choose.
KORVA_PROBE_CALL(encode_workspace_document, [](const json::Value& in) -> Result<std::string> {
    auto document = probe::input<kavdb::KavDbDocument>(in, "document");
    if (!document) return json::failure(document.error());
    auto nonce = nonce_input(in);
    if (!nonce) return json::failure(nonce.error());
    return written(kavdb::encode_workspace_document(*document, *nonce));
});

// The JSON argument is unnamed because nothing is read from it. The container comes from the input
// file, and the document is returned as JSON text instead of going through written().
KORVA_PROBE_CALL(decode_workspace_document, [](const json::Value&) -> Result<std::string> {
    auto container = probe::read_in_file();
    if (!container) return json::failure(container.error());
    auto document = kavdb::decode_workspace_document(kavdb::bytes_of(*container));
    if (!document) return json::failure(document.error());
    return document->to_json();
});

KORVA_PROBE_CALL(encode_outbox, [](const json::Value& in) -> Result<std::string> {
    auto envelope = probe::input<kavdb::OfflineOutboxEnvelope>(in, "outbox");
    if (!envelope) return json::failure(envelope.error());
    auto nonce = nonce_input(in);
    if (!nonce) return json::failure(nonce.error());
    return written(kavdb::encode_outbox(*envelope, *nonce));
});

KORVA_PROBE_CALL(decode_outbox, [](const json::Value&) -> Result<std::string> {
    auto container = probe::read_in_file();
    if (!container) return json::failure(container.error());
    auto envelope = kavdb::decode_outbox(kavdb::bytes_of(*container));
    if (!envelope) return json::failure(envelope.error());
    return envelope->to_json();
});

KORVA_PROBE_CALL(apply_transaction_delta, [](const json::Value& in) -> Result<std::string> {
    auto held = probe::input<kavdb::KavDbDocument>(in, "held");
    if (!held) return json::failure(held.error());
    auto sent = probe::input<kavdb::KavDbDocument>(in, "sent");
    if (!sent) return json::failure(sent.error());
    auto base = probe::input<std::uint64_t>(in, "base_revision");
    if (!base) return json::failure(base.error());
    // Two layers: the Result says whether the read succeeded, the optional inside it whether a
    // delta was given. The check below covers the first layer only.
    auto delta = probe::input_or<std::optional<kavdb::StockTransactionDelta>>(in, "delta", std::nullopt);
    if (!delta) return json::failure(delta.error());
    auto label = probe::input_or<std::string>(in, "machine_label", "");
    if (!label) return json::failure(label.error());
    auto now = probe::input<std::uint64_t>(in, "now_ms");
    if (!now) return json::failure(now.error());
    // In `.delta`, `*delta` is the optional and `**delta` the value in it, so the callee gets a
    // pointer into this local, or nullptr when no delta was given. The local outlives the call,
    // which keeps the pointer valid.
    return kavdb::apply_transaction_delta({.held = *held,
                                           .base_revision = *base,
                                           .sent = *sent,
                                           .delta = *delta ? &**delta : nullptr,
                                           .machine_label = *label,
                                           .now_ms = *now})
        .to_json();
});

KORVA_PROBE_CALL(changes_between, [](const json::Value& in) -> Result<std::string> {
    auto base = probe::input<kavdb::KavDbDocument>(in, "base");
    if (!base) return json::failure(base.error());
    auto sent = probe::input<kavdb::KavDbDocument>(in, "sent");
    if (!sent) return json::failure(sent.error());
    // Optional with a fallback of 0, whereas the two apply calls insist on `now_ms`.
    auto stamp = probe::input_or<std::uint64_t>(in, "stamp", 0);
    if (!stamp) return json::failure(stamp.error());
    return kavdb::changes_between(*base, *sent, *stamp).to_json();
});

KORVA_PROBE_CALL(apply_changeset, [](const json::Value& in) -> Result<std::string> {
    auto held = probe::input<kavdb::KavDbDocument>(in, "held");
    if (!held) return json::failure(held.error());
    auto changes = probe::input<kavdb::Changeset>(in, "changes");
    if (!changes) return json::failure(changes.error());
    auto delta = probe::input_or<std::optional<kavdb::StockTransactionDelta>>(in, "delta", std::nullopt);
    if (!delta) return json::failure(delta.error());
    auto label = probe::input_or<std::string>(in, "machine_label", "");
    if (!label) return json::failure(label.error());
    auto now = probe::input<std::uint64_t>(in, "now_ms");
    if (!now) return json::failure(now.error());
    auto applied = kavdb::apply_changeset({.held = *held, .changes = *changes, .delta = *delta ? &**delta : nullptr,
                                           .machine_label = *label, .now_ms = *now});
    // Applying a changeset can fail as a whole, which apply_transaction_delta has no way to
    // report. A refusal is different: it is part of a successful answer.
    if (!applied) return json::failure(applied.error());
    std::string out = "{\"document\":" + applied->document.to_json() + ",\"merged\":" + (applied->merged ? "true" : "false") +
                      ",\"conflicts\":" + json::to_json_text(applied->conflicts);
    // The key is written only when there is a refusal, so readers must take its absence as none.
    // `document`, `merged` and `conflicts` are present in each successful answer.
    if (applied->refused) out += ",\"refused\":" + applied->refused->to_json();
    out += "}";
    return out;
});

KORVA_PROBE_CALL(merge_documents, [](const json::Value& in) -> Result<std::string> {
    auto held = probe::input<kavdb::KavDbDocument>(in, "held");
    if (!held) return json::failure(held.error());
    auto sent = probe::input<kavdb::KavDbDocument>(in, "sent");
    if (!sent) return json::failure(sent.error());
    // The merge changes its target in place. Working on a copy leaves `held` as it was, so the
    // audit log table passed as the third argument is not part of the object being changed.
    kavdb::KavDbDocument target = *held;
    kavdb::merge_documents(target, *sent, held->audit_log_table);
    return target.to_json();
});

KORVA_PROBE_CALL(migrate_legacy_vault, [](const json::Value& in) -> Result<std::string> {
    auto now = probe::input<std::uint64_t>(in, "now_ms");
    if (!now) return json::failure(now.error());
    auto legacy = probe::read_in_file();
    if (!legacy) return json::failure(legacy.error());
    // The file's content is passed on as read, without the bytes_of conversion the container calls
    // use, and the time comes from the input instead of a clock.
    auto document = kavdb::migrate_legacy_vault(*legacy, *now);
    if (!document) return json::failure(document.error());
    return document->to_json();
});
