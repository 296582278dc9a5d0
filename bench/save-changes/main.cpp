// What a one-field edit of a large workspace costs a save: the bytes the page sends with the
// whole document and with its changes alone, and the holder's time to commit each, onto the
// document the edit was made on and onto one another station has moved on since.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "kavdb/changeset.hpp"
#include "kavdb/commit.hpp"
#include "kavdb/document.hpp"

using namespace korva;
using Clock = std::chrono::steady_clock;

namespace {

// Returns the middle of the sorted times, which one slow run hardly moves; an even count takes the
// upper middle, so 10 runs give the 6th fastest. It needs at least one run, because the index
// would otherwise reach into an empty vector.
template <class Fn>
double median_ms(int runs, Fn&& fn) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        fn();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::string in = "large-workspace.json";
    int runs = 9;
    // Flags are read in pairs, so a last flag without a value is ignored, as is a pair with an
    // unknown name.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--in") in = argv[i + 1];
        // atoi gives 0 for text that is no number, and the floor turns that and negative counts
        // into 1, as median_ms requires.
        if (key == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    }
    std::ifstream file(in, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    auto read = kavdb::KavDbDocument::from_json_slice(text.str());
    if (!read) {
        std::fprintf(stderr, "%s: %s (make it with: node workspace.mjs)\n", in.c_str(), read.error().c_str());
        return 1;
    }
    kavdb::KavDbDocument base = std::move(*read);
    // Fixed values make the starting point the same for whatever file is read; every commit below
    // names revision 7 as its base.
    base.meta.revision = 7;
    base.meta.write_id = "0123456789abcdef";

    // The person changes one field: the note of the first offcut.
    kavdb::KavDbDocument edited = base;
    // The workspace must hold at least one offcut, as front() needs a row.
    edited.offcuts_table.front().note = "Rack 4, left";
    edited.meta.revision = base.meta.revision + 1;
    const std::uint64_t now = base.meta.updated_at_ms + 1000;
    const kavdb::Changeset changes = kavdb::changes_between(base, edited, now);

    // The bodies are put together by hand around the records' own JSON. The wrapper adds 26 bytes
    // to the whole document and 41 to the changes, so nearly all the difference is content.
    const std::string whole = "{\"document\":" + edited.to_json() + ",\"delta\":null}";
    const std::string small = "{\"document\":null,\"delta\":null,\"changes\":" + changes.to_json() + "}";
    const std::string both = "{\"document\":" + edited.to_json() + ",\"delta\":null,\"changes\":" + changes.to_json() + "}";

    // Another station moved the holder on by one customer.
    kavdb::KavDbDocument moved = base;
    // The other edit is in a different table from the offcut's note, so the two don't touch the
    // same record. Both copies are at revision 8, and their write ids tell them apart.
    moved.customers_table.push_back({.id = "c-other", .name = "Other station's customer"});
    moved.meta.revision = base.meta.revision + 1;
    moved.meta.write_id = "fedcba9876543210";

    // Each call passes either the whole document or the changes and leaves the other null. A
    // failed commit is printed but its time still counts, so read stderr before using the figures.
    const auto commit = [&](const kavdb::KavDbDocument& held, const kavdb::KavDbDocument* sent,
                            const kavdb::Changeset* with, const kavdb::KavDbDocument* exact) {
        auto done = kavdb::commit_save({.held = held, .base_revision = base.meta.revision, .sent = sent, .changes = with,
                                        .base = exact, .machine_label = "Bench", .now_ms = now});
        if (!done) std::fprintf(stderr, "commit: %s\n", done.error().c_str());
    };
    const double whole_onto_base = median_ms(runs, [&] { commit(base, &edited, nullptr, nullptr); });
    const double changes_onto_base = median_ms(runs, [&] { commit(base, nullptr, &changes, nullptr); });
    // Here the held document is at revision 8 and the save names 7. The whole document comes with
    // the exact base it was edited from, while the changes go without one.
    const double whole_onto_moved = median_ms(runs, [&] { commit(moved, &edited, nullptr, &base); });
    const double changes_onto_moved = median_ms(runs, [&] { commit(moved, nullptr, &changes, nullptr); });

    // Reading what was sent is the holder's too.
    const std::string document_text = edited.to_json();
    const std::string changes_text = changes.to_json();
    // Both texts are made before the clock starts, so these two figures hold parsing and no
    // writing.
    const double read_whole = median_ms(runs, [&] { (void)kavdb::KavDbDocument::from_json_slice(document_text); });
    const double read_changes = median_ms(runs, [&] { (void)json::read_whole_text<kavdb::Changeset>(changes_text); });

    std::printf("{\"document_bytes\":%zu,\"offcuts\":%zu,\"audit_rows\":%zu,\"jobs\":%zu,\n", document_text.size(),
                edited.offcuts_table.size(), edited.audit_log_table.size(), edited.jobs_table.size());
    std::printf(" \"sent_bytes\":{\"whole_document\":%zu,\"changes_only\":%zu,\"document_and_changes\":%zu},\n",
                whole.size(), small.size(), both.size());
    std::printf(" \"holder_ms\":{\"whole_onto_its_base\":%.2f,\"changes_onto_their_base\":%.2f,"
                "\"whole_onto_moved_with_exact_base\":%.2f,\"changes_onto_moved\":%.2f,"
                "\"read_whole_document\":%.2f,\"read_changes\":%.2f},\"runs\":%d}\n",
                whole_onto_base, changes_onto_base, whole_onto_moved, changes_onto_moved, read_whole, read_changes, runs);
    return 0;
}
