// The updater's texts: channels, version order, release dates, the release record and the
// redaction of addresses and keys.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "updater/app_update.hpp"
#include "updater/release.hpp"

namespace korva::updater {
namespace {

TEST(UpdateChannel, EverythingButBetaIsStable) {
    struct Case {
        std::optional<std::string> given;
        std::string_view expected;
    };
    const Case cases[] = {
        {std::nullopt, "stable"}, {"", "stable"},       {"stable", "stable"},    {"STABLE", "stable"},
        {"nightly", "stable"},    {" Beta ", "beta"},   {"\u00a0BETA\t", "beta"}, {"be ta", "stable"},
        {"beta\u00df", "stable"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_channel(c.given), c.expected) << c.given.value_or("<null>");
}

TEST(SemanticVersions, OrderAsSemverSays) {
    struct Case {
        std::string_view lower;
        std::string_view higher;
    };
    const Case cases[] = {
        {"0.1.1", "0.1.2"},         {"0.1.9", "0.1.10"},          {"0.9.0", "1.0.0"},
        {"1.0.0-alpha", "1.0.0"},   {"1.0.0-alpha", "1.0.0-alpha.1"}, {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
        {"1.0.0-beta.2", "1.0.0-beta.11"}, {"1.0.0-rc.1", "1.0.0"},
    };
    for (const auto& c : cases) {
        const auto lower = parse_semantic_version(c.lower);
        const auto higher = parse_semantic_version(c.higher);
        ASSERT_TRUE(lower && higher) << c.lower << " " << c.higher;
        EXPECT_TRUE(compare_versions(*lower, *higher) < 0) << c.lower << " < " << c.higher;
        EXPECT_TRUE(compare_versions(*higher, *lower) > 0);
    }
    EXPECT_TRUE(compare_versions(*parse_semantic_version("1.2.3+build.7"), *parse_semantic_version("1.2.3")) == 0);
    EXPECT_FALSE(same_version(*parse_semantic_version("1.2.3+build.7"), *parse_semantic_version("1.2.3")));
    EXPECT_EQ(parse_semantic_version("18446744073709551615.0.0").error(),
              "`18446744073709551615.0.0` is not a version of this program: no number of a version is above 999999");
    for (const std::string_view bad : {"1.2", "1.2.3.4", "01.2.3", "v1.2.3", "1.2.3-", "1.2.3-01", "", "1..3", "0.0.1000000"}) {
        EXPECT_FALSE(parse_semantic_version(bad).has_value()) << bad;
    }
}

TEST(ReleaseDates, KeepTheirOwnOffsetInTheTextForm) {
    struct Case {
        std::string_view given;
        std::string_view text;
    };
    const Case cases[] = {
        {"2025-03-07T09:05:00Z", "2025-03-07 9:05:00.0 +00:00:00"},
        {"2025-11-20T14:30:15.250+03:00", "2025-11-20 14:30:15.25 +03:00:00"},
        {"2024-02-29t23:59:59.123456789-05:30", "2024-02-29 23:59:59.123456789 -05:30:00"},
        {"2024-01-01 00:00:00.0000000001z", "2024-01-01 0:00:00.0 +00:00:00"},
    };
    for (const auto& c : cases) {
        const auto date = parse_release_date(c.given);
        ASSERT_TRUE(date.has_value()) << c.given;
        EXPECT_EQ(release_date_text(*date), c.text);
    }
    for (const std::string_view bad :
         {"2025-02-29T00:00:00Z", "2025-13-01T00:00:00Z", "2025-01-01T24:00:00Z", "2025-01-01T00:00:00",
          "2025-01-01T00:00:00.Z", "2025-01-01", "2025-01-01T00:00:00+3:00"}) {
        EXPECT_FALSE(parse_release_date(bad).has_value()) << bad;
    }
}

TEST(ReleaseRecords, PickThisStationsPackage) {
    const std::string key = std::string("linux-") + std::string(kUpdateArch);
    struct Case {
        std::string name;
        std::string record;
        std::string url;  // empty: the record is refused
    };
    const Case cases[] = {
        {"own platform entry",
         R"({"version":"0.2.0","platforms":{")" + key + R"(":{"url":"https://a/p","signature":"s"}},"url":"https://top","signature":"t"})",
         "https://a/p"},
        {"entry with a package kind",
         R"({"version":"0.2.0","platforms":{")" + key + R"(-tar.gz":{"url":"https://a/k","signature":"s"}}})",
         "https://a/k"},
        {"top level when no entry fits",
         R"({"version":"0.2.0","platforms":{"windows-aarch64":{"url":"https://w","signature":"s"}},"url":"https://top","signature":"t","extra":[1]})",
         "https://top"},
        {"no package at all", R"({"version":"0.2.0","notes":"n"})", ""},
        {"version missing", R"({"url":"https://top","signature":"t"})", ""},
        {"version not semantic", R"({"version":"latest","url":"https://top","signature":"t"})", ""},
        {"date unreadable", R"({"version":"0.2.0","pub_date":"yesterday","url":"https://top","signature":"t"})", ""},
        {"not JSON", "<html>", ""},
    };
    for (const auto& c : cases) {
        const auto offer = read_release_record(c.record);
        if (c.url.empty()) {
            ASSERT_FALSE(offer.has_value()) << c.name;
            EXPECT_TRUE(offer.error().starts_with("The update server's release record cannot be read: ")) << offer.error();
        } else {
            ASSERT_TRUE(offer.has_value()) << c.name << ": " << offer.error();
            EXPECT_EQ(offer->package.url, c.url) << c.name;
        }
    }
}

TEST(Redaction, ShortensEveryAddressAndRemovesKeys) {
    struct Case {
        std::string_view given;
        std::string_view expected;
    };
    const Case cases[] = {
        {"failed (https://u.example/api?key=1&b=2)", "failed (https://u.example/api?[redacted])"},
        {"see https://u.example/a/b done", "see https://u.example/a/b done"},
        {"[http://h/x?y] and \"https://k/?q\"", "[http://h/x?[redacted]] and \"https://k/?[redacted]\""},
        {"a http://h?1 b https://i?2", "a http://h?[redacted] b https://i?[redacted]"},
        {"login https://ann:secret@h.example:8443/p?t=1 x", "login https://[redacted]@h.example:8443/p?[redacted] x"},
        {"no address", "no address"},
        {"key korvaupd-v01-0123456789abcdef0123456789abcdef in text", "key [redacted] in text"},
        {"end https://h/q?\u00a0after", "end https://h/q?[redacted]\u00a0after"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(redact_urls(c.given, {"korvaupd-v01-0123456789abcdef0123456789abcdef"}), c.expected) << c.given;
    }
}

TEST(UpdateAddresses, TrailingSlashesAndEmptyBase) {
    const std::string path = std::string("/api/v1/updates/beta/linux/") + std::string(kUpdateArch) + "/0.1.1";
    EXPECT_EQ(update_request_url(" https://u.example/base/// ", "beta", "0.1.1"), "https://u.example/base" + path);
    EXPECT_EQ(update_request_url("https://u.example/base", "beta", "0.1.1"), "https://u.example/base" + path);
    EXPECT_EQ(update_request_url("  ", "beta", "0.1.1"), std::string(kDefaultUpdateBaseUrl) + path);
}

TEST(UpdateRecords, StatusAndProgressWriteEveryKey) {
    AppUpdateStatus status;
    status.status = "UP_TO_DATE";
    status.current_version = "0.1.1";
    status.channel = "stable";
    EXPECT_EQ(status.to_json(),
              R"({"status":"UP_TO_DATE","current_version":"0.1.1","latest_version":null,"channel":"stable",)"
              R"("notes":null,"pub_date":null,"message":null})");
    const AppUpdateProgress progress{.phase = "error", .downloaded_bytes = 0, .total_bytes = std::nullopt,
                                     .percent = std::nullopt, .message = "M"};
    EXPECT_EQ(progress.to_json(),
              R"({"phase":"error","downloaded_bytes":0,"total_bytes":null,"percent":null,"message":"M"})");
}

}  // namespace
}  // namespace korva::updater
