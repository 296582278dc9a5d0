#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korva::json {

class Value;
using Array = std::vector<Value>;
// std::string compares through char_traits<char>, which orders bytes as unsigned: the byte order
// in which object keys are visited.
using Object = std::map<std::string, Value, std::less<>>;

// A parsed JSON value. Integers keep their kind: unsigned, negative (signed) or floating.
class Value {
public:
    using Storage = std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double,
                                 std::string, Array, Object>;

    Value() : data_(nullptr) {}
    Value(std::nullptr_t) : data_(nullptr) {}
    Value(bool b) : data_(b) {}
    Value(std::uint64_t u) : data_(u) {}
    Value(std::int64_t i) : data_(i) {}
    Value(double d) : data_(d) {}
    Value(std::string s) : data_(std::move(s)) {}
    Value(const char* s) : data_(std::string(s)) {}
    Value(Array a) : data_(std::move(a)) {}
    Value(Object o) : data_(std::move(o)) {}

    Value(const Value&) = default;
    Value(Value&&) noexcept = default;
    Value& operator=(const Value&) = default;
    Value& operator=(Value&&) noexcept = default;
    // Deeply nested input must not exhaust the stack when it is dropped.
    ~Value();

    bool is_null() const { return std::holds_alternative<std::nullptr_t>(data_); }
    bool is_bool() const { return std::holds_alternative<bool>(data_); }
    bool is_u64() const { return std::holds_alternative<std::uint64_t>(data_); }
    bool is_i64() const { return std::holds_alternative<std::int64_t>(data_); }
    bool is_f64() const { return std::holds_alternative<double>(data_); }
    bool is_number() const { return is_u64() || is_i64() || is_f64(); }
    bool is_string() const { return std::holds_alternative<std::string>(data_); }
    bool is_array() const { return std::holds_alternative<Array>(data_); }
    bool is_object() const { return std::holds_alternative<Object>(data_); }

    bool as_bool() const { return std::get<bool>(data_); }
    std::uint64_t as_u64() const { return std::get<std::uint64_t>(data_); }
    std::int64_t as_i64() const { return std::get<std::int64_t>(data_); }
    double as_f64() const { return std::get<double>(data_); }
    // Any number as a double (an integer is converted to the nearest double).
    double number_as_f64() const;
    const std::string& as_string() const { return std::get<std::string>(data_); }
    const Array& as_array() const { return std::get<Array>(data_); }
    Array& as_array() { return std::get<Array>(data_); }
    const Object& as_object() const { return std::get<Object>(data_); }
    Object& as_object() { return std::get<Object>(data_); }

    // The member of an object with that key, or null when absent or not an object.
    const Value* find(std::string_view key) const;

    const Storage& storage() const { return data_; }
    friend bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

private:
    Storage data_;
};

// Compact JSON text of a value: keys in byte order, no whitespace.
std::string to_json(const Value& v);
void write_value(std::string& out, const Value& v);

// How a value is named in "invalid type: {}, expected {}".
std::string describe(const Value& v);

}  // namespace korva::json
