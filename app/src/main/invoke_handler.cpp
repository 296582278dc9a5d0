/*
 * Looks a command up by its exact name and runs its wrapper, either at once on the calling thread
 * or as a job on the blocking pool. Both routes pass through run_guarded, which turns exceptions
 * into error text, and the result goes to the call's answer. The guard also publishes the call's
 * page in a thread-local pointer, so calling_page works on whichever thread runs the body.
 */
#include "main/invoke_handler.hpp"

#include <array>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include <fmt/format.h>

#include "json/result.hpp"

namespace korva::main {
namespace {

thread_local const std::string* current_page = nullptr;

// Anything that escapes a body becomes the command's error text; nothing crosses into the shell.
Result<std::string> run_guarded(const CommandRow& row, const AppHandle& app, const Call& call) {
    const commands::CommandArgs& args = call.args;
    struct PageScope {
        const std::string* outer = current_page;
        explicit PageScope(const std::string& page) { current_page = &page; }
        // Puts back the previous page instead of null, so a guarded run nested in another on the
        // same thread leaves the outer body's page in place.
        ~PageScope() { current_page = outer; }
    } scope(call.page);
    try {
        return row.wrapper(row, app, args);
    } catch (const std::bad_alloc&) {
        // This handler must stay ahead of the std::exception one, which would otherwise catch
        // bad_alloc too.
        return std::unexpected(fmt::format("not enough memory for command {}", row.name));
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    } catch (...) {
        return std::unexpected(fmt::format("command {} failed", row.name));
    }
}

// Rows grouped by name length, so a name is compared only with names as long as itself.
struct NameIndex {
    std::vector<std::vector<const CommandRow*>> by_length;

    NameIndex() {
        for (const auto& row : command_table()) {
            // A name of 12 characters needs slot 12, hence 13 slots; lengths that no row has keep
            // an empty group.
            if (by_length.size() <= row.name.size()) by_length.resize(row.name.size() + 1);
            by_length[row.name.size()].push_back(&row);
        }
    }
};

}  // namespace

const std::string& calling_page() {
    static const std::string none;
    return current_page != nullptr ? *current_page : none;
}

const CommandRow* find_command(std::string_view name) {
    static const NameIndex index;
    // Lengths past the longest row have no slot, so this test must precede the indexing.
    if (name.size() >= index.by_length.size()) return nullptr;
    for (const CommandRow* row : index.by_length[name.size()]) {
        if (row->name == name) return row;
    }
    return nullptr;
}

std::string command_not_found(std::string_view name) {
    return fmt::format("Command {} not found", name);
}

bool invoke_handler(Call& call, const AppHandle& app, BlockingPool& pool) {
    const CommandRow* row = find_command(call.command);
    if (row == nullptr) return false;
    if (row->runs == RunKind::call) {
        call.answer(run_guarded(*row, app, call));
        return true;
    }
    // The task owns the call until it has answered it; the dispatcher keeps no handle.
    auto task = std::make_shared<Call>(std::move(call));
    // The job copies the shared pointer, so the local one can still answer if the pool refuses the
    // job. The app handle is held by reference and must outlive the job.
    auto job = [row, &app, task] { task->answer(run_guarded(*row, app, *task)); };
    auto started = row->runs == RunKind::file_task      ? pool.submit_in_order(std::move(job), Lane::files)
                   : row->runs == RunKind::station_task ? pool.submit_in_order(std::move(job), Lane::station)
                                                        : pool.submit(std::move(job));
    if (!started) {
        task->answer(std::unexpected(fmt::format("görev çalıştırma hatası: {}", started.error())));
    }
    return true;
}

}  // namespace korva::main
