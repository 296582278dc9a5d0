// korva-bench-lan-bodies: the LAN host's memory while many large transactions with the right PIN
// arrive at once, and after they end. The host runs in a child process of its own, so that its
// resident memory is the host's alone. Prints one JSON line of figures.

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "kavdb/container.hpp"
#include "shop_server/body_budget.hpp"
#include "shop_server/lan_host.hpp"
#include "shop_server/raw_http.hpp"
#include "shop_server/socket_io.hpp"
#include "storage/own_host.hpp"

namespace {

using namespace korva;

constexpr std::string_view kPin = "246801";

struct Options {
    int parallel = 48;
    std::uint64_t body_bytes = shop_server::kMaxBodyBytes;
    int settle_ms = 2000;
};

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    if (!bench::read_options(argc, argv, {{"--parallel", &options.parallel},
                                          {"--body-bytes", &options.body_bytes},
                                          {"--settle-ms", &options.settle_ms}})) {
        return std::nullopt;
    }
    if (options.parallel < 1 || options.body_bytes <= kavdb::kContainerHeaderBytes) return std::nullopt;
    return options;
}

// "VmRSS" or "VmHWM" of a process, in MiB.
std::uint64_t memory_mb(pid_t pid, std::string_view field) {
    std::ifstream status(fmt::format("/proc/{}/status", pid));
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field)) return std::strtoull(line.c_str() + field.size() + 1, nullptr, 10) / 1024;
    }
    return 0;
}

// The child: a host on a port of its own, serving until the parent closes `stop`.
[[noreturn]] void run_host(int port_out, int stop) {
    // As the host daemon sets its process up.
    shop_server::hand_large_blocks_to_the_system();
    char folder_pattern[] = "/tmp/korva-bench-lan-bodies-XXXXXX";
    const std::filesystem::path folder = mkdtemp(folder_pattern);
    kavdb::KavDbDocument seed;
    seed.meta.schema_version = 2;
    seed.meta.db_id = "db-bench-bodies";
    seed.meta.revision = 1;
    auto started = shop_server::start_in_process_host(nullptr, {.port = 0,
                                                                .pin = std::string(kPin),
                                                                .label = "Bench-Host",
                                                                .vault_path = folder / "workspace.kavdb",
                                                                .backups_dir = folder / "backups",
                                                                .document = seed});
    std::uint16_t port = started ? (*started)->port : 0;
    if (!started) std::fprintf(stderr, "host: %s\n", started.error().c_str());
    (void)write(port_out, &port, sizeof port);
    char ignored = 0;
    while (read(stop, &ignored, 1) > 0) {
    }
    if (started) shop_server::stop_host(**started);
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    std::_Exit(0);
}

// One transaction from its own address: the head, then the body, then the host's status line.
std::string post(std::uint16_t port, const std::string& source, const kavdb::Bytes& body) {
    const int fd = test::connect_from(source.c_str(), port);
    if (fd < 0) return "connect failed";
    const std::string head = fmt::format(
        "POST /api/v1/tx HTTP/1.1\r\nContent-Length: {}\r\nX-Kav-Pin: {}\r\nX-Kav-Client-Label: bench\r\n\r\n",
        body.size(), kPin);
    test::send_text(fd, head);
    for (std::size_t sent = 0; sent < body.size();) {
        const ssize_t n = send(fd, body.data() + sent, body.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // refused before its body: the answer is waiting
        sent += static_cast<std::size_t>(n);
    }
    std::string answer;
    char buffer[4096];
    while (answer.find("\r\n") == std::string::npos) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return answer.empty() ? "no answer" : test::status_line(answer);
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: korva-bench-lan-bodies [--parallel N] [--body-bytes N] [--settle-ms N]\n");
        return 2;
    }
    int port_pipe[2];
    int stop_pipe[2];
    if (pipe(port_pipe) != 0 || pipe(stop_pipe) != 0) return 1;
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        close(port_pipe[0]);
        close(stop_pipe[1]);
        run_host(port_pipe[1], stop_pipe[0]);
    }
    close(port_pipe[1]);
    close(stop_pipe[0]);
    std::uint16_t port = 0;
    if (read(port_pipe[0], &port, sizeof port) != sizeof port || port == 0) return 1;

    // A sealed transaction whose payload is filler: the host reads and opens all of it, then refuses it.
    const std::string filler(options->body_bytes - kavdb::kContainerHeaderBytes, 'k');
    auto body = kavdb::seal_container(kavdb::kMagicTransaction, kavdb::generate_nonce(), kavdb::bytes_of(filler));
    if (!body) {
        std::fprintf(stderr, "seal: %s\n", body.error().c_str());
        return 1;
    }
    const std::uint64_t rss_before = memory_mb(child, "VmRSS:");

    std::atomic<bool> sending{true};
    std::atomic<std::uint64_t> peak_sampled{0};
    std::thread sampler([&] {
        while (sending.load()) {
            const std::uint64_t now = memory_mb(child, "VmRSS:");
            if (now > peak_sampled.load()) peak_sampled.store(now);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::mutex lock;
    std::map<std::string, int> answers;
    const auto begin = std::chrono::steady_clock::now();
    std::vector<std::thread> senders;
    for (int i = 0; i < options->parallel; ++i) {
        senders.emplace_back([&, i] {
            const std::string status = post(port, fmt::format("127.0.30.{}", 1 + i % 250), *body);
            const std::lock_guard guard(lock);
            ++answers[status];
        });
    }
    for (auto& sender : senders) sender.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    sending.store(false);
    sampler.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(options->settle_ms));
    const std::uint64_t rss_after = memory_mb(child, "VmRSS:");
    const std::uint64_t peak = memory_mb(child, "VmHWM:");

    close(stop_pipe[1]);
    int status = 0;
    waitpid(child, &status, 0);

    std::string answered;
    for (const auto& [line, count] : answers) {
        answered += fmt::format("{}\"{}\":{}", answered.empty() ? "" : ",", line, count);
    }
    std::printf(
        "{\"parallel\":%d,\"body_bytes\":%llu,\"seconds\":%.2f,\"answers\":{%s},\"host_rss_before_mb\":%llu,"
        "\"host_rss_peak_sampled_mb\":%llu,\"host_rss_peak_mb\":%llu,\"host_rss_after_mb\":%llu}\n",
        options->parallel, static_cast<unsigned long long>(body->size()), seconds, answered.c_str(),
        static_cast<unsigned long long>(rss_before), static_cast<unsigned long long>(peak_sampled.load()),
        static_cast<unsigned long long>(peak), static_cast<unsigned long long>(rss_after));
    return 0;
}
