#pragma once

// What a record's header needs to describe its JSON form: the field table's vocabulary, the
// enumeration name tables and the declarations of a record's entries. The generic readers and
// writer that derive the entries from the table are in json/record.hpp, which only the files
// that define the entries (KORVA_JSON_RECORD_DEFINE) or read other types need.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "json/result.hpp"

namespace korva::json {

class Value;
class TextReader;

// What a missing key or a short array means for a field.
enum class Presence : std::uint8_t {
    required,   // object: "missing field"; array: length error
    optional,   // object: none; array: the element must be present (it may be null)
    defaulted,  // object and array: the member's initial value
};
// What the writer leaves out.
enum class Omit : std::uint8_t { never, when_none, when_empty };

inline constexpr Presence required = Presence::required;
inline constexpr Presence optional = Presence::optional;
inline constexpr Presence defaulted = Presence::defaulted;
inline constexpr Omit omit_when_none = Omit::when_none;
inline constexpr Omit omit_when_empty = Omit::when_empty;

template <class R, class T>
struct Field {
    using record_type = R;
    using value_type = T;
    std::string_view key;
    T R::*member;
    Presence presence;
    Omit omit;
};

template <class R, class T>
constexpr Field<R, T> field(std::string_view key, T R::*member, Presence presence = Presence::required,
                            Omit omit = Omit::never) {
    return Field<R, T>{key, member, presence, omit};
}

// Enumerations: JSON names in declaration order and the run description's text forms.
template <class E>
struct EnumNames;  // static constexpr std::string_view type_name; names[]; texts[]

template <class T>
concept JsonEnum = std::is_enum_v<T> && requires { EnumNames<T>::names; };

template <class T>
concept JsonRecord = requires {
    T::json_name;
    T::json_fields();
};

template <class T>
concept JsonVariant = requires {
    T::json_name;
    T::json_variant_names;
    typename T::Alternatives;
};

template <JsonEnum E>
constexpr std::string_view enum_name(E value) {
    return EnumNames<E>::names[static_cast<std::size_t>(value)];
}

template <JsonEnum E>
constexpr std::string_view enum_text(E value) {
    return EnumNames<E>::texts[static_cast<std::size_t>(value)];
}

}  // namespace korva::json

// The named entries of a record, all derived from its field table. The class declares them; one
// source file defines them (KORVA_JSON_RECORD_DEFINE), so the readers are compiled once rather
// than in every file that includes the record.
#define KORVA_JSON_RECORD(T)                                                                      \
    static ::korva::Result<T> from_value(const ::korva::json::Value& v);                          \
    static ::korva::Result<T> from_value_seq(const ::korva::json::Value& v);                      \
    static ::korva::Result<T> from_json_text(::korva::json::TextReader& in);                      \
    static std::size_t visit_field(std::string_view key);                                         \
    void to_json(std::string& out) const;                                                         \
    std::string to_json() const;

// The record as a command argument; defined with KORVA_JSON_ARGUMENT_DEFINE (json/command_args.hpp).
#define KORVA_JSON_ARGUMENT(T)                                                                   \
    static ::korva::Result<T> deserialize_value(                                                 \
        std::string_view command, std::string_view key, const ::korva::json::Value& args);
