// The update check against an update server on 127.0.0.1.

#include <gtest/gtest.h>

#include "updater_fixture.hpp"

namespace korva::test {
namespace {

using updater::check_for_app_update;

TEST_F(UpdaterTest, BetaChannelAsksItsPathWithTheClientKey) {
    FakeUpdateServer server([](const FakeRequest&) { return FakeReply{.status = 204, .reason = "No Content"}; });
    settings_.base_url = server.base() + "//";
    const auto status = check_for_app_update(app_, state_, std::string(" Beta "), settings());
    EXPECT_EQ(status.status, "UP_TO_DATE");
    EXPECT_EQ(status.channel, "beta");
    EXPECT_EQ(status.current_version, "0.1.1");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, check_path("beta"));
    EXPECT_EQ(requests[0].headers.at("x-app-client-key"), settings_.client_key);
    EXPECT_EQ(requests[0].headers.at("accept"), "application/json");
}

TEST_F(UpdaterTest, ReleaseIsAvailableAndRemembered) {
    FakeUpdateServer server([](const FakeRequest&) {
        return FakeReply{.pieces = {R"({"version":"0.2.0","notes":"Faster plans.","pub_date":"2025-11-20T14:30:15.250+03:00",)"
                                    R"("url":"http://127.0.0.1:9/p","signature":"c2ln"})"}};
    });
    settings_.base_url = server.base();
    const auto status = check_for_app_update(app_, state_, std::nullopt, settings());
    EXPECT_EQ(status.to_json(),
              R"({"status":"AVAILABLE","current_version":"0.1.1","latest_version":"0.2.0","channel":"stable",)"
              R"("notes":"Faster plans.","pub_date":"2025-11-20 14:30:15.25 +03:00:00","message":null})");
    auto pending = state_.take_pending();
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(pending->channel, "stable");
    EXPECT_EQ(pending->checked_at, now_);
    EXPECT_EQ(server.requests()[0].path, check_path("stable"));
}

TEST_F(UpdaterTest, AnswersThatAreNotNewerOrNotReadable) {
    std::string body;
    int code = 200;
    FakeUpdateServer server([&](const FakeRequest&) {
        return FakeReply{.status = code, .reason = code == 200 ? "OK" : "Service Unavailable", .pieces = {body}};
    });
    settings_.base_url = server.base();
    struct Case {
        std::string name;
        int code;
        std::string body;
        std::string status;
        std::string message_start;
    };
    const std::string package = R"(,"url":"http://127.0.0.1:9/p","signature":"c2ln"})";
    const Case cases[] = {
        {"same version", 200, R"({"version":"0.1.1")" + package, "UP_TO_DATE", ""},
        {"older version", 200, R"({"version":"0.1.0")" + package, "UP_TO_DATE", ""},
        {"pre-release of the running version", 200, R"({"version":"0.1.1-rc.1")" + package, "UP_TO_DATE", ""},
        {"no notes and no date", 200, R"({"version":"0.1.2")" + package, "AVAILABLE", ""},
        {"server failure", 503, "busy", "ERROR", "The update server answered with status: 503 Service Unavailable (http://127.0.0.1"},
        {"record not JSON", 200, "<html>", "ERROR", "The update server's release record cannot be read: "},
    };
    for (const auto& c : cases) {
        state_.store_pending(updater::PendingUpdate{.update = {}, .channel = "beta", .checked_at = now_});
        code = c.code;
        body = c.body;
        const auto status = check_for_app_update(app_, state_, std::string("stable"), settings());
        EXPECT_EQ(status.status, c.status) << c.name;
        EXPECT_EQ(state_.take_pending().has_value(), c.status == "AVAILABLE") << c.name;
        if (c.status == "AVAILABLE") {
            EXPECT_FALSE(status.notes.has_value());
            EXPECT_FALSE(status.pub_date.has_value());
        }
        if (c.status == "ERROR") {
            ASSERT_TRUE(status.message.has_value()) << c.name;
            EXPECT_TRUE(status.message->starts_with(c.message_start)) << *status.message;
            EXPECT_FALSE(status.latest_version.has_value());
        } else {
            EXPECT_FALSE(status.message.has_value()) << c.name;
        }
    }
}

TEST_F(UpdaterTest, OnlyHttpsUnlessTheTestSwitchAllowsLoopback) {
    FakeUpdateServer server([](const FakeRequest&) { return FakeReply{.status = 204, .reason = "No Content"}; });
    settings_.base_url = server.base();
    settings_.allow_loopback_http = false;
    auto status = check_for_app_update(app_, state_, std::nullopt, settings());
    EXPECT_EQ(status.status, "ERROR");
    EXPECT_TRUE(status.message->find("updates are fetched over https only") != std::string::npos) << *status.message;
    EXPECT_TRUE(server.requests().empty());

    // The switch opens 127.0.0.1 only, never another host.
    settings_.allow_loopback_http = true;
    settings_.base_url = "http://localhost:1";
    status = check_for_app_update(app_, state_, std::nullopt, settings());
    EXPECT_EQ(status.status, "ERROR");
    EXPECT_TRUE(status.message->find("https only") != std::string::npos) << *status.message;

    settings_.base_url = "not an address";
    status = check_for_app_update(app_, state_, std::nullopt, settings());
    EXPECT_TRUE(status.message->starts_with("Invalid update endpoint: ")) << *status.message;
}

TEST_F(UpdaterTest, ClientKeyStaysWithTheUpdateServersOrigin) {
    FakeUpdateServer other([](const FakeRequest&) { return FakeReply{.status = 204, .reason = "No Content"}; });
    std::string here;
    FakeUpdateServer server([&](const FakeRequest& request) {
        if (request.path.starts_with("/moved")) return FakeReply{.status = 302, .reason = "Found",
                                                                  .headers = {{"Location", other.base() + "/elsewhere"}}};
        return FakeReply{.status = 301, .reason = "Moved", .headers = {{"Location", here + "/moved"}}};
    });
    here = server.base();
    settings_.base_url = server.base();
    const auto status = check_for_app_update(app_, state_, std::nullopt, settings());
    EXPECT_EQ(status.status, "UP_TO_DATE");
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1].headers.at("x-app-client-key"), settings_.client_key);
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_EQ(other.requests()[0].path, "/elsewhere");
    EXPECT_FALSE(other.requests()[0].headers.contains("x-app-client-key"));
}

TEST_F(UpdaterTest, FailedCheckIsLoggedWithoutTheKey) {
    settings_.base_url = "http://127.0.0.1:1/base?token=" + settings_.client_key;
    const auto status = check_for_app_update(app_, state_, std::nullopt, settings());
    EXPECT_EQ(status.status, "ERROR");
    EXPECT_EQ(status.message->find(settings_.client_key), std::string::npos) << *status.message;
    const std::string log = read_file(temp_.log_file());
    EXPECT_NE(log.find("Güncelleme kontrolü başarısız"), std::string::npos);
    EXPECT_EQ(log.find(settings_.client_key), std::string::npos);
    EXPECT_EQ(log.find("token="), std::string::npos);
}

TEST_F(UpdaterTest, SettingsFileOverridesDefaultsAndAFaultyOneIsAnError) {
    const auto path = temp_.root() / "config" / "com.tornexa.kavrellopt" / "update-settings.json";
    auto loaded = updater::load_update_settings();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->base_url, updater::kDefaultUpdateBaseUrl);
    EXPECT_EQ(loaded->client_key.size(), 45u);
    EXPECT_FALSE(loaded->allow_loopback_http);
    write_file(path, R"({"base_url":"https://mirror.example","client_key":"k","allow_loopback_http_for_tests":true})");
    loaded = updater::load_update_settings();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->base_url, "https://mirror.example");
    EXPECT_EQ(loaded->client_key, "k");
    EXPECT_EQ(loaded->public_key, updater::kDefaultUpdatePublicKey);
    EXPECT_TRUE(loaded->allow_loopback_http);
    write_file(path, R"({"base_url":7})");
    loaded = updater::load_update_settings();
    ASSERT_FALSE(loaded.has_value());
    EXPECT_TRUE(loaded.error().starts_with("The update settings file ")) << loaded.error();
    const auto status = check_for_app_update(app_, state_, std::nullopt, loaded);
    EXPECT_EQ(status.status, "ERROR");
    EXPECT_EQ(*status.message, loaded.error());
}

}  // namespace
}  // namespace korva::test
