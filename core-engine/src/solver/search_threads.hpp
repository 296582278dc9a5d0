#pragma once

// The size of the process-wide search pool: a setting of the process, not of a run. The
// program and korva-probe take it from `--threads N`, else the environment variable
// KORVA_SEARCH_THREADS, else one worker per logical processor.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace korva::solver {

inline constexpr std::string_view kSearchThreadsVariable = "KORVA_SEARCH_THREADS";
// More workers than this are refused as a setting (the search uses at most 32 tasks anyway).
inline constexpr std::uint32_t kMaxSearchThreads = 1024;

// A positive whole number up to kMaxSearchThreads; none for anything else.
std::optional<std::uint32_t> parse_search_threads(std::string_view text);

// The flag's value when given, else the variable's when it is a valid number, else none (the
// pool's default). A flag that is not a valid number is an error for the caller to report.
std::optional<std::uint32_t> choose_search_threads(std::optional<std::uint32_t> flag,
                                                   const char* variable_value);

// Holds the pool at `threads` workers while it lives (none: the default).
class SearchThreadLimit {
  public:
    explicit SearchThreadLimit(std::optional<std::uint32_t> threads);
    ~SearchThreadLimit();
    SearchThreadLimit(const SearchThreadLimit&) = delete;
    SearchThreadLimit& operator=(const SearchThreadLimit&) = delete;

  private:
    struct Control;
    std::unique_ptr<Control> control_;
};

}  // namespace korva::solver
