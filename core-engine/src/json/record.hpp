/*
 * Reads and writes C++ values as JSON through one customization point, Codec<T>, specialized for
 * each kind of type. A codec reads from a parsed Value or straight from a TextReader, names what
 * it expects for error messages, and appends compact text to a string. The codecs of lists,
 * optionals, boxes, records and variants call the codecs of what they hold, so nested data is
 * handled by recursion. Reads return a Result, and the first failure ends the whole read. On the
 * text path each enter() at an opening bracket needs its leave() after the closing one, or the
 * nesting count drifts.
 */
#pragma once

// The record layer. A record describes its JSON form once, as a field table:
//
//     static constexpr std::string_view json_name = "StockSheet";
//     static constexpr auto json_fields() {
//         return std::tuple{json::field("id", &StockSheet::id), ...};
//     }
//     KORVA_JSON_RECORD(StockSheet)
//
// From the table the code below derives the object-form and array-form readers of a parsed value,
// the reader straight from text, the key matcher and the compact writer. Defaults are the record's
// own member initializers. Enumerations name their values through EnumNames<E>; externally tagged
// variants (the cut tree) list their alternatives' names in json_variant_names.

#include <algorithm>
#include <array>
#include <bitset>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "json/box.hpp"
#include "json/field_table.hpp"
#include "json/result.hpp"
#include "json/text_reader.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"

namespace korva::json {

// Left undefined on purpose of the lookup: a type that no specialization matches fails to compile
// where its codec is used.
template <class T>
struct Codec;

// "`A`", "`A` or `B`", "one of `A`, `B`, `C`".
template <std::size_t N>
std::string expected_names(const std::array<std::string_view, N>& names) {
    if constexpr (N == 1) {
        return fmt::format("`{}`", names[0]);
    } else if constexpr (N == 2) {
        return fmt::format("`{}` or `{}`", names[0], names[1]);
    } else {
        std::string out = "one of ";
        for (std::size_t i = 0; i < N; ++i) {
            if (i > 0) out += ", ";
            out += fmt::format("`{}`", names[i]);
        }
        return out;
    }
}

inline std::string invalid_type(const Value& found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe(found), expected);
}

// ---- enumerations ----------------------------------------------------------------------------

// The value of a name, or "unknown variant `{}`, expected {}".
template <JsonEnum E>
Result<E> enum_visit_field(std::string_view name) {
    const auto& names = EnumNames<E>::names;
    // The position in names is cast to the enumerator, so names must follow the declaration order
    // and the enumerators must count up from 0 without gaps.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return static_cast<E>(i);
    }
    return failure(fmt::format("unknown variant `{}`, expected {}", name, expected_names(names)));
}

// Reads a value either as its bare name or as an object with that name as its single key and null
// as the content. Writing gives the bare name.
template <JsonEnum E>
struct Codec<E> {
    static std::string expected() { return "string or map"; }

    static Result<E> from_value(const Value& v) {
        if (v.is_string()) return enum_visit_field<E>(v.as_string());
        if (v.is_object()) {
            const auto& object = v.as_object();
            // An empty object names no value and one with several keys names more than one, so
            // both are refused.
            if (object.size() != 1) {
                return failure("invalid value: map, expected map with a single key");
            }
            auto value = enum_visit_field<E>(object.begin()->first);
            if (!value) return value;
            // An enumerator carries no content, so null is the one thing its member may hold.
            if (!object.begin()->second.is_null()) {
                return failure(invalid_type(object.begin()->second, "unit"));
            }
            return value;
        }
        return failure(invalid_type(v, expected()));
    }

    static Result<E> from_text(TextReader& in) {
        in.skip_whitespace();
        if (in.at_end()) return failure(in.fail_here("EOF while parsing a value"));
        if (in.peek() == '"') {
            auto name = in.string_token();
            if (!name) return failure(name.error());
            auto value = enum_visit_field<E>(*name);
            // enum_visit_field knows nothing of the reader, so its bare message goes through
            // fail_here to become an error of the text being read.
            if (!value) return failure(in.fail_here(value.error()));
            return value;
        }
        if (in.peek() != '{') return failure(in.fail_at_peek("expected value"));
        if (auto r = in.enter(); !r) return failure(r.error());
        in.advance();
        in.skip_whitespace();
        if (in.at_end()) return failure(in.fail_here("EOF while parsing an object"));
        // Tested before the quote, so that an empty object is reported as a missing value and not
        // as a key of the wrong type.
        if (in.peek() == '}') return failure(in.fail_at_peek("expected value"));
        if (in.peek() != '"') return failure(in.fail_at_peek("key must be a string"));
        auto name = in.string_token();
        if (!name) return failure(name.error());
        auto value = enum_visit_field<E>(*name);
        if (!value) return failure(in.fail_here(value.error()));
        in.skip_whitespace();
        if (in.at_end()) return failure(in.fail_here("EOF while parsing an object"));
        if (in.peek() != ':') return failure(in.fail_at_peek("expected `:`"));
        in.advance();
        // Three outcomes: a failure, a null that has been consumed, or false when something other
        // than null comes next.
        auto is_null = in.read_null_if_present();
        if (!is_null) return failure(is_null.error());
        if (!*is_null) return failure(in.invalid_type_here("unit"));
        in.skip_whitespace();
        if (in.at_end()) return failure(in.fail_here("EOF while parsing an object"));
        // A second member would show up here as a comma and is refused, which keeps the single-key
        // rule of from_value.
        if (in.peek() != '}') return failure(in.fail_at_peek("expected value"));
        in.advance();
        // Pairs with the enter() above. The failure returns skip it because a failed read is
        // passed up and not resumed.
        in.leave();
        return value;
    }

    static void write(std::string& out, E value) { write_string(out, enum_name(value)); }
};

// ---- scalars ---------------------------------------------------------------------------------

template <>
struct Codec<std::string> {
    static std::string expected() { return "a string"; }
    static Result<std::string> from_value(const Value& v) {
        if (!v.is_string()) return failure(invalid_type(v, expected()));
        return v.as_string();
    }
    static Result<std::string> from_text(TextReader& in) { return in.read_string(); }
    static void write(std::string& out, const std::string& s) { write_string(out, s); }
};

template <>
struct Codec<bool> {
    static std::string expected() { return "a boolean"; }
    static Result<bool> from_value(const Value& v) {
        if (!v.is_bool()) return failure(invalid_type(v, expected()));
        return v.as_bool();
    }
    static Result<bool> from_text(TextReader& in) { return in.read_bool(); }
    static void write(std::string& out, bool b) { out += b ? "true" : "false"; }
};

// The constraint names the exact types, so a bool or a signed integer never lands in this codec.
template <class U>
    requires(std::same_as<U, std::uint8_t> || std::same_as<U, std::uint16_t> ||
             std::same_as<U, std::uint32_t> || std::same_as<U, std::uint64_t>)
struct Codec<U> {
    static std::string expected() {
        if constexpr (std::same_as<U, std::uint8_t>) return "u8";
        if constexpr (std::same_as<U, std::uint16_t>) return "u16";
        if constexpr (std::same_as<U, std::uint32_t>) return "u32";
        return "u64";
    }
    static Result<U> from_value(const Value& v) {
        if (v.is_u64()) {
            // The range is tested before the cast. For a u8 field, 300 fails with "invalid value:
            // integer `300`, expected u8" instead of wrapping to 44.
            if (v.as_u64() > std::numeric_limits<U>::max()) {
                return failure(fmt::format("invalid value: integer `{}`, expected {}", v.as_u64(),
                                           expected()));
            }
            return static_cast<U>(v.as_u64());
        }
        // An integer held as signed is refused too, but the message still quotes the number.
        // Values of other types get the type error below.
        if (v.is_i64()) {
            return failure(
                fmt::format("invalid value: integer `{}`, expected {}", v.as_i64(), expected()));
        }
        return failure(invalid_type(v, expected()));
    }
    static Result<U> from_text(TextReader& in) {
        // Each width has its own reader function, so on this path the range test is left to
        // TextReader.
        if constexpr (std::same_as<U, std::uint8_t>) {
            return in.read_u8();
        } else if constexpr (std::same_as<U, std::uint16_t>) {
            return in.read_u16();
        } else if constexpr (std::same_as<U, std::uint32_t>) {
            return in.read_u32();
        } else {
            return in.read_u64();
        }
    }
    static void write(std::string& out, U value) { write_u64(out, value); }
};

template <>
struct Codec<double> {
    static std::string expected() { return "f64"; }
    static Result<double> from_value(const Value& v) {
        // The test asks for a number of whatever kind, not for a float, and number_as_f64 does the
        // conversion.
        if (!v.is_number()) return failure(invalid_type(v, expected()));
        return v.number_as_f64();
    }
    static Result<double> from_text(TextReader& in) { return in.read_f64(); }
    // A NaN or an infinity is written as null, which a plain double field does not read back.
    static void write(std::string& out, double d) { write_f64(out, d); }
};

// Any value as it stands: what a record holds when it carries another record's fields.
template <>
struct Codec<Value> {
    static std::string expected() { return "any value"; }
    static Result<Value> from_value(const Value& v) { return v; }
    static Result<Value> from_text(TextReader& in) { return in.parse_value(); }
    static void write(std::string& out, const Value& v) { write_value(out, v); }
};

// ---- optional, list, box ---------------------------------------------------------------------

template <class T>
struct Codec<std::optional<T>> {
    // Names just the inner type, although null is accepted as well.
    static std::string expected() { return Codec<T>::expected(); }
    static Result<std::optional<T>> from_value(const Value& v) {
        // Null gives an empty optional. An absent key never gets this far: the record reader then
        // leaves the member at its initial value.
        if (v.is_null()) return std::optional<T>{};
        auto inner = Codec<T>::from_value(v);
        if (!inner) return failure(std::move(inner.error()));
        return std::optional<T>(std::move(*inner));
    }
    static Result<std::optional<T>> from_text(TextReader& in) {
        // The null test has to come first. When it gives false, the inner codec starts reading at
        // the same value.
        auto is_null = in.read_null_if_present();
        if (!is_null) return failure(is_null.error());
        if (*is_null) return std::optional<T>{};
        auto inner = Codec<T>::from_text(in);
        if (!inner) return failure(std::move(inner.error()));
        return std::optional<T>(std::move(*inner));
    }
    static void write(std::string& out, const std::optional<T>& v) {
        if (v) {
            Codec<T>::write(out, *v);
        } else {
            out += "null";
        }
    }
};

// A list read from a parsed array reserves room for its elements up front, but never more
// than this many bytes of them: a longer list grows while it is filled.
inline constexpr std::size_t kMaxListReservationBytes = 1024 * 1024;

template <class T>
struct Codec<std::vector<T>> {
    static std::string expected() { return "a sequence"; }
    // The first bad element fails the whole list; a partly filled list is never returned.
    static Result<std::vector<T>> from_value(const Value& v) {
        if (!v.is_array()) return failure(invalid_type(v, expected()));
        std::vector<T> out;
        // The cap counts bytes, so the number of elements depends on their size: for 64-byte
        // elements at most 1,048,576 / 64 = 16,384 are reserved, however long the array is. An
        // element type larger than the cap reserves nothing.
        out.reserve(std::min(v.as_array().size(), kMaxListReservationBytes / sizeof(T)));
        for (const auto& element : v.as_array()) {
            auto item = Codec<T>::from_value(element);
            if (!item) return failure(std::move(item.error()));
            out.push_back(std::move(*item));
        }
        return out;
    }
    static Result<std::vector<T>> from_text(TextReader& in) {
        in.skip_whitespace();
        if (in.at_end()) return failure(in.fail_here("EOF while parsing a value"));
        if (in.peek() != '[') return failure(in.invalid_type_here(expected()));
        if (auto r = in.enter(); !r) return failure(r.error());
        in.advance();
        std::vector<T> out;
        in.skip_whitespace();
        if (in.at_end()) return failure(in.fail_here("EOF while parsing a list"));
        // The loop below reads an element before it looks for a closing bracket, so an empty list
        // must be finished here, with its own leave().
        if (in.peek() == ']') {
            in.advance();
            in.leave();
            return out;
        }
        while (true) {
            auto item = Codec<T>::from_text(in);
            if (!item) return failure(std::move(item.error()));
            out.push_back(std::move(*item));
            // True means the bracket has been consumed, false that another element follows.
            auto closed = in.next_in_array();
            if (!closed) return failure(closed.error());
            if (*closed) break;
        }
        in.leave();
        return out;
    }
    static void write(std::string& out, const std::vector<T>& list) {
        out.push_back('[');
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i > 0) out.push_back(',');
            Codec<T>::write(out, list[i]);
        }
        out.push_back(']');
    }
};

// A box leaves no trace in the JSON: it reads and writes as the value it holds. Through it a type
// can contain itself, as the nodes of a cut tree do.
template <class T>
struct Codec<Box<T>> {
    static std::string expected() { return Codec<T>::expected(); }
    static Result<Box<T>> from_value(const Value& v) {
        auto inner = Codec<T>::from_value(v);
        if (!inner) return failure(std::move(inner.error()));
        return Box<T>(std::move(*inner));
    }
    static Result<Box<T>> from_text(TextReader& in) {
        auto inner = Codec<T>::from_text(in);
        if (!inner) return failure(std::move(inner.error()));
        return Box<T>(std::move(*inner));
    }
    // The box must hold a value. A moved-from box is empty, and *v would dereference a null
    // pointer.
    static void write(std::string& out, const Box<T>& v) { Codec<T>::write(out, *v); }
};

// ---- records ---------------------------------------------------------------------------------

template <JsonRecord R>
constexpr std::size_t field_count() {
    return std::tuple_size_v<decltype(R::json_fields())>;
}

// The fields that have a place in the array form: the leading `json_array_length` of a record
// that names one (fields added after its array form was fixed are read and written by key only,
// so readers of the array form keep their length), else all.
template <JsonRecord R>
constexpr std::size_t array_field_count() {
    if constexpr (requires { R::json_array_length; }) {
        // With 12 fields and a json_array_length of 10, indexes 0 to 9 are read from an array,
        // while 10 and 11 keep their initial values there. The assertion stops a length that would
        // index past the field table.
        static_assert(R::json_array_length <= field_count<R>());
        return R::json_array_length;
    } else {
        return field_count<R>();
    }
}

namespace detail {

// The keys of a record's fields in table order, and the rule for each missing key.
template <JsonRecord R>
inline constexpr auto kFieldKeys = std::apply(
    [](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.key...}; },
    R::json_fields());
// Index i means the same table entry here, in kFieldKeys and in a seen bitset. Both arrays come
// from json_fields(), so they cannot get out of step.
template <JsonRecord R>
inline constexpr auto kFieldPresence = std::apply(
    [](const auto&... f) { return std::array<Presence, sizeof...(f)>{f.presence...}; },
    R::json_fields());

// The index of a key in keys, or keys.size().
std::size_t find_key(std::span<const std::string_view> keys, std::string_view key);

// "missing field `{}`" for the first required field not seen.
Result<void> missing_required(std::span<const std::string_view> keys,
                              std::span<const Presence> presence, const std::bitset<64>& seen);

std::string record_expected(std::string_view json_name);
// field_count is the length of the array form here, which can be smaller than the number of fields
// in the table.
std::string invalid_length(std::string_view json_name, std::size_t field_count, std::size_t length);

// Record text before its first member or element: opens the object or array and returns its
// opening byte.
Result<char> open_record_text(TextReader& in, std::string_view json_name);
// One member key of a record object and its colon: the key's field index, or keys.size() for
// a key the record does not have (its value is then skipped). Marks the field seen.
Result<std::size_t> record_member_text(TextReader& in, std::span<const std::string_view> keys,
                                       std::bitset<64>& seen);
// After a record's '[': true when the array is already closed.
Result<bool> record_array_starts_empty(TextReader& in);
// The key of a written member, after a comma unless it is the first.
void write_member_key(std::string& out, bool& first, std::string_view key);

}  // namespace detail

// Field index of a key, or field_count<R>() for a key the record does not have.
template <JsonRecord R>
std::size_t visit_field(std::string_view key) {
    return detail::find_key(detail::kFieldKeys<R>, key);
}

template <JsonRecord R>
std::string record_expected() {
    return detail::record_expected(R::json_name);
}

template <JsonRecord R>
std::string invalid_length(std::size_t length) {
    return detail::invalid_length(R::json_name, array_field_count<R>(), length);
}

namespace detail {

// Calls fn(field) for the field at a runtime index.
template <JsonRecord R, class Fn>
auto with_field(std::size_t index, Fn&& fn) {
    constexpr auto fields = R::json_fields();
    using Ret = decltype(fn(std::get<0>(fields)));
    // Stays as it is when no position matches. For the Result<void> used here that would read as
    // success, so callers rule out an unknown index beforehand.
    Ret ret{};
    // The comma expression yields true after fn has run, and || then stops the fold, so fn is
    // called at most once.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (void)((I == index ? (ret = fn(std::get<I>(fields)), true) : false) || ...);
    }(std::make_index_sequence<field_count<R>()>{});
    return ret;
}

template <JsonRecord R>
Result<void> missing_required(const std::bitset<64>& seen) {
    return missing_required(kFieldKeys<R>, kFieldPresence<R>, seen);
}

// One field's value into its member; one instance per value type, shared by every field of it.
template <class T>
Result<void> assign_from_value(T& slot, const Value& v) {
    auto value = Codec<T>::from_value(v);
    if (!value) return failure(std::move(value.error()));
    // The member is touched only after a successful read; on failure it keeps what it held.
    slot = std::move(*value);
    return {};
}

// Text counterpart of assign_from_value. The reader must stand at the value, and on success it is
// left just behind it.
template <class T>
Result<void> assign_from_text(T& slot, TextReader& in) {
    auto value = Codec<T>::from_text(in);
    if (!value) return failure(std::move(value.error()));
    slot = std::move(*value);
    return {};
}

}  // namespace detail

// Reads the object form. Members are visited in the object's order and find their fields by key,
// so the order of the JSON need not match the table.
template <JsonRecord R>
Result<R> read_object(const Value& v) {
    // seen has one bit per field, which limits a table to 64 entries.
    static_assert(field_count<R>() <= 64);
    if (!v.is_object()) return failure(invalid_type(v, record_expected<R>()));
    // Value initialization runs the record's member initializers, and these supply the values of
    // fields the object leaves out.
    R record{};
    std::bitset<64> seen;
    for (const auto& [key, member] : v.as_object()) {
        const std::size_t index = visit_field<R>(key);
        // Unknown keys are passed over without an error, so JSON with additional members can still
        // be read.
        if (index == field_count<R>()) continue;
        seen.set(index);
        auto r = detail::with_field<R>(index, [&](const auto& f) {
            return detail::assign_from_value(record.*(f.member), member);
        });
        if (!r) return failure(std::move(r.error()));
    }
    // Has to wait until the loop is done, because a required key may be the last one in the
    // object.
    if (auto r = detail::missing_required<R>(seen); !r) return failure(std::move(r.error()));
    return record;
}

// Reads the array form, where position alone decides the field. The loop runs over the fields and
// not over the elements, so that each missing element is judged by the presence rule of its field.
template <JsonRecord R>
Result<R> read_array(const Value& v) {
    if (!v.is_array()) return failure(invalid_type(v, record_expected<R>()));
    const auto& elements = v.as_array();
    R record{};
    for (std::size_t i = 0; i < array_field_count<R>(); ++i) {
        auto r = detail::with_field<R>(i, [&](const auto& f) -> Result<void> {
            if (i >= elements.size()) {
                // With five fields of which the last two are defaulted, three elements are enough.
                // With two elements, field 2 is required and the read fails with "invalid length
                // 2".
                if (f.presence == Presence::defaulted) return {};
                return failure(invalid_length<R>(i));
            }
            return detail::assign_from_value(record.*(f.member), elements[i]);
        });
        if (!r) return failure(std::move(r.error()));
    }
    // Surplus elements are an error, unlike unknown keys in the object form.
    if (elements.size() > array_field_count<R>()) {
        return failure(
            fmt::format("invalid length {}, expected fewer elements in array", elements.size()));
    }
    return record;
}

// Picks the reader by the form of the value. Codec<R> uses it for records that do not declare
// entries of their own.
template <JsonRecord R>
Result<R> read_record_value(const Value& v) {
    if (v.is_object()) return read_object<R>(v);
    if (v.is_array()) return read_array<R>(v);
    return failure(invalid_type(v, record_expected<R>()));
}

// Fills the record while the text is being read, with no Value tree in between. The opening byte
// selects the form; both branches end with the closing bracket consumed, and the shared leave() at
// the end pairs with the enter() in open_record_text.
template <JsonRecord R>
Result<R> read_record_text(TextReader& in) {
    auto open = detail::open_record_text(in, R::json_name);
    if (!open) return failure(std::move(open.error()));
    R record{};
    if (*open == '{') {
        std::bitset<64> seen;
        auto empty = in.object_starts_empty();
        if (!empty) return failure(empty.error());
        // An empty object skips the loop but still goes through missing_required, so {} is
        // accepted only when no field is required.
        bool closed = *empty;
        while (!closed) {
            auto index = detail::record_member_text(in, detail::kFieldKeys<R>, seen);
            if (!index) return failure(std::move(index.error()));
            // For an unknown key, record_member_text has already consumed the value, so only the
            // separator is left to read. For a known one the reader stands just behind the colon.
            if (*index != field_count<R>()) {
                auto r = detail::with_field<R>(*index, [&](const auto& f) {
                    return detail::assign_from_text(record.*(f.member), in);
                });
                if (!r) return failure(std::move(r.error()));
            }
            auto end = in.next_in_object();
            if (!end) return failure(end.error());
            closed = *end;
        }
        // A missing field is certain only once the object has ended, so the error is raised from
        // that point in the text.
        if (auto r = detail::missing_required<R>(seen); !r) return failure(in.fail_here(r.error()));
    } else {
        auto empty = detail::record_array_starts_empty(in);
        if (!empty) return failure(std::move(empty.error()));
        // Once closed is true it stays true for the rest of the loop: the remaining fields are
        // judged by their presence instead of being read.
        bool closed = *empty;
        for (std::size_t i = 0; i < array_field_count<R>(); ++i) {
            auto r = detail::with_field<R>(i, [&](const auto& f) -> Result<void> {
                if (closed) {
                    if (f.presence == Presence::defaulted) return {};
                    return failure(in.fail_here(invalid_length<R>(i)));
                }
                return detail::assign_from_text(record.*(f.member), in);
            });
            if (!r) return failure(std::move(r.error()));
            // The closing bracket is already consumed. Another next_in_array would run into the
            // text that follows the record.
            if (closed) continue;
            auto end = in.next_in_array();
            if (!end) return failure(end.error());
            closed = *end;
        }
        // The fields are used up but the array goes on. With three fields and [1,2,3,4], closed is
        // still false after the 3, and the fourth element is refused here.
        if (!closed) return failure(in.fail_at_peek("trailing characters"));
    }
    in.leave();
    return record;
}

// Writes the fields in table order and in object form, also for a record that was read from an
// array. Fields beyond the array form are therefore written as well.
template <JsonRecord R>
void write_record(std::string& out, const R& record) {
    constexpr auto fields = R::json_fields();
    out.push_back('{');
    bool first = true;
    std::apply(
        [&](const auto&... f) {
            (
                [&] {
                    using T = typename std::decay_t<decltype(f)>::value_type;
                    const auto& value = record.*(f.member);
                    // The requires test lets one lambda serve every value type. A rule that does
                    // not fit the type has no effect: omit_when_empty on an integer field, for
                    // example, still writes the field.
                    if constexpr (requires { value.has_value(); }) {
                        if (f.omit == Omit::when_none && !value.has_value()) return;
                    }
                    if constexpr (requires { value.empty(); }) {
                        // The return leaves only the inner lambda, so this field is skipped and
                        // the fold goes on with the next one.
                        if (f.omit == Omit::when_empty && value.empty()) return;
                    }
                    // Comes after the omit tests, since it writes the comma and clears first.
                    // Called earlier, it would leave a key without a value.
                    detail::write_member_key(out, first, f.key);
                    Codec<T>::write(out, value);
                }(),
                ...);
        },
        fields);
    out.push_back('}');
}

// A record that declares its entries (KORVA_JSON_RECORD) is read and written through them, so a
// file that holds it inside another record calls its compiled readers instead of compiling them
// again; only the file with KORVA_JSON_RECORD_DEFINE instantiates the templates above for it.
template <class R>
concept DeclaredRecord = JsonRecord<R> && requires(const R& r, std::string& out, const Value& v,
                                                   TextReader& in) {
    { R::from_value(v) } -> std::same_as<Result<R>>;
    { R::from_value_seq(v) } -> std::same_as<Result<R>>;
    { R::from_json_text(in) } -> std::same_as<Result<R>>;
    // Only this call has to compile; its return type is not checked. A record that lacks one of
    // the four entries counts as undeclared and goes through the templates.
    r.to_json(out);
};

// Object form only. Both branches end in read_object for a record defined with
// KORVA_JSON_RECORD_DEFINE, so an array gets a type error.
template <JsonRecord R>
Result<R> record_from_object(const Value& v) {
    if constexpr (DeclaredRecord<R>) {
        return R::from_value(v);
    } else {
        return read_object<R>(v);
    }
}

// Takes the object form and the array form alike. A caller that allows only objects has to look
// for the opening brace first, as read_alternative_text does.
template <JsonRecord R>
Result<R> record_from_text(TextReader& in) {
    if constexpr (DeclaredRecord<R>) {
        return R::from_json_text(in);
    } else {
        return read_record_text<R>(in);
    }
}

template <JsonRecord R>
void record_write(std::string& out, const R& r) {
    if constexpr (DeclaredRecord<R>) {
        r.to_json(out);
    } else {
        write_record(out, r);
    }
}

template <JsonRecord R>
struct Codec<R> {
    static std::string expected() { return record_expected<R>(); }
    static Result<R> from_value(const Value& v) {
        if constexpr (DeclaredRecord<R>) {
            // The declared entries are split by form, so the choice is made here; R::from_value
            // alone would refuse an array.
            if (v.is_object()) return R::from_value(v);
            if (v.is_array()) return R::from_value_seq(v);
            return failure(invalid_type(v, record_expected<R>()));
        } else {
            return read_record_value<R>(v);
        }
    }
    static Result<R> from_text(TextReader& in) { return record_from_text<R>(in); }
    static void write(std::string& out, const R& r) { record_write(out, r); }
};

// ---- externally tagged variants --------------------------------------------------------------
// {"Name": {fields...}}; each alternative is a record read in object form only, or a wrapper of
// one value that names it as `json_newtype` ({"Name": value}). The variant lives in the member
// `node`, or in the one that `json_variant_member` names.

template <class Alt>
concept JsonNewtype = requires { Alt::json_newtype; };

// Gives the pointer to the member that holds the variant. &V::node is formed only in the else
// branch, so a type that names another member needs no node.
template <class V>
constexpr auto json_variant_member() {
    if constexpr (requires { V::json_variant_member; }) {
        return V::json_variant_member;
    } else {
        return &V::node;
    }
}

// Joins a tag to an alternative by position: json_variant_names[i] is the tag of alternative i.
// Reading and writing both rely on it, so the two lists must be reordered together.
template <JsonVariant V>
struct Codec<V> {
    using Alternatives = typename V::Alternatives;
    static constexpr std::size_t kCount = std::variant_size_v<Alternatives>;
    static constexpr auto kMember = json_variant_member<V>();

    template <class Alt>
    using NewtypeValue = std::remove_cvref_t<decltype(std::declval<Alt&>().*(Alt::json_newtype))>;

    // Reads what stands behind the tag. A wrapper hands the content as it is to the codec of its
    // one value, so {"Name": 5} reads the 5; any other alternative is read as a record.
    template <class Alt>
    static Result<Alt> read_alternative(const Value& content) {
        if constexpr (JsonNewtype<Alt>) {
            auto inner = Codec<NewtypeValue<Alt>>::from_value(content);
            if (!inner) return failure(std::move(inner.error()));
            Alt alt{};
            alt.*(Alt::json_newtype) = std::move(*inner);
            return alt;
        } else {
            // Checked before the record reader, so that the message speaks of a struct variant and
            // not of the record's name.
            if (!content.is_object()) return failure(invalid_type(content, "struct variant"));
            return record_from_object<Alt>(content);
        }
    }

    // Text counterpart of read_alternative, with the reader standing behind the tag's colon. A
    // wrapper leaves the whitespace and end-of-input tests to its value's codec.
    template <class Alt>
    static Result<Alt> read_alternative_text(TextReader& in) {
        if constexpr (JsonNewtype<Alt>) {
            auto inner = Codec<NewtypeValue<Alt>>::from_text(in);
            if (!inner) return failure(std::move(inner.error()));
            Alt alt{};
            alt.*(Alt::json_newtype) = std::move(*inner);
            return alt;
        } else {
            in.skip_whitespace();
            if (in.at_end()) return failure(in.fail_here("EOF while parsing a value"));
            // record_from_text would accept an opening square bracket as the array form, which an
            // alternative does not have, so it is turned away here.
            if (in.peek() != '{') return failure(in.invalid_type_here("struct variant"));
            return record_from_text<Alt>(in);
        }
    }

    static std::string expected() { return "string or map"; }

    static Result<std::size_t> variant_index(std::string_view name) {
        for (std::size_t i = 0; i < kCount; ++i) {
            if (V::json_variant_names[i] == name) return i;
        }
        return failure(fmt::format("unknown variant `{}`, expected {}", name,
                                   expected_names(V::json_variant_names)));
    }

    template <std::size_t I = 0>
    static Result<V> read_content(std::size_t index, const Value& content) {
        if constexpr (I == kCount) {
            return failure("unreachable variant");
        } else {
            if (index != I) return read_content<I + 1>(index, content);
            using Alt = std::variant_alternative_t<I, Alternatives>;
            auto alt = read_alternative<Alt>(content);
            if (!alt) return failure(std::move(alt.error()));
            // Needs a V that can be default constructed; its initial alternative is replaced at
            // once.
            V out;
            // Building by index instead of by type stays unambiguous even if two alternatives
            // share a type.
            out.*kMember = Alternatives(std::in_place_index<I>, std::move(*alt));
            return out;
        }
    }

    // A variant name with its content, or without (a string gives a unit variant).
    static Result<V> from_tagged(std::string_view name, const Value* content) {
        // The name is looked up before the content is examined, so an unknown tag is reported as
        // such even when it comes without content.
        auto index = variant_index(name);
        if (!index) return failure(std::move(index.error()));
        if (content == nullptr) return failure("invalid type: unit variant, expected struct variant");
        return read_content(*index, *content);
    }

    static Result<V> from_value(const Value& v) {
        if (v.is_object()) {
            const auto& object = v.as_object();
            // The single key is the tag, so an object with none or with several cannot be assigned
            // to an alternative.
            if (object.size() != 1) {
                return failure("invalid value: map, expected map with a single key");
            }
            return from_tagged(object.begin()->first, &object.begin()->second);
        }
        // A bare string always ends in an error, as no alternative goes without content. The call
        // only decides whether the message is about an unknown name or about the missing content.
        if (v.is_string()) return from_tagged(v.as_string(), nullptr);
        return failure(invalid_type(v, expected()));
    }

    template <std::size_t I = 0>
    static Result<V> read_content_text(std::size_t index, TextReader& in) {
        if constexpr (I == kCount) {
            return failure("unreachable variant");
        } else {
            if (index != I) return read_content_text<I + 1>(index, in);
            using Alt = std::variant_alternative_t<I, Alternatives>;
            auto alt = read_alternative_text<Alt>(in);
            if (!alt) return failure(std::move(alt.error()));
            V out;
            out.*kMember = Alternatives(std::in_place_index<I>, std::move(*alt));
            return out;
        }
    }

    static Result<V> from_text(TextReader& in) {
        in.skip_whitespace();
        if (in.at_end()) return failure(in.fail_here("EOF while parsing a value"));
        if (in.peek() == '"') {
            auto name = in.string_token();
            if (!name) return failure(name.error());
            // Both ways out of this branch are failures; the lookup only makes an unknown name get
            // the more exact message.
            auto index = variant_index(*name);
            if (!index) return failure(in.fail_here(index.error()));
            return failure(in.fail_here("invalid type: unit variant, expected struct variant"));
        }
        if (in.peek() != '{') return failure(in.invalid_type_here(expected()));
        // This level belongs to the object around the tag. A record alternative enters one more in
        // open_record_text, so each step down a cut tree uses two levels of the nesting budget.
        if (auto r = in.enter(); !r) return failure(r.error());
        in.advance();
        in.skip_whitespace();
        if (in.at_end()) return failure(in.fail_here("EOF while parsing an object"));
        if (in.peek() == '}') return failure(in.fail_at_peek("expected value"));
        if (in.peek() != '"') return failure(in.fail_at_peek("key must be a string"));
        auto name = in.string_token();
        if (!name) return failure(name.error());
        auto index = variant_index(*name);
        if (!index) return failure(in.fail_here(index.error()));
        in.skip_whitespace();
        if (in.at_end()) return failure(in.fail_here("EOF while parsing an object"));
        if (in.peek() != ':') return failure(in.fail_at_peek("expected `:`"));
        in.advance();
        // On success the content has been consumed together with its own closing bracket, and what
        // must follow is the brace of the tag's object.
        auto out = read_content_text(*index, in);
        if (!out) return out;
        in.skip_whitespace();
        if (in.at_end()) return failure(in.fail_here("EOF while parsing an object"));
        // A comma is refused here as well, so a second tag cannot follow the first.
        if (in.peek() != '}') return failure(in.fail_at_peek("expected value"));
        in.advance();
        in.leave();
        return out;
    }

    static void write(std::string& out, const V& v) {
        std::visit(
            [&](const auto& alt) {
                using Alt = std::decay_t<decltype(alt)>;
                out.push_back('{');
                // index() gives the position of the active alternative, and the name at that
                // position becomes the tag that variant_index finds again on reading.
                write_string(out, V::json_variant_names[(v.*kMember).index()]);
                out.push_back(':');
                if constexpr (JsonNewtype<Alt>) {
                    Codec<NewtypeValue<Alt>>::write(out, alt.*(Alt::json_newtype));
                } else {
                    // Uses the compiled to_json of a declared record and write_record otherwise;
                    // both give an object, the only form read_alternative accepts for a record.
                    record_write(out, alt);
                }
                out.push_back('}');
            },
            v.*kMember);
    }
};

// ---- entries ---------------------------------------------------------------------------------

// One value of type T straight from a whole text: the value, then only whitespace.
template <class T>
Result<T> read_whole_text(std::string_view text, int nesting_budget = kStoredTextNesting) {
    TextReader in(text, nesting_budget);
    auto value = Codec<T>::from_text(in);
    if (!value) return value;
    // Codec<T>::from_text stops behind the value and does not look further. Without finish(), a
    // text such as "true x" would be read as true.
    if (auto end = in.finish(); !end) return failure(end.error());
    return value;
}

// Codecs append to their output, so the string starts empty and holds just this value at the end.
template <class T>
std::string to_json_text(const T& value) {
    std::string out;
    Codec<T>::write(out, value);
    return out;
}

}  // namespace korva::json

// Expand it in one source file per record: the members are not inline, and a second expansion
// would define them twice at link time. from_value takes only the object form and from_value_seq
// only the array form, while from_json_text takes either. to_json(out) appends to what out already
// holds; to_json() returns a new string.
#define KORVA_JSON_RECORD_DEFINE(T)                                                               \
    ::korva::Result<T> T::from_value(const ::korva::json::Value& v) {                             \
        return ::korva::json::read_object<T>(v);                                                  \
    }                                                                                             \
    ::korva::Result<T> T::from_value_seq(const ::korva::json::Value& v) {                         \
        return ::korva::json::read_array<T>(v);                                                   \
    }                                                                                             \
    ::korva::Result<T> T::from_json_text(::korva::json::TextReader& in) {                         \
        return ::korva::json::read_record_text<T>(in);                                            \
    }                                                                                             \
    std::size_t T::visit_field(std::string_view key) { return ::korva::json::visit_field<T>(key); } \
    void T::to_json(std::string& out) const { ::korva::json::write_record(out, *this); }          \
    std::string T::to_json() const {                                                              \
        std::string out;                                                                          \
        ::korva::json::write_record(out, *this);                                                  \
        return out;                                                                               \
    }
