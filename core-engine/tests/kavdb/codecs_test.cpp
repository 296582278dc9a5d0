// The workspace document and outbox codecs over the build's keys.

#include <gtest/gtest.h>

#include <cmath>

#include "kavdb/codecs.hpp"

using namespace korva;
using namespace korva::kavdb;

namespace {

// The single plate sits at index 0, which the error path `plates_table[0].cost` below relies on.
// The schema is a parameter because 1 must be read back while 0 must be refused.
KavDbDocument small_document(std::uint32_t schema) {
    KavDbDocument doc;
    doc.meta = {.schema_version = schema, .db_id = "db", .revision = 3, .updated_by = "PC"};
    doc.plates_table.push_back({.id = "p", .cost = 12.5});
    return doc;
}

TEST(WorkspaceCodecs, DocumentRoundTripAndRefusals) {
    const KavDbDocument doc = small_document(1);
    auto a = encode_workspace_document(doc, generate_nonce());
    auto b = encode_workspace_document(doc, generate_nonce());
    ASSERT_TRUE(a && b);
    // The two encodings differ only in their nonce, so equal bytes would mean that it does not
    // reach the output.
    EXPECT_NE(*a, *b);
    EXPECT_EQ(*decode_workspace_document(*a), doc);  // schema 1 is kept as it is

    // The encoder lets version 0 through; the refusal comes when the document is read.
    auto zero = encode_workspace_document(small_document(0), generate_nonce());
    EXPECT_EQ(decode_workspace_document(*zero).error(), "Unsupported .kavdb schema version 0.");

    auto empty = seal_container(kMagicWorkspace, generate_nonce(), Bytes{});
    EXPECT_EQ(decode_workspace_document(*empty).error(),
              "Invalid .kavdb internal payload: EOF while parsing a value at line 1 column 0");
    // Sealing the payload directly gives a valid container around text the encoder would not
    // write, so the error must come from the JSON step. The object takes 26 characters, the space
    // is column 27 and the stray x is column 28.
    auto trailing = seal_container(kMagicWorkspace, generate_nonce(),
                                   bytes_of(R"({"meta":[2,"db",1,0,"PC"]} x)"));
    EXPECT_EQ(decode_workspace_document(*trailing).error(),
              "Invalid .kavdb internal payload: trailing characters at line 1 column 28");
    // White space after the object is accepted, here CR, LF and a space, and `meta` may be an
    // array read by position.
    auto spaced = seal_container(kMagicWorkspace, generate_nonce(), bytes_of("{\"meta\":[2,\"db\",1,0,\"PC\"]}\r\n "));
    EXPECT_TRUE(decode_workspace_document(*spaced));

    EXPECT_EQ(decode_outbox(*a).error(), "Invalid encrypted container: unrecognized binary signature.");
    EXPECT_EQ(decode_workspace_document(Bytes(10, 0)).error(),
              "Invalid encrypted container: file is too short.");

    // A float that is not finite would be written as null and never read back.
    KavDbDocument bad = doc;
    bad.plates_table[0].cost = std::nan("");
    EXPECT_EQ(encode_workspace_document(bad, generate_nonce()).error(),
              "Failed to serialize KavDb document: `plates_table[0].cost` is not a finite number");
}

TEST(WorkspaceCodecs, Outbox) {
    // Unlike a workspace document, an envelope with schema version 0 is read back.
    OfflineOutboxEnvelope envelope{.schema_version = 0, .db_id = "db", .anchor_server_revision = 4};
    auto sealed = encode_outbox(envelope, generate_nonce());
    ASSERT_TRUE(sealed);
    auto read = decode_outbox(*sealed);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, envelope);
    EXPECT_EQ(decode_workspace_document(*sealed).error(),
              "Invalid encrypted container: unrecognized binary signature.");
    // The missing field is noticed at the closing brace, the 20th character.
    auto text = seal_container(kMagicOutbox, generate_nonce(), bytes_of(R"({"schema_version":1})"));
    EXPECT_EQ(decode_outbox(*text).error(),
              "Invalid offline outbox payload: missing field `db_id` at line 1 column 20");
    envelope.items.push_back({.id = "obx-1-1", .document = small_document(2)});
    // The path in the message starts at the envelope, so it names the queued item as well as the
    // row inside its document.
    envelope.items[0].document.jobs_table.push_back({.waste_percent = INFINITY});
    EXPECT_EQ(encode_outbox(envelope, generate_nonce()).error(),
              "Failed to serialize offline outbox: `items[0].document.jobs_table[0].waste_percent` is not a finite number");
}

}  // namespace
