/*
 * Changes the offline state of this process piece by piece: the mode flag and the anchor revision
 * are atomics of their own, while the reason text is read and written under reason_lock.
 */
#include "storage/managed_state.hpp"

namespace korva::storage {

ShopServerManagedState& managed_state() {
    static ShopServerManagedState state;
    return state;
}

void end_offline_mode(ShopServerManagedState& state, std::uint64_t revision) {
    state.offline_mode_active.store(false);
    if (revision != 0) state.offline_anchor_revision.store(revision);
    std::lock_guard guard(state.reason_lock);
    state.offline_reason_text.reset();
}

void set_offline_reason(ShopServerManagedState& state, std::string reason) {
    std::lock_guard guard(state.reason_lock);
    state.offline_reason_text = std::move(reason);
}

std::optional<std::string> offline_reason(ShopServerManagedState& state) {
    std::lock_guard guard(state.reason_lock);
    // The text is copied out under the lock, so the caller's string stays whole when another
    // thread replaces the reason.
    return state.offline_reason_text;
}

void clear_offline_state(ShopServerManagedState& state) {
    state.offline_mode_active.store(false);
    state.offline_anchor_revision.store(0);
    std::lock_guard guard(state.reason_lock);
    state.offline_reason_text.reset();
}

}  // namespace korva::storage
