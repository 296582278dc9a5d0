// korva-probe: runs engine readers, writers and functions on JSON from standard input and prints
// one line; on failure "error: <text>" and exit status 1.

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "json/command_args.hpp"
#include "json/result.hpp"
#include "json/value.hpp"
#include "kavdb/json_slice.hpp"
#include "platform/files.hpp"
#include "invoke.hpp"
#include "registry.hpp"

namespace korva::probe {

// Turns one command line and the whole of standard input into one line of text. The tables start
// empty and are filled by registrar objects in other files during static initialization, so each
// table lives inside its function and is built on first use, whatever order those files initialize
// in. main reads the input and hands it to run, which picks a branch by verb and argument count
// and looks names up in the tables. The --in and --out paths are shared state: run stores them
// before a call starts, and the file helpers read them later.
std::map<std::string, TypeEntry, std::less<>>& types() {
    static std::map<std::string, TypeEntry, std::less<>> table;
    return table;
}

std::map<std::string, CallFn, std::less<>>& calls() {
    static std::map<std::string, CallFn, std::less<>> table;
    return table;
}

std::map<std::string, WriterEntry, std::less<>>& writers() {
    static std::map<std::string, WriterEntry, std::less<>> table;
    return table;
}

CallFiles& call_files() {
    static CallFiles files;
    return files;
}

std::map<std::string, VerbFn, std::less<>>& verbs() {
    static std::map<std::string, VerbFn, std::less<>> table;
    return table;
}

namespace {
// Set once a call has written its `--out` file; a call given `--out` that writes none is an error.
bool out_written = false;
}  // namespace

Result<std::string> read_in_file() {
    const std::string& path = call_files().in;
    if (path.empty()) return json::failure("this call needs --in FILE");
    auto content = platform::read_whole_file(path);
    if (!content) return json::failure(fmt::format("cannot read `{}`", path));
    return std::move(*content);
}

// Written whole or not at all, as the application writes its files.
Result<void> write_out_file(std::string_view bytes) {
    const std::string& path = call_files().out;
    if (path.empty()) return json::failure("this call needs --out FILE");
    if (!platform::write_file_atomically(path, bytes, platform::kUserFileMode)) {
        return json::failure(fmt::format("cannot write `{}`", path));
    }
    // Set only after the write succeeded; run checks it once the call returns.
    out_written = true;
    return {};
}

namespace {

// `--in FILE` and `--out FILE` after `call <function>`, in any order.
bool read_call_options(int argc, char** argv) {
    // Options start at argv[3], after the verb and function name, and are taken in pairs. A name
    // without a value, as in `call f --in a --out`, returns false, and run then falls through to
    // the usage text. A repeated option keeps its last value.
    for (int i = 3; i < argc; i += 2) {
        if (i + 1 >= argc) return false;
        const std::string_view option = argv[i];
        if (option == "--in") {
            call_files().in = argv[i + 1];
        } else if (option == "--out") {
            call_files().out = argv[i + 1];
        } else {
            return false;
        }
    }
    return true;
}

constexpr std::string_view kUsage =
    "usage: korva-probe read <Type> | read-text <Type> | args <command> <key> <Type|list:Type> | "
    "parse | call <function> [--in FILE] [--out FILE] | write <Type> | invoke <command> [--events FILE] | "
    "optimize [--threads N] [--events FILE] [--cancel-after-ms N]";

Result<std::string> run_writer(const WriterEntry& writer, std::string_view name, const json::Value& in) {
    const bool to_file = !call_files().out.empty();
    // Checked before the writer runs, so a refused byte output costs no work.
    if (!to_file && writer.output == WriterOutput::bytes) {
        return json::failure(fmt::format("`{}` writes bytes: give --out FILE", name));
    }
    auto content = writer.write(in);
    if (!content) return content;
    if (!to_file) return json::to_json_text(*content);
    if (auto written = write_out_file(*content); !written) return json::failure(written.error());
    // Doubled braces are literal in the format string: 12 bytes of content print {"bytes":12}.
    return fmt::format(R"({{"bytes":{}}})", content->size());
}

Result<std::string> run(int argc, char** argv, const std::string& input) {
    if (argc < 2) return json::failure(std::string(kUsage));
    const std::string_view verb = argv[1];

    // Parsing waits until a branch asks for it, because read-text and the registered verbs take
    // the input raw.
    auto parsed = [&]() { return json::parse_command_arguments(input); };
    auto type_named = [&](std::string_view name) -> Result<const TypeEntry*> {
        auto it = types().find(name);
        if (it == types().end()) return json::failure(fmt::format("unknown type `{}`", name));
        // The pointer stays valid after the lambda returns, since map nodes do not move when
        // others are added.
        return &it->second;
    };

    if (verb == "parse" && argc == 2) {
        auto v = parsed();
        if (!v) return json::failure(v.error());
        return json::to_json(*v);
    }
    // Both verbs do the same here: the entry's read function decodes the value and writes the
    // decoded record back as JSON.
    if ((verb == "read" || verb == "write") && argc == 3) {
        const std::string_view name = argv[2];
        auto v = parsed();
        if (!v) return json::failure(v.error());
        if (name == "Value") return json::to_json(*v);
        auto entry = type_named(name);
        if (!entry) return json::failure(entry.error());
        return (*entry)->read(*v);
    }
    if (verb == "read-text" && argc == 3) {
        const std::string_view name = argv[2];
        if (name == "Value") {
            auto v = kavdb::parse_json_slice(input);
            if (!v) return json::failure(v.error());
            return json::to_json(*v);
        }
        auto entry = type_named(name);
        if (!entry) return json::failure(entry.error());
        // Calling an empty std::function would throw, so a type registered without a text form is
        // answered here.
        if (!(*entry)->read_text) return json::failure(fmt::format("`{}` has no text form", name));
        return (*entry)->read_text(input);
    }
    if (verb == "args" && argc == 5) {
        std::string_view name = argv[4];
        const bool list = name.starts_with("list:");
        // Drops the five characters of the prefix: `list:PlateRow` looks up `PlateRow` and then
        // reads an array of it.
        if (list) name.remove_prefix(5);
        auto entry = type_named(name);
        if (!entry) return json::failure(entry.error());
        auto v = parsed();
        if (!v) return json::failure(v.error());
        return list ? (*entry)->list_argument(argv[2], argv[3], *v)
                    : (*entry)->argument(argv[2], argv[3], *v);
    }
    if (verb == "invoke" && argc >= 3) return run_invoke(argc, argv, input);
    // The options are stored as part of this condition, so they are in place before any call or
    // writer runs.
    if (verb == "call" && argc >= 3 && read_call_options(argc, argv)) {
        const std::string_view name = argv[2];
        auto call = calls().find(name);
        auto writer = writers().find(name);
        if (call == calls().end() && writer == writers().end()) {
            return json::failure(fmt::format("unknown function `{}`", name));
        }
        auto v = parsed();
        if (!v) return json::failure(v.error());
        if (!v->is_object()) return json::failure("the input must be a JSON object");
        // A name found in both tables runs as a writer.
        if (writer != writers().end()) return run_writer(writer->second, name, *v);
        auto out = call->second(*v);
        // A call that failed keeps its own error; only a successful one is checked for the missing
        // file.
        if (out && !call_files().out.empty() && !out_written) {
            return json::failure(fmt::format("`{}` writes no file", name));
        }
        return out;
    }
    // Looked up last, so the built-in forms above win. With argc 2 the span is empty; `optimize
    // --threads 4` passes two arguments.
    if (auto it = verbs().find(verb); it != verbs().end()) {
        return it->second(std::span<char* const>(argv + 2, static_cast<std::size_t>(argc - 2)), input);
    }
    return json::failure(std::string(kUsage));
}

}  // namespace
}  // namespace korva::probe

int main(int argc, char** argv) {
    // Started again by the storage commands as one of the two daemons, as korva would be.
    if (auto daemon = korva::probe::run_as_daemon(argc, argv)) return *daemon;
    korva::probe::use_self_as_daemon();
    // Reads to end of input for every verb, whitespace included, so the caller must close the
    // stream even when the verb ignores it. The extra parentheses keep this from being parsed as a
    // function declaration.
    std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    korva::Result<std::string> out;
    try {
        out = korva::probe::run(argc, argv, input);
    } catch (const std::exception& e) {
        out = korva::json::failure(std::string("internal error: ") + e.what());
    }
    if (!out) {
        // Errors go to standard output as well; the exit status tells them from results.
        std::fputs(("error: " + out.error() + "\n").c_str(), stdout);
        return 1;
    }
    std::fputs((*out + "\n").c_str(), stdout);
    return 0;
}
