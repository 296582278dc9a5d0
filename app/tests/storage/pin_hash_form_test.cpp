// The apply of a save judges `pin_hash` by its text alone: every hash the station makes passes.

#include <gtest/gtest.h>

#include "kavdb/people.hpp"
#include "storage/user_pins.hpp"

namespace {

using namespace korva;

TEST(PinHashForm, EveryHashTheStationMakesPassesTheApply) {
    for (const char* pin : {"1234", "000000", "987654"}) {
        SCOPED_TRACE(pin);
        const auto slow = storage::hash_pin(pin);
        ASSERT_TRUE(slow) << slow.error();
        EXPECT_TRUE(kavdb::is_station_pin_hash(*slow)) << *slow;
        EXPECT_TRUE(kavdb::is_station_pin_hash(storage::fast_pin_hash(pin)));
    }
}

}  // namespace
