#pragma once

// Where a record holds a float that is not finite. The writer writes such a value as null, which
// the record's own reader refuses for a float field, so a record that holds one must not be
// written where it will be read back (a sealed file, a LAN body).

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "json/record.hpp"

namespace korva::json {

namespace detail {

template <class T>
std::optional<std::string> non_finite_in(const T& value, const std::string& path) {
    if constexpr (std::is_same_v<T, double>) {
        if (!std::isfinite(value)) return path;
        return std::nullopt;
    } else if constexpr (JsonRecord<T>) {
        std::optional<std::string> found;
        std::apply(
            [&](const auto&... f) {
                ((found = found ? found
                                : non_finite_in(value.*(f.member),
                                                path.empty() ? std::string(f.key)
                                                             : path + "." + std::string(f.key))),
                 ...);
            },
            T::json_fields());
        return found;
    } else if constexpr (requires { value.has_value(); *value; }) {
        if (!value.has_value()) return std::nullopt;
        return non_finite_in(*value, path);
    } else if constexpr (requires { value.size(); value[0]; typename T::value_type; }) {
        if constexpr (std::is_same_v<T, std::string>) {
            return std::nullopt;
        } else {
            for (std::size_t i = 0; i < value.size(); ++i) {
                if (auto p = non_finite_in(value[i], fmt::format("{}[{}]", path, i))) return p;
            }
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
}

}  // namespace detail

// The path of the first float that is NaN or infinite ("plates_table[0].cost"), or none.
template <class T>
std::optional<std::string> non_finite_path(const T& value) {
    return detail::non_finite_in(value, std::string());
}

}  // namespace korva::json
