#pragma once

// The time budget of a run and the sizes derived from it: iteration cap, number of parallel
// searches, the search's and the genetic cascade's limits.

#include <algorithm>
#include <cstdint>

namespace korva::solver {

inline constexpr std::uint64_t kMinBudgetMs = 100;
inline constexpr std::uint64_t kMaxBudgetMs = 120000;
// The driver's seed when the request gives none.
inline constexpr std::uint64_t kDefaultSeed = 0xA5A55A5A12345678ULL;
// Search i starts from seed + i × this (wrapping).
inline constexpr std::uint64_t kSearchSeedStep = 0x9E3779B97F4A7C15ULL;

// B: max_time_ms held between 100 ms and 2 minutes.
constexpr std::uint64_t clamped_budget_ms(std::uint64_t max_time_ms) {
    return std::clamp(max_time_ms, kMinBudgetMs, kMaxBudgetMs);
}

// Before its first plan a run panelizes and packs every area: a budget below this many
// milliseconds per area cannot hold that on any station, and is refused before the search.
inline constexpr std::uint64_t kLeastBudgetMsPerArea = 1;

// The least budget a request of `areas` areas is planned in (at least the smallest budget).
constexpr std::uint64_t least_budget_ms(std::uint64_t areas) {
    return std::max(kMinBudgetMs, areas * kLeastBudgetMsPerArea);
}

// floor(B / 22) held between 24 and 480.
constexpr std::uint64_t search_iteration_cap(std::uint64_t budget_ms) {
    return std::clamp<std::uint64_t>(budget_ms / 22, 24, 480);
}

// K, decided on max_time_ms as sent (not on B) and the pool's thread count P.
constexpr std::uint32_t parallel_search_count(std::uint64_t max_time_ms, std::uint32_t threads) {
    const std::uint32_t t = std::clamp<std::uint32_t>(threads, 4, 24);
    if (max_time_ms >= 20000) return std::clamp<std::uint32_t>(2 * t, 16, 32);
    if (max_time_ms >= 8000) return std::max<std::uint32_t>(t, 8);
    if (max_time_ms >= 3000) return std::clamp<std::uint32_t>(threads, 6, 12);
    return 4;
}

// Each search stops after three quarters of B, at least 100 ms, from the shared start.
constexpr std::uint64_t search_time_limit_ms(std::uint64_t max_time_ms) {
    return std::max<std::uint64_t>(clamped_budget_ms(max_time_ms) * 3 / 4, 100);
}

// The genetic cascade: clamp(B / 70, 15, 75) generations within max(B / 3, 200) ms.
constexpr std::uint64_t cascade_generations(std::uint64_t budget_ms) {
    return std::clamp<std::uint64_t>(budget_ms / 70, 15, 75);
}
constexpr std::uint64_t cascade_time_limit_ms(std::uint64_t budget_ms) {
    return std::max<std::uint64_t>(budget_ms / 3, 200);
}

}  // namespace korva::solver
