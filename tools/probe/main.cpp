// korva-probe: runs engine readers, writers and functions on JSON from standard input and prints
// one line; on failure "error: <text>" and exit status 1.

#include <cstdio>
#include <fstream>
#include <optional>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "json/command_args.hpp"
#include "json/value.hpp"
#include "kavdb/json_slice.hpp"
#include "invoke.hpp"
#include "registry.hpp"

namespace korva::probe {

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

namespace {

constexpr std::string_view kUsage =
    "usage: korva-probe read <Type> | read-text <Type> | args <command> <key> <Type|list:Type> | "
    "parse | call <function> [--out FILE] | write <Type> | invoke <command> [--events FILE]";

// Writes the file whole or not at all: a temporary file beside it is renamed over it.
Output write_out_file(const std::string& path, const std::string& content) {
    const std::string temporary = path + ".part";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(content.data(), static_cast<std::streamsize>(content.size()));
        file.flush();
        if (!file) {
            std::remove(temporary.c_str());
            return json::failure(fmt::format("cannot write `{}`", path));
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return json::failure(fmt::format("cannot write `{}`", path));
    }
    return fmt::format(R"({{"bytes":{}}})", content.size());
}

Output run_writer(const WriterEntry& writer, std::string_view name, const json::Value& in,
                  const std::optional<std::string>& out_path) {
    if (!out_path && writer.output == WriterOutput::bytes) {
        return json::failure(fmt::format("`{}` writes bytes: give --out FILE", name));
    }
    auto content = writer.write(in);
    if (!content) return content;
    if (out_path) return write_out_file(*out_path, *content);
    return json::to_json_text(*content);
}

Output run(int argc, char** argv, const std::string& input) {
    if (argc < 2) return json::failure(std::string(kUsage));
    const std::string_view verb = argv[1];

    auto parsed = [&]() { return json::parse_command_arguments(input); };
    auto type_named = [&](std::string_view name) -> json::Result<const TypeEntry*> {
        auto it = types().find(name);
        if (it == types().end()) return json::failure(fmt::format("unknown type `{}`", name));
        return &it->second;
    };

    if (verb == "parse" && argc == 2) {
        auto v = parsed();
        if (!v) return json::failure(v.error());
        return json::to_json(*v);
    }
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
        if (!(*entry)->read_text) return json::failure(fmt::format("`{}` has no text form", name));
        return (*entry)->read_text(input);
    }
    if (verb == "args" && argc == 5) {
        std::string_view name = argv[4];
        const bool list = name.starts_with("list:");
        if (list) name.remove_prefix(5);
        auto entry = type_named(name);
        if (!entry) return json::failure(entry.error());
        auto v = parsed();
        if (!v) return json::failure(v.error());
        return list ? (*entry)->list_argument(argv[2], argv[3], *v)
                    : (*entry)->argument(argv[2], argv[3], *v);
    }
    if (verb == "invoke" && argc >= 3) return run_invoke(argc, argv, input);
    if (verb == "call" && (argc == 3 || (argc == 5 && std::string_view(argv[3]) == "--out"))) {
        const std::string_view name = argv[2];
        const std::optional<std::string> out_path =
            argc == 5 ? std::optional<std::string>(argv[4]) : std::nullopt;
        auto call = calls().find(name);
        auto writer = writers().find(name);
        if (call == calls().end() && writer == writers().end()) {
            return json::failure(fmt::format("unknown function `{}`", name));
        }
        if (out_path && writer == writers().end()) {
            return json::failure(fmt::format("`{}` writes no file", name));
        }
        auto v = parsed();
        if (!v) return json::failure(v.error());
        if (!v->is_object()) return json::failure("the input must be a JSON object");
        if (writer != writers().end()) return run_writer(writer->second, name, *v, out_path);
        return call->second(*v);
    }
    return json::failure(std::string(kUsage));
}

}  // namespace
}  // namespace korva::probe

int main(int argc, char** argv) {
    std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    korva::probe::Output out;
    try {
        out = korva::probe::run(argc, argv, input);
    } catch (const std::exception& e) {
        out = korva::json::failure(std::string("internal error: ") + e.what());
    }
    if (!out) {
        std::fputs(("error: " + out.error() + "\n").c_str(), stdout);
        return 1;
    }
    std::fputs((*out + "\n").c_str(), stdout);
    return 0;
}
