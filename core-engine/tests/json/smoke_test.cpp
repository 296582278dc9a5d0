/*
 * Parses an offcut given only by its required fields, builds the record from the parsed value and
 * checks that writing it adds the defaults.
 */
#include <gtest/gtest.h>

#include "json/command_args.hpp"
#include "model/config.hpp"
#include "model/result.hpp"

using namespace korva;

TEST(Smoke, ReadsOffcut) {
    auto v = json::parse_command_arguments(R"({"id":"O1","width":600,"height":400})");
    ASSERT_TRUE(v);
    auto o = OffcutSheet::from_value(*v);
    ASSERT_TRUE(o) << o.error();
    EXPECT_EQ(o->to_json(),
              R"({"id":"O1","width":600,"height":400,"quantity":1,"has_grain":false,"grain_direction":"AUTO"})");
}
