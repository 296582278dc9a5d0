/*
 * Turns a thread setting into a limit on oneTBB's parallelism. The flag and the variable's text
 * are first reduced to an optional count, which the limit object then holds in force for its
 * lifetime.
 */
#include "solver/search_threads.hpp"

#include <oneapi/tbb/global_control.h>

#include <charconv>

namespace korva::solver {

// Built in place: a copied global_control would lift the limit when the original dies.
struct SearchThreadLimit::Control {
    explicit Control(std::uint32_t threads)
        : limit(tbb::global_control::max_allowed_parallelism, threads) {}
    tbb::global_control limit;
};

std::optional<std::uint32_t> parse_search_threads(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: "8" passes, while "8x", " 8", "-1" and an empty text give
    // none.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value == 0 || value > kMaxSearchThreads) return std::nullopt;
    return value;
}

std::optional<std::uint32_t> choose_search_threads(std::optional<std::uint32_t> flag,
                                                   const char* variable_value) {
    // A given flag is returned as it is, without the range check applied to the variable.
    if (flag) return flag;
    if (variable_value != nullptr) return parse_search_threads(variable_value);
    return std::nullopt;
}

SearchThreadLimit::SearchThreadLimit(std::optional<std::uint32_t> threads) {
    // With no count, no control object is created and this object imposes no limit.
    if (threads) {
        control_ = std::make_unique<Control>(*threads);
    }
}

// Defined here because the unique_ptr needs the complete Control type to destroy it.
SearchThreadLimit::~SearchThreadLimit() = default;

}  // namespace korva::solver
