/*
 * Runs the loopback HTTP transport and talks to it as a client would, through curl processes and
 * plain sockets. The fixture starts the transport on the default main context and iterates that
 * context on a second thread, because the test's own thread blocks while it waits for curl.
 * Command answers are compared with those of the same bridge called directly. The optimization
 * cancel flag is shared by the whole process, so the tests that may raise it set it back to 0 at
 * their end.
 */
#include "shell/http_transport.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include <fmt/format.h>
#include <glib.h>
#include <gtest/gtest.h>

#include "commands/cancel_flag.hpp"
#include "json/text_reader.hpp"
#include "main/invoke_handler.hpp"
#include "support/calls.hpp"
#include "support/temp_folders.hpp"
#include "shell/page_bridge.hpp"

namespace korva::shell {
namespace {

// curl prints 000 as the code when no HTTP answer came, so a status of 0 means the exchange itself
// failed.
struct Reply {
    int status = 0;
    std::string headers;
    std::string body;
};

// curl, an independent client, with the options given; the status and headers come back apart.
// Each call has a header file of its own: the tests run as parallel processes.
Reply curl(const std::string& options) {
    // mkstemp replaces the six X in place, so head holds the real file name afterwards. The file
    // is closed at once because curl opens it by name.
    std::string head = testing::TempDir() + "korva-curl-headers-XXXXXX";
    const int fd = ::mkstemp(head.data());
    if (fd >= 0) ::close(fd);
    // The -w option puts a line break and the status code after the body. The doubled braces are
    // fmt's way of writing single ones, so curl sees %{http_code}.
    const std::string command = fmt::format("curl -s -S --max-time 20 -D '{}' -w '\\n%{{http_code}}' {}", head, options);
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
    Reply reply;
    // Splits at the last line break, the one -w added, so line breaks within the body survive:
    // "a\nb\n200" gives the body "a\nb" and the status 200.
    const std::size_t split = out.rfind('\n');
    reply.status = std::stoi(out.substr(split + 1));
    reply.body = out.substr(0, split);
    std::unique_ptr<FILE, int (*)(FILE*)> headers(std::fopen(head.c_str(), "r"), std::fclose);
    while (headers && std::fgets(buffer, sizeof buffer, headers.get())) reply.headers += buffer;
    std::remove(head.c_str());
    return reply;
}

// The transport on the default main context, iterated by a thread of its own.
class HttpTransportTest : public testing::Test {
protected:
    void SetUp() override {
        // Port 0 lets the system pick a free port, so tests running in parallel processes do not
        // collide.
        auto started = HttpTransport::start(bridge_, ui_assets(), 0);
        ASSERT_TRUE(started.has_value()) << started.error();
        transport_ = std::move(*started);
        loop_ = std::thread([this] {
            while (running_) g_main_context_iteration(nullptr, TRUE);
        });
    }
    void TearDown() override { stop(); }

    // Stops the loop, then the server: its connections close, so a client still reading ends.
    void stop() {
        // May run twice, since a test can call it before TearDown does: the second time the thread
        // is no longer joinable and the reset does nothing. It also holds when SetUp failed before
        // the thread started.
        if (loop_.joinable()) {
            running_ = false;
            // The loop blocks inside its iteration, so clearing running_ is not enough to end it.
            // The flag is cleared first, so that the woken loop sees it and does not block again.
            g_main_context_wakeup(nullptr);
            loop_.join();
        }
        transport_.reset();
    }

    // The single quotes are for the shell, which runs the whole curl command.
    std::string url(std::string_view path) const { return fmt::format("'http://127.0.0.1:{}{}'", transport_->port(), path); }
    std::string token_header() const { return fmt::format("-H '{}: {}'", kTokenHeader, transport_->token()); }
    // The body stands in single quotes on a shell command line, so it must not contain one itself.
    Reply call(std::string_view body, const std::string& extra) {
        return curl(fmt::format("-X POST --data-binary '{}' {} {}", body, extra, url(kInvokePath)));
    }

    main::CommandBridge bridge_;
    std::unique_ptr<HttpTransport> transport_;
    std::atomic<bool> running_{true};
    std::thread loop_;
};

TEST_F(HttpTransportTest, AddressCarriesTheTokenInTheFragment) {
    // The token is written with two characters for each of its bytes.
    EXPECT_EQ(transport_->token().size(), 2 * kTokenBytes);
    // A browser keeps the part after # to itself and does not send it with the request for the
    // page.
    EXPECT_EQ(transport_->address(), fmt::format("http://127.0.0.1:{}/#token={}", transport_->port(), transport_->token()));
    EXPECT_NE(transport_->port(), 0);
}

TEST_F(HttpTransportTest, ServesTheEmbeddedAssetsWithThePolicy) {
    // The request carries no token: the document has to load before the page can read the token
    // from its address.
    const Reply page = curl(url("/projects/42"));
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, *asset_bytes(ui_assets(), *find_asset(ui_assets(), "/index.html")));
    EXPECT_NE(page.headers.find(fmt::format("Content-Security-Policy: {}\r\n", kContentSecurityPolicy)), std::string::npos);
    EXPECT_NE(page.headers.find("Content-Type: text/html"), std::string::npos);
    EXPECT_EQ(page.headers.find("Access-Control-Allow-Origin"), std::string::npos);
}

TEST_F(HttpTransportTest, WithoutTheRightTokenNoCommandRuns) {
    // Starts from 0, so that a value other than 0 further down can only mean the command ran.
    commands::OPTIMIZATION_CANCEL_FLAG.store(0);
    const std::string body = R"({"cmd":"cancel_optimization","args":{}})";
    // Three ways to be wrong: no header, another token, and the right token without its first
    // character.
    for (const std::string& header : {std::string(), fmt::format("-H '{}: {}'", kTokenHeader, std::string(64, '0')),
                                      fmt::format("-H '{}: {}'", kTokenHeader, transport_->token().substr(1))}) {
        const Reply reply = call(body, header);
        EXPECT_EQ(reply.status, 401) << header;
    }
    EXPECT_EQ(curl(fmt::format("-N {}", url(kEventsPath))).status, 401);
    EXPECT_EQ(commands::OPTIMIZATION_CANCEL_FLAG.load(), 0);

    const Reply accepted = call(body, token_header());
    EXPECT_EQ(accepted.status, 200);
    EXPECT_EQ(accepted.body, R"({"ok":null})");
    EXPECT_NE(commands::OPTIMIZATION_CANCEL_FLAG.load(), 0);
    commands::OPTIMIZATION_CANCEL_FLAG.store(0);
}

TEST_F(HttpTransportTest, ForeignHostOrOriginIsRefused) {
    const std::string body = R"({"cmd":"get_engine_info"})";
    EXPECT_EQ(call(body, token_header() + fmt::format(" -H 'Host: korva.example:{}'", transport_->port())).status, 403);
    // The right address without the port is refused too: the host has to match with its port.
    EXPECT_EQ(call(body, token_header() + " -H 'Host: 127.0.0.1'").status, 403);
    EXPECT_EQ(call(body, token_header() + " -H 'Origin: http://korva.example'").status, 403);
    // The host check covers the assets as well, which need no token.
    EXPECT_EQ(curl("-H 'Host: attacker.example' " + url("/")).status, 403);
    const Reply same_origin =
        call(body, token_header() + fmt::format(" -H 'Origin: http://127.0.0.1:{}'", transport_->port()));
    EXPECT_EQ(same_origin.status, 200);
}

TEST_F(HttpTransportTest, AnswersAreTheDispatchersAnswers) {
    const Reply info = call(R"({"cmd":"get_engine_info","args":{}})", token_header());
    EXPECT_EQ(info.status, 200);
    EXPECT_EQ(info.body, page_answer_json(bridge_.invoke("get_engine_info", json::Value(json::Object{}))));

    // A command's error comes with its text in the body, as the bridge words it. Names are matched
    // with their case, so a capital letter makes an unknown command.
    EXPECT_EQ(call(R"({"cmd":"Get_engine_info"})", token_header()).body,
              R"({"error":"Command Get_engine_info not found"})");
    EXPECT_EQ(call(R"({"cmd":"plugin:window|set_title","args":{}})", token_header()).body,
              R"({"error":"Command plugin:window|set_title not allowed by ACL"})");
    EXPECT_EQ(call(R"({"cmd":"plugin:event|listen","args":{"event":"optimization-progress"}})", token_header()).body,
              R"({"ok":null})");
    EXPECT_EQ(call("not json", token_header()).status, 400);
    // The arguments nest as deep as the command-argument reader allows (its budget less one
    // level, the arguments' own object included); the call's own object takes one level more.
    const auto nested = [](int depth) {
        // For a budget of 10 the first call has 8 arrays, which with the arguments' object make 9
        // levels, the most that is accepted. The second has 9 arrays and gets status 400.
        return fmt::format(R"({{"cmd":"get_engine_info","args":{{"tree":{}{}}}}})", std::string(depth, '['),
                           std::string(depth, ']'));
    };
    const Reply deep = call(nested(json::kCommandArgumentNesting - 2), token_header());
    EXPECT_EQ(deep.status, 200);
    EXPECT_EQ(deep.body, info.body);
    EXPECT_EQ(call(nested(json::kCommandArgumentNesting - 1), token_header()).status, 400);

}

// Every registered command, with an empty argument object: the loopback answer is the page
// bridge's answer byte for byte (results and argument errors alike).
TEST_F(HttpTransportTest, EveryCommandAnswersAsTheBridgeDoes) {
    test::TempFolders temp;
    // Until a storage configuration is saved each status shows a fresh host PIN.
    (void)bridge_.invoke("set_machine_label", test::args_of(R"({"machineLabel":"Test"})"));
    for (const main::CommandRow& row : main::command_table()) {
        // Each command runs twice, once over HTTP and once on the bridge, so its answer must not
        // depend on how often it has run.
        const Reply reply = call(fmt::format(R"({{"cmd":"{}","args":{{}}}})", row.name), token_header());
        EXPECT_EQ(reply.status, 200) << row.name;
        EXPECT_EQ(reply.body, page_answer_json(bridge_.invoke(std::string(row.name), test::args_of("{}")))) << row.name;
    }
    // The loop may have run the cancel command as well, which raises the flag.
    commands::OPTIMIZATION_CANCEL_FLAG.store(0);
}

TEST_F(HttpTransportTest, EventsStreamOneLineEach) {
    const std::string command =
        fmt::format("curl -s -N --max-time 20 {} {}", token_header(), url(kEventsPath));
    std::unique_ptr<FILE, int (*)(FILE*)> stream(::popen(command.c_str(), "r"), ::pclose);
    char line[4096];
    // The opening line is awaited before anything is emitted, so that the events cannot come
    // before the stream is listening.
    ASSERT_NE(std::fgets(line, sizeof line, stream.get()), nullptr);
    EXPECT_EQ(std::string(line), kStreamOpenLine);
    bridge_.app().emit("optimization-progress", R"({"phase":"SEARCHING","completed":1})");
    bridge_.app().emit("app-update-progress", R"({"received":10})");
    ASSERT_NE(std::fgets(line, sizeof line, stream.get()), nullptr);
    EXPECT_EQ(std::string(line), "{\"event\":\"optimization-progress\",\"payload\":{\"phase\":\"SEARCHING\",\"completed\":1}}\n");
    ASSERT_NE(std::fgets(line, sizeof line, stream.get()), nullptr);
    EXPECT_EQ(std::string(line), "{\"event\":\"app-update-progress\",\"payload\":{\"received\":10}}\n");
    // Has to run before stream goes out of scope: pclose waits for curl, and curl reads on until
    // the server closes the connection or its 20 seconds are over.
    stop();
}

// A page's event stream held open on a socket of its own, closed as a closing tab closes it.
int open_page_stream(std::uint16_t port, const std::string& token, std::string_view page) {
    // Not handed to the curl processes: closing it here must close it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    // The page header ties this stream to a page name; a command sent with the same name belongs
    // to that page.
    const std::string request = fmt::format("GET {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n{}: {}\r\n{}: {}\r\n\r\n",
                                            kEventsPath, port, kTokenHeader, token, kPageHeader, page);
    (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string seen;
    char buffer[512];
    // The opening line may arrive in pieces, so the bytes are gathered until it is whole. On
    // return the server has answered the stream.
    while (seen.find(kStreamOpenLine) == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return -1;
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    return fd;
}

// The run a page asked for ends once that page's last event stream has closed; a run of a page
// that is still there goes on.
TEST_F(HttpTransportTest, ARunEndsWithThePageThatAskedForIt) {
    test::TempFolders temp;
    // Two hundred areas: the search goes on until its budget or its cancel.
    std::string areas;
    for (int i = 0; i < 200; ++i) {
        // The sizes vary with i, so the areas are not all alike: for i = 30 the width is 200 +
        // 1110 % 1000 = 310 and the height 300 + 1590 % 900 = 990.
        areas += fmt::format(R"({}{{"id":"a{}","name":"Area {}","width":{},"height":{},"quantity":1,)"
                             R"("min_piece_width":50,"allow_l_shapes":false}})",
                             i == 0 ? "" : ",", i, i, 200 + 37 * i % 1000, 300 + 53 * i % 900);
    }
    // The budget of 120 seconds is far beyond curl's own limit of 20, so a run that answers with
    // status 200 was ended early.
    const std::string run = fmt::format(
        R"({{"cmd":"run_optimization","args":{{"sheet":{{"id":"MDF","width":2440,"height":1220,"kerf":4,)"
        R"("edge_trim":10,"has_grain":false,"cost":0.0,"min_usable_offcut":100}},"areas":[{}],)"
        R"("config":{{"cutting_mode":"GUILLOTINE","max_time_ms":120000,"seed":7,"weights":{{"sheet_count":1000,)"
        R"("waste_ratio":100,"unique_panel_count":1,"unique_template_count":5,"usable_offcut_area":0.0001}}}}}}}})",
        areas);
    // Both streams are open before the runs are asked for, so each run belongs to a page that is
    // already there.
    const int closing = open_page_stream(transport_->port(), transport_->token(), "page-closing");
    const int staying = open_page_stream(transport_->port(), transport_->token(), "page-staying");
    ASSERT_GE(closing, 0);
    ASSERT_GE(staying, 0);
    const auto started = std::chrono::steady_clock::now();
    auto gone = std::async(std::launch::async, [&] {
        return call(run, token_header() + fmt::format(" -H '{}: page-closing'", kPageHeader));
    });
    auto stays = std::async(std::launch::async, [&] {
        return call(run, token_header() + fmt::format(" -H '{}: page-staying'", kPageHeader));
    });
    // Gives both calls time to reach the search before one page goes away.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ::close(closing);
    ASSERT_EQ(gone.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(40));
    const Reply ended = gone.get();
    EXPECT_EQ(ended.status, 200);
    // An ended run still answers with a result, not with an error.
    EXPECT_TRUE(ended.body.starts_with("{\"ok\":{\"total_sheets\":")) << ended.body;
    // The other page's run has to be unfinished here; otherwise the first one's end would not show
    // that it came from its own page closing.
    EXPECT_EQ(stays.wait_for(std::chrono::seconds(1)), std::future_status::timeout);
    // Ends the remaining run, for which the next line would otherwise wait.
    EXPECT_EQ(call(R"({"cmd":"cancel_optimization","args":{}})", token_header()).status, 200);
    EXPECT_EQ(stays.get().status, 200);
    ::close(staying);
    commands::OPTIMIZATION_CANCEL_FLAG.store(0);
}

}  // namespace
}  // namespace korva::shell
