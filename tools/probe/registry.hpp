#pragma once

// korva-probe's tables. Every module registers its records and functions in a file of its own
// beside main.cpp:
//
//     KORVA_PROBE_TYPE(StockSheet);                       // read, read-text, args, list:
//     KORVA_PROBE_CALL(effective_stock_sheet, [](const json::Value& in) -> Result<std::string> {...});
//
// A call gets stdin parsed as a JSON object and returns the line to print (JSON or "ok") or
// an error text, printed as "error: <text>". A file writer registers with KORVA_PROBE_WRITER
// and returns the file's content.

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "json/command_args.hpp"
#include "json/record.hpp"
#include "json/result.hpp"
#include "json/text_reader.hpp"

namespace korva::probe {

struct TypeEntry {
    std::function<Result<std::string>(const json::Value&)> read;
    std::function<Result<std::string>(std::string_view)> read_text;  // empty: the type has no text form
    std::function<Result<std::string>(std::string_view, std::string_view, const json::Value&)> argument;
    std::function<Result<std::string>(std::string_view, std::string_view, const json::Value&)> list_argument;
};

using CallFn = std::function<Result<std::string>(const json::Value&)>;
// A verb of its own (`korva-probe <verb> [options]`): its arguments after the verb and stdin.
using VerbFn = std::function<Result<std::string>(std::span<char* const> args, const std::string& input)>;

// A file writer's call: its output goes to `--out FILE` as it is; without that option a text
// output is printed as a JSON string and a byte output is refused.
enum class WriterOutput { text, bytes };
struct WriterEntry {
    WriterOutput output = WriterOutput::text;
    std::function<Result<std::string>(const json::Value&)> write;
};

std::map<std::string, TypeEntry, std::less<>>& types();
std::map<std::string, CallFn, std::less<>>& calls();
std::map<std::string, WriterEntry, std::less<>>& writers();

// Files named after `call <function>`: `--in FILE`, the bytes a call reads (a container, a
// legacy vault), and `--out FILE`, where it writes the bytes it makes. Empty when not given.
struct CallFiles {
    std::string in;
    std::string out;
};
CallFiles& call_files();
// The whole `--in` file, or "this call needs --in FILE" / the reason it cannot be read.
Result<std::string> read_in_file();
// Writes the `--out` file whole; fails without `--out` or when the file cannot be written.
Result<void> write_out_file(std::string_view bytes);
std::map<std::string, VerbFn, std::less<>>& verbs();

struct TypeRegistrar {
    TypeRegistrar(std::string name, TypeEntry entry) { types()[std::move(name)] = std::move(entry); }
};
struct CallRegistrar {
    CallRegistrar(std::string name, CallFn fn) { calls()[std::move(name)] = std::move(fn); }
};
struct WriterRegistrar {
    WriterRegistrar(std::string name, WriterEntry entry) {
        writers()[std::move(name)] = std::move(entry);
    }
};
struct VerbRegistrar {
    VerbRegistrar(std::string name, VerbFn fn) { verbs()[std::move(name)] = std::move(fn); }
};

template <class T>
std::string write(const T& value) {
    return json::to_json_text(value);
}

// The generic entry of a record or enumeration: value rules, text rules, command arguments.
template <class T>
TypeEntry type_entry(bool has_text_form = true) {
    TypeEntry e;
    e.read = [](const json::Value& v) -> Result<std::string> {
        auto r = json::Codec<T>::from_value(v);
        if (!r) return json::failure(r.error());
        return write(*r);
    };
    if (has_text_form) {
        e.read_text = [](std::string_view text) -> Result<std::string> {
            auto r = json::read_whole_text<T>(text);
            if (!r) return json::failure(r.error());
            return write(*r);
        };
    }
    e.argument = [](std::string_view command, std::string_view key, const json::Value& args) -> Result<std::string> {
        auto r = json::deserialize_value<T>(command, key, args);
        if (!r) return json::failure(r.error());
        return write(*r);
    };
    e.list_argument = [](std::string_view command, std::string_view key,
                         const json::Value& args) -> Result<std::string> {
        auto r = json::deserialize_value<std::vector<T>>(command, key, args);
        if (!r) return json::failure(r.error());
        return write(*r);
    };
    return e;
}

// Rectangles as [{"x":…,"y":…,"width":…,"height":…},…].
template <class Rects>
std::string rects_text(const Rects& rects) {
    std::string out = "[";
    bool first = true;
    for (const auto& r : rects) {
        out += fmt::format("{}{{\"x\":{},\"y\":{},\"width\":{},\"height\":{}}}", first ? "" : ",",
                           r.x, r.y, r.width, r.height);
        first = false;
    }
    return out + "]";
}

// One named input of a call, read by its type's value rules.
template <class T>
Result<T> input(const json::Value& in, std::string_view key) {
    const json::Value* v = in.find(key);
    if (v == nullptr) return json::failure(fmt::format("missing input `{}`", key));
    auto r = json::Codec<T>::from_value(*v);
    if (!r) return json::failure(fmt::format("input `{}`: {}", key, r.error()));
    return r;
}

// An input that may be left out.
template <class T>
Result<T> input_or(const json::Value& in, std::string_view key, T fallback) {
    if (in.find(key) == nullptr) return fallback;
    return input<T>(in, key);
}

}  // namespace korva::probe

#define KORVA_PROBE_CONCAT2(a, b) a##b
#define KORVA_PROBE_CONCAT(a, b) KORVA_PROBE_CONCAT2(a, b)
#define KORVA_PROBE_TYPE(T)                                                                   \
    static const ::korva::probe::TypeRegistrar KORVA_PROBE_CONCAT(probe_type_, __LINE__)(     \
        #T, ::korva::probe::type_entry<T>())
#define KORVA_PROBE_TYPE_NO_TEXT(T)                                                           \
    static const ::korva::probe::TypeRegistrar KORVA_PROBE_CONCAT(probe_type_, __LINE__)(     \
        #T, ::korva::probe::type_entry<T>(false))
#define KORVA_PROBE_WRITER(name, output, ...)                                                \
    static const ::korva::probe::WriterRegistrar KORVA_PROBE_CONCAT(probe_writer_, __LINE__)( \
        #name, ::korva::probe::WriterEntry{::korva::probe::WriterOutput::output, __VA_ARGS__})
#define KORVA_PROBE_VERB(name, ...)                                                           \
    static const ::korva::probe::VerbRegistrar KORVA_PROBE_CONCAT(probe_verb_, __LINE__)(     \
        #name, __VA_ARGS__)
#define KORVA_PROBE_CALL(name, ...)                                                           \
    static const ::korva::probe::CallRegistrar KORVA_PROBE_CONCAT(probe_call_, __LINE__)(     \
        #name, __VA_ARGS__)
