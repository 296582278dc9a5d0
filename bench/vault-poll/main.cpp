// A poll of an unchanged shared vault against a poll after another station wrote it (README.md).

#include <algorithm>
#include <chrono>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "json/result.hpp"
#include "kavdb/document.hpp"
#include "platform/files.hpp"
#include "storage/data_folder.hpp"
#include "storage/station.hpp"
#include "storage/storage_config.hpp"
#include "storage/vault_commands.hpp"
#include "storage/vault_files.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The times come by value, so sorting leaves the caller's order alone. They must not be empty;
// with the default 30 polls the median is the 16th fastest.
void report(const char* what, std::vector<double> times) {
    std::ranges::sort(times);
    fmt::print("{:<34} median {:8.3f} ms   slowest {:8.3f} ms   ({} polls)\n", what, times[times.size() / 2],
               times.back(), times.size());
}

int fail(const std::string& text) {
    fmt::print(stderr, "{}\n", text);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace korva;
    std::string document_path;
    int polls = 30;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--document") document_path = argv[i + 1];
        // Zero and negative counts become 1, so report has a time to show.
        if (key == "--polls") polls = std::max(1, std::stoi(argv[i + 1]));
    }
    if (document_path.empty()) return fail("korva-bench-vault-poll --document FILE.json [--polls N]");
    auto text = platform::read_whole_file(document_path);
    if (!text) return fail(text.error());
    auto read = kavdb::KavDbDocument::from_json_slice(*text);
    if (!read) return fail(read.error());
    kavdb::KavDbDocument document = std::move(*read);

    // The process id keeps runs at the same time out of each other's folders.
    const fs::path root = fs::temp_directory_path() / fmt::format("korva-bench-vault-poll-{}", ::getpid());
    const fs::path vault = root / "share" / "workshop.kavdb";
    // The new vault is written here, outside the share folder but under the same root, so that a
    // rename can put the finished file in place in one step.
    const fs::path other = root / "other.kavdb";
    fs::create_directories(vault.parent_path());
    storage::ShopServerManagedState station;
    station.set_data_dir(root / "station");
    storage::StorageConfig config;
    config.mode = storage::StorageMode::CUSTOM_FILE_PATH;
    config.custom_vault_path = vault.string();
    config.machine_label = "Saw-A";
    // The config goes into the folder the station was given as its data folder, before the vault
    // is loaded.
    if (auto saved = storage::save_storage_config(root / "station", config); !saved) return fail(saved.error());

    // Each write goes on the one before, as another station's saves do.
    kavdb::KavDbMeta last = document.meta;
    // Every write starts from the document as read, so the content stays the same and only its
    // meta moves on. The caller renames the result onto the vault, which keeps sealing and writing
    // out of the timed part.
    const auto write_as_other_station = [&](std::uint64_t revision) -> Result<void> {
        kavdb::KavDbDocument next = document;
        next.meta.revision = revision;
        kavdb::stamp_write(next.meta, last);
        last = next.meta;
        auto sealed = storage::seal_document(next);
        if (!sealed) return std::unexpected(sealed.error());
        return storage::write_vault_with_backups(other, *sealed, root / "backups", {.rotate_backups = false});
    };
    // A document at revision 0 is first written as revision 1.
    if (auto written = write_as_other_station(document.meta.revision == 0 ? 1 : document.meta.revision); !written) {
        return fail(written.error());
    }
    fs::rename(other, vault);
    const main::AppHandle app(nullptr);
    auto loaded = storage::load_workspace_vault(app, station);
    // There are two ways to have nothing: the load failed with a text, or it succeeded without a
    // document.
    if (!loaded || !*loaded) return fail(loaded ? "no document" : loaded.error());
    std::uint64_t known = (*loaded)->document.meta.revision;
    fmt::print("vault: {} bytes, revision {}\n", fs::file_size(vault), known);

    std::vector<double> unchanged;
    for (int i = 0; i < polls; ++i) {
        const auto start = Clock::now();
        // The revision asked about stays the same through this loop, so an update reported here
        // would mean the wrong path was timed.
        auto polled = storage::check_vault_sync(app, station, known);
        unchanged.push_back(ms_since(start));
        if (!polled || polled->updated) return fail("an unchanged poll read a change");
    }
    std::vector<double> changed;
    for (int i = 0; i < polls; ++i) {
        // The write and the rename come before the clock starts. With revision 7 known, 8 is
        // written, the poll must return it, and 8 is then what the next round builds on.
        if (auto written = write_as_other_station(known + 1); !written) return fail(written.error());
        fs::rename(other, vault);
        const auto start = Clock::now();
        auto polled = storage::check_vault_sync(app, station, known);
        changed.push_back(ms_since(start));
        if (!polled || !polled->updated || !polled->document) return fail("a changed poll missed the change");
        known = polled->document->meta.revision;
    }
    report("poll, file unchanged", unchanged);
    report("poll, file written by another", changed);
    std::error_code ignored;
    // The error_code form doesn't throw, so a folder that can't be removed leaves the finished
    // measurement a success.
    fs::remove_all(root, ignored);
    return 0;
}
