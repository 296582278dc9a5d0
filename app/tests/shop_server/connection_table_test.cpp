// Who holds the host's connections: the cap, one address's share, and which connection makes
// room. Socket pairs stand in for connections, so a dropped one shows as the end of its stream.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shop_server/connection_table.hpp"

namespace korva {
namespace {

using shop_server::ConnectionTable;
using TimePoint = ConnectionTable::TimePoint;

// Owns both ends of a socket pair and closes them when it goes. A copy would close the same
// descriptors a second time, so copying is ruled out.
struct Pair {
    int host = -1;
    int peer = -1;
    Pair() {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
            host = fds[0];
            peer = fds[1];
        }
    }
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;
    ~Pair() {
        close(host);
        close(peer);
    }
    // The host side was shut down: the peer reads the end of the stream at once.
    bool dropped() const {
        pollfd waiting{.fd = peer, .events = POLLIN, .revents = 0};
        char byte = 0;
        // Neither call waits. An open connection without data gives 0 from poll, while one that
        // was shut down is readable and recv gives 0 bytes.
        return poll(&waiting, 1, 0) == 1 && recv(peer, &byte, 1, MSG_DONTWAIT) == 0;
    }
};

std::string address_of(std::size_t i) { return "10.0." + std::to_string(i / 200) + "." + std::to_string(i % 200); }

TEST(ConnectionTable, AtTheCapTheOldestHeadMakesRoom) {
    ConnectionTable table;
    std::vector<Pair> pairs(shop_server::kMaxLiveConnections + 2);
    std::vector<ConnectionTable::Admission> admitted;
    TimePoint now{};
    // The connections are admitted at the same instant, so the order of admission decides which
    // one is the oldest.
    for (std::size_t i = 0; i < shop_server::kMaxLiveConnections; ++i) {
        admitted.push_back(table.admit(pairs[i].host, address_of(i), now));
        ASSERT_TRUE(admitted.back().admitted);
    }
    // The first connection's head is whole: it is past the point where it could be displaced.
    ASSERT_TRUE(table.head_done(admitted[0].id));
    const auto newcomer = table.admit(pairs[shop_server::kMaxLiveConnections].host, "10.9.9.9", now);
    EXPECT_TRUE(newcomer.admitted);
    EXPECT_FALSE(pairs[0].dropped());
    EXPECT_TRUE(pairs[1].dropped()) << "the longest wait without a whole head";
    EXPECT_FALSE(pairs[2].dropped());
    // The displaced connection's id no longer counts: whoever was reading its head learns here
    // that the place is lost.
    EXPECT_FALSE(table.head_done(admitted[1].id));
    EXPECT_EQ(table.live(), shop_server::kMaxLiveConnections);
    // Under pressure a newcomer's head gets the shorter time.
    EXPECT_EQ(newcomer.head_deadline, now + shop_server::kHeadTimeoutUnderPressure);
    // The displaced connection gave its place up already, so its late release must not lower the
    // count a second time.
    table.release(admitted[1].id);
    EXPECT_EQ(table.live(), shop_server::kMaxLiveConnections);
}

TEST(ConnectionTable, FullOfRequestsPastTheirHeadsRefusesNewcomers) {
    ConnectionTable table;
    std::vector<Pair> pairs(shop_server::kMaxLiveConnections + 1);
    for (std::size_t i = 0; i < shop_server::kMaxLiveConnections; ++i) {
        const auto admission = table.admit(pairs[i].host, address_of(i), TimePoint{});
        // With each head whole there is no connection left that could be displaced, so the
        // newcomer itself is turned away.
        ASSERT_TRUE(table.head_done(admission.id));
    }
    EXPECT_FALSE(table.admit(pairs.back().host, "10.9.9.9", TimePoint{}).admitted);
}

TEST(ConnectionTable, UnderPressureOldHeadsAreDropped) {
    ConnectionTable table;
    std::vector<Pair> pairs(shop_server::kPressureConnections + 1);
    TimePoint now{};
    for (std::size_t i = 0; i < shop_server::kPressureConnections; ++i) {
        const auto admission = table.admit(pairs[i].host, address_of(i), now);
        EXPECT_EQ(admission.head_deadline, now + shop_server::kHeadTimeout) << "not yet under pressure";
    }
    // The connections have now waited as long as a head may take under pressure. The newcomer
    // brings the pressure about, and the shorter time then applies to them too, although each was
    // given the longer one on admission.
    now += shop_server::kHeadTimeoutUnderPressure;
    ASSERT_TRUE(table.admit(pairs.back().host, "10.9.9.9", now).admitted);
    for (std::size_t i = 0; i < shop_server::kPressureConnections; ++i) EXPECT_TRUE(pairs[i].dropped()) << i;
    EXPECT_EQ(table.live(), 1u);
}

TEST(ConnectionTable, OneAddressHoldsASmallShare) {
    ConnectionTable table;
    std::vector<Pair> pairs(shop_server::kMaxConnectionsPerPeer + 2);
    std::vector<ConnectionTable::Admission> admitted;
    for (std::size_t i = 0; i < shop_server::kMaxConnectionsPerPeer; ++i) {
        admitted.push_back(table.admit(pairs[i].host, "10.0.0.7", TimePoint{}));
        ASSERT_TRUE(admitted.back().admitted);
        // Finished heads still count towards the share of their address.
        table.head_done(admitted.back().id);
    }
    EXPECT_FALSE(table.admit(pairs[shop_server::kMaxConnectionsPerPeer].host, "10.0.0.7", TimePoint{}).admitted);
    EXPECT_TRUE(table.admit(pairs[shop_server::kMaxConnectionsPerPeer + 1].host, "10.0.0.8", TimePoint{}).admitted);
    table.release(admitted[0].id);
    // The release made one place free, so the same address that was refused above gets in.
    EXPECT_TRUE(table.admit(pairs[shop_server::kMaxConnectionsPerPeer].host, "10.0.0.7", TimePoint{}).admitted);
}

}  // namespace
}  // namespace korva
