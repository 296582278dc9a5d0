#pragma once

// Which PINs the LAN host judges at all. One address is locked out after a few wrong PINs; all
// addresses together spend one slowly refilled budget of wrong PINs, so a guesser with thousands
// of addresses gets no further than one with a single address. Stations that already gave the
// right PIN from an address nobody else can use are judged beside that budget.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korva::shop_server {

// Wrong PINs from one address within the window lock it out for the lock-out time.
inline constexpr int kMaxFailedPins = 10;
inline constexpr std::chrono::milliseconds kFailedPinWindow{60'000};
inline constexpr std::chrono::milliseconds kPinLockout{60'000};
inline constexpr std::size_t kMaxTrackedPeers = 4096;
// The host's budget of wrong PINs: a burst, then one more per refill interval (240 an hour).
inline constexpr int kWrongPinBurst = 20;
inline constexpr std::chrono::seconds kWrongPinRefill{15};
// Addresses remembered for having given the right PIN, one a line in a file of the host's data
// folder; a line longer than an address is passed over.
inline constexpr std::size_t kMaxKnownStations = 256;
inline constexpr std::string_view kKnownStationsFileName = "pin-known-stations";
inline constexpr std::size_t kMaxAddressBytes = 64;
// What a request that was not judged is told (429, with the seconds also in "Retry-After").
inline constexpr std::string_view kPinsRefusedText =
    "This host is refusing PINs for a while after many wrong ones; try again in {} s.";

enum class PinVerdict {
    accepted,
    wrong,
    locked_out,  // the address is locked out: its PIN was not looked at
    throttled,   // the host's budget is spent: the PIN was not looked at
};

// What the host logs: an address locked out, or the budget spent (never a PIN).
struct PinEvent {
    enum class Kind { address_locked, budget_spent };
    Kind kind = Kind::address_locked;
    std::string address;
};

struct PinJudgement {
    PinVerdict verdict = PinVerdict::wrong;
    std::optional<PinEvent> event;
    // Locked out or throttled: when a PIN from this address is judged again, at least 1 s.
    std::chrono::seconds retry_after{0};
};

class PinGuard {
public:
    explicit PinGuard(std::size_t tracked_peers = kMaxTrackedPeers) : tracked_peers_(tracked_peers) {}

    // `address_is_proof`: only another computer can send from this address (not loopback, where
    // every local account can use any address); only such an address is remembered as known.
    PinJudgement judge(const std::string& address, bool address_is_proof, std::string_view pin,
                       std::string_view host_pin, std::chrono::steady_clock::time_point now);

    // Wrong PINs compared so far, for the guessing benchmark.
    std::uint64_t wrong_pins_judged();

    // Reads the known stations from `file` (owner-only, written again whenever a station is
    // added) and keeps them there from now on; a missing or unreadable file knows nobody.
    void keep_known_in(std::filesystem::path file);

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    struct Peer {
        std::vector<TimePoint> failures;
        std::optional<TimePoint> locked_until;
    };
    void refill(TimePoint now);
    // True when this failure locked the address out.
    bool record_failure(const std::string& address, TimePoint now);
    void remember(const std::string& address, TimePoint now);
    void write_known();
    std::chrono::seconds until_refill(TimePoint now) const;

    std::size_t tracked_peers_;
    std::mutex lock_;
    std::map<std::string, Peer> peers_;
    std::map<std::string, TimePoint> known_;
    std::filesystem::path known_file_;
    int budget_ = kWrongPinBurst;
    std::optional<TimePoint> refilled_at_;
    bool spent_logged_ = false;
    std::uint64_t wrong_judged_ = 0;
};

}  // namespace korva::shop_server
