// korva-bench-lan: many stations committing at once against one LAN host on loopback, then many
// slow connections that must not keep a real station from being served. Prints one JSON line of
// figures; exits 1 when a commit is lost, a request fails or the host's memory runs away.

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "command_line.hpp"
#include "json/result.hpp"
#include "kavdb/codecs.hpp"
#include "json/record.hpp"
#include "kavdb/container.hpp"
#include "kavdb/wire.hpp"
#include "shop_server/lan_client.hpp"
#include "shop_server/lan_host.hpp"
#include "shop_server/raw_http.hpp"
#include "storage/own_host.hpp"

namespace {

using namespace korva;
using Clock = std::chrono::steady_clock;

struct Options {
    int clients = 200;
    int commits = 20;
    int slow = 200;
    std::uint64_t max_rss_mb = 1024;
};

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    if (!bench::read_options(argc, argv, {{"--clients", &options.clients},
                                          {"--commits", &options.commits},
                                          {"--slow", &options.slow},
                                          {"--max-rss-mb", &options.max_rss_mb}})) {
        return std::nullopt;
    }
    return options;
}

// Peak resident memory of this process (host and clients together), in MiB.
std::uint64_t peak_rss_mb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) return std::strtoull(line.c_str() + 6, nullptr, 10) / 1024;
    }
    return 0;
}

kavdb::KavDbDocument seed_document() {
    kavdb::KavDbDocument document;
    document.meta.schema_version = 2;
    document.meta.db_id = "db-bench";
    document.meta.revision = 1;
    document.meta.updated_by = "bench";
    return document;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::ranges::sort(values);
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// One commit as a station on its own computer sends it: from its own loopback address, since the
// host lets one address hold only a small share of its connections.
Result<kavdb::KavDbDocument> post_from(const std::string& source, std::uint16_t port,
                                                           const std::string& pin, const std::string& label,
                                                           const kavdb::KavDbDocument& document,
                                                           const std::optional<kavdb::StockTransactionDelta>& delta) {
    // A station's commit carries what it changed since the document it holds (here nothing but
    // the delta's stock move), applied onto whatever the host holds by then.
    kavdb::Changeset changes;
    changes.base = {document.meta.db_id, document.meta.revision, document.meta.write_id};
    const kavdb::ShopTxPayload payload{.base_revision = document.meta.revision, .document = document, .delta = delta,
                                       .changes = std::move(changes)};
    const std::string json = payload.to_json();
    auto sealed = kavdb::seal_container(kavdb::kMagicTransaction, kavdb::generate_nonce(), kavdb::bytes_of(json));
    if (!sealed) return std::unexpected(sealed.error());
    const std::string request =
        fmt::format("POST /api/v1/tx HTTP/1.1\r\nContent-Length: {}\r\nX-Kav-Pin: {}\r\nX-Kav-Client-Label: {}\r\n\r\n",
                    sealed->size(), pin, label) +
        std::string(sealed->begin(), sealed->end());
    const std::string answer = test::exchange_raw(request, port, source.c_str());
    const std::string body = test::body_of(answer);
    if (test::status_line(answer) != "HTTP/1.1 200 OK") return std::unexpected(test::status_line(answer) + ": " + body);
    auto opened = kavdb::open_container(kavdb::bytes_of(body), kavdb::kMagicTransaction);
    if (!opened) return std::unexpected(opened.error());
    auto read = json::read_whole_text<kavdb::ShopTxAnswer>(
        std::string_view(reinterpret_cast<const char*>(opened->data()), opened->size()));
    if (!read) return std::unexpected(read.error());
    return std::move(read->document);
}

// A connection from `source` that sends half a request head and then nothing.
int slow_connection(const char* source, std::uint16_t port) {
    const int fd = test::connect_from(source, port);
    if (fd < 0) return -1;
    constexpr std::string_view kPartial = "GET /api/v1/head HTTP/1.1\r\nX-Kav-Pin: 1";
    (void)send(fd, kPartial.data(), kPartial.size(), MSG_NOSIGNAL);
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: korva-bench-lan [--clients N] [--commits N] [--slow N] [--max-rss-mb N]\n");
        return 2;
    }
    const std::string pin = "135790";
    char folder_pattern[] = "/tmp/korva-bench-lan-XXXXXX";
    const std::filesystem::path folder = mkdtemp(folder_pattern);
    auto started = shop_server::start_in_process_host(nullptr, {.port = 0,
                                                                .pin = pin,
                                                                .label = "Bench-Host",
                                                                .vault_path = folder / "workspace.kavdb",
                                                                .backups_dir = folder / "backups",
                                                                .document = seed_document()});
    if (!started) {
        std::fprintf(stderr, "host: %s\n", started.error().c_str());
        return 1;
    }
    const auto host = *started;
    const std::string address = fmt::format("127.0.0.1:{}", host->port);

    std::mutex lock;
    std::vector<double> latencies;
    std::map<std::string, int> failures;
    std::atomic<int> committed{0};
    const auto begin = Clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < options->clients; ++c) {
        clients.emplace_back([&, c] {
            kavdb::KavDbDocument document = seed_document();
            const std::string label = fmt::format("station-{}", c);
            const std::string source = fmt::format("127.0.{}.{}", 10 + c / 200, 1 + c % 200);
            for (int i = 0; i < options->commits; ++i) {
                kavdb::StockTransactionDelta delta;
                delta.ledger_entry.tx_id = fmt::format("tx-{}-{}", c, i);
                delta.ledger_entry.event_kind = "JOB_COMMIT";
                const std::optional<kavdb::StockTransactionDelta> sent(delta);
                const auto t0 = Clock::now();
                auto answer = post_from(source, host->port, pin, label, document, sent);
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                std::lock_guard guard(lock);
                if (!answer) {
                    ++failures[answer.error()];
                    continue;
                }
                latencies.push_back(ms);
                ++committed;
                document = std::move(*answer);
            }
        });
    }
    for (auto& client : clients) client.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();

    // Every commit took one revision: nothing was lost or applied twice.
    const kavdb::KavDbDocument final_document = shop_server::host_document(*host);
    const std::uint64_t expected_revision = 1 + static_cast<std::uint64_t>(options->clients) * options->commits;
    bool ok = failures.empty() && final_document.meta.revision == expected_revision;

    // Slow senders hold their connections; a real station is still served.
    std::vector<int> slow;
    for (int i = 0; i < options->slow; ++i) {
        const std::string source = fmt::format("127.0.2.{}", 1 + i / 10 % 250);
        const int fd = slow_connection(source.c_str(), host->port);
        if (fd >= 0) slow.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto t0 = Clock::now();
    auto head = shop_server::fetch_head(address, pin, "legit-station");
    const double legit_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    ok = ok && head.has_value();
    for (int fd : slow) test::close_now(fd);

    const std::uint64_t rss = peak_rss_mb();
    ok = ok && rss <= options->max_rss_mb;
    std::printf(
        "{\"clients\":%d,\"commits\":%d,\"seconds\":%.3f,\"commits_per_second\":%.1f,\"latency_p50_ms\":%.2f,"
        "\"latency_p99_ms\":%.2f,\"final_revision\":%llu,\"expected_revision\":%llu,\"failures\":%zu,"
        "\"slow_connections\":%zu,\"served_beside_slow_ms\":%.2f,\"served_beside_slow\":%s,\"peak_rss_mb\":%llu}\n",
        options->clients, committed.load(), seconds, committed.load() / seconds, percentile(latencies, 0.5),
        percentile(latencies, 0.99), static_cast<unsigned long long>(final_document.meta.revision),
        static_cast<unsigned long long>(expected_revision), failures.size(), slow.size(), legit_ms,
        head ? "true" : "false", static_cast<unsigned long long>(rss));
    for (const auto& [text, count] : failures) std::fprintf(stderr, "failure x%d: %s\n", count, text.c_str());
    if (!head) std::fprintf(stderr, "legit station: %s\n", head.error().c_str());
    shop_server::stop_host(*host);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return ok ? 0 : 1;
}
