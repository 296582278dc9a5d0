#pragma once

// An object written member by member, for writers that build a record's object one member at a
// time (the LAN transaction body). A member comes out as the record writer writes it: the key as
// a JSON string, ":", and the value by its type's codec.

#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "json/record.hpp"

namespace korva::json {

// "," before every member but the first, the key, ":" and the value.
class ObjectWriter {
public:
    explicit ObjectWriter(std::string& out) : out_(out) { out_.push_back('{'); }

    template <class T>
    void member(std::string_view key, const T& value) {
        if (!first_) out_.push_back(',');
        first_ = false;
        write_string(out_, key);
        out_.push_back(':');
        Codec<T>::write(out_, value);
    }
    void finish() { out_.push_back('}'); }

private:
    std::string& out_;
    bool first_ = true;
};

// The JSON key of a record's member, from its field table.
template <JsonRecord R, class T>
constexpr std::string_view key_of(T R::*member) {
    std::string_view key;
    std::apply(
        [&](const auto&... f) {
            (
                [&] {
                    if constexpr (std::is_same_v<typename std::decay_t<decltype(f)>::value_type, T>) {
                        if (key.empty() && f.member == member) key = f.key;
                    }
                }(),
                ...);
        },
        R::json_fields());
    return key;
}

}  // namespace korva::json
