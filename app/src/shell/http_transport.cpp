#include "shell/http_transport.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <list>
#include <map>
#include <memory>
#include <new>
#include <optional>

#include <fmt/format.h>
#include <libsoup/soup.h>
#include <sodium.h>

#include "base/app_config.hpp"
#include "json/result.hpp"
#include "shell/main_context.hpp"
#include "shell/page_bridge.hpp"

namespace korva::shell {

// Lives as long as the transport; answers and events that arrive later find `alive` false.
struct HttpTransport::State {
    main::CommandBridge* bridge = nullptr;
    const AssetTable* assets = nullptr;
    SoupServer* server = nullptr;
    std::uint16_t port = 0;
    std::string token;
    struct Stream {
        SoupServerMessage* msg = nullptr;
        std::string page;
        GSource* watch = nullptr;  // sees the page close the stream
    };
    std::list<Stream> streams;
    main::CommandBridge::SubscriptionId subscription = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // The listening socket is ours, not the server library's: when the descriptors run out the
    // library stops accepting for good; this one pauses, answers from its reserve, and resumes.
    GSocket* listener = nullptr;
    // The sockets of the open connections by the peer's port (all peers are 127.0.0.1): the
    // server library does not give a connection it was handed its socket back.
    std::map<std::uint16_t, GSocketConnection*> connections;
    std::uint64_t connection_serial = 0;
    GSource* accepting = nullptr;
    guint resume_timer = 0;
    int reserve_fd = -1;
};

namespace {

using State = HttpTransport::State;

// A connection whose request head has not arrived within this time is closed, and one whose whole
// request (head and body) has not within the second, one deadline per exchange as on the LAN:
// idle or slow connections would otherwise hold their descriptors for good.
constexpr guint kHeadTimeoutSeconds = 15;
constexpr guint kRequestTimeoutSeconds = 30;
constexpr const char* kHeadSeenKey = "korva-head-seen";
constexpr const char* kRequestReadKey = "korva-request-read";
constexpr const char* kSerialKey = "korva-serial";

const char* request_header(SoupServerMessage* msg, const char* name) {
    return soup_message_headers_get_one(soup_server_message_get_request_headers(msg), name);
}

// The socket of the connection a request came on, or null.
GSocket* socket_of(State& state, SoupServerMessage* msg) {
    if (GSocket* socket = soup_server_message_get_socket(msg)) return socket;
    GSocketAddress* remote = soup_server_message_get_remote_address(msg);
    if (remote == nullptr || !G_IS_INET_SOCKET_ADDRESS(remote)) return nullptr;
    const auto found = state.connections.find(g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(remote)));
    return found == state.connections.end() ? nullptr : g_socket_connection_get_socket(found->second);
}

void respond(SoupServerMessage* msg, guint status, std::string_view content_type, std::string_view body) {
    soup_server_message_set_status(msg, status, nullptr);
    soup_server_message_set_response(msg, std::string(content_type).c_str(), SOUP_MEMORY_COPY, body.data(),
                                     body.size());
}

bool names_this_server(std::string_view value, std::string_view scheme_prefix, std::uint16_t port) {
    return value == fmt::format("{}{}:{}", scheme_prefix, main::kLoopbackHost, port) ||
           value == fmt::format("{}localhost:{}", scheme_prefix, port);
}

// A page of another site (or a name that resolves here by rebinding) gets nothing.
bool from_this_server(State& state, SoupServerMessage* msg) {
    const char* host = request_header(msg, "Host");
    if (host == nullptr || !names_this_server(host, "", state.port)) return false;
    const char* origin = request_header(msg, "Origin");
    return origin == nullptr || names_this_server(origin, "http://", state.port);
}

bool carries_token(State& state, SoupServerMessage* msg) {
    const char* token = request_header(msg, std::string(kTokenHeader).c_str());
    return token != nullptr && tokens_equal(state.token, token);
}

void serve_asset(State& state, SoupServerMessage* msg, const char* path) {
    const AssetEntry* entry = resolve_asset(*state.assets, path);
    if (entry == nullptr) return respond(msg, SOUP_STATUS_NOT_FOUND, "text/plain", "not found");
    auto bytes = asset_bytes(*state.assets, *entry);
    if (!bytes) return respond(msg, SOUP_STATUS_INTERNAL_SERVER_ERROR, "text/plain", bytes.error());
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    soup_message_headers_replace(headers, "Content-Security-Policy", std::string(kContentSecurityPolicy).c_str());
    soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_replace(headers, "Cache-Control", "no-cache");
    respond(msg, SOUP_STATUS_OK, content_type_for(entry->key), *bytes);
}

// The answer's text becomes the response body without another copy.
void respond_json(SoupServerMessage* msg, std::string body) {
    auto* owned = new std::string(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                               [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
    soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
    soup_message_headers_set_content_type(soup_server_message_get_response_headers(msg), "application/json",
                                          nullptr);
    SoupMessageBody* response = soup_server_message_get_response_body(msg);
    soup_message_body_truncate(response);
    soup_message_body_append_bytes(response, bytes);
    g_bytes_unref(bytes);
}

// The page's answer text; a call whose answer does not fit in memory is answered with that error.
std::string answer_text(const Result<std::string>& answer) {
    try {
        return page_answer_json(answer);
    } catch (const std::bad_alloc&) {
        return page_answer_json(std::unexpected(std::string(kOutOfMemoryText)));
    }
}

// Answers a paused call on the main context, whichever thread the answer comes from; a call that
// could not be read at all gets its reason as a 400.
void answer_later(const std::shared_ptr<bool>& alive, SoupServerMessage* msg, std::string body,
                  bool unreadable = false) {
    // The reference taken when the call was paused is dropped here, answered or not.
    std::shared_ptr<SoupServerMessage> held(msg, g_object_unref);
    auto text = std::make_shared<std::string>(std::move(body));
    run_on_main_context(alive, [held, text, unreadable] {
        if (unreadable) {
            respond(held.get(), SOUP_STATUS_BAD_REQUEST, "text/plain", *text);
        } else {
            respond_json(held.get(), std::move(*text));
        }
        soup_server_message_unpause(held.get());
    });
}

// Runs on a worker: a large call costs a lot to read, and the main context must stay free for
// every other request. Call commands still run on the main context, as the window's do.
void read_and_deliver(main::CommandBridge& bridge, const std::shared_ptr<bool>& alive, SoupServerMessage* msg,
                      std::shared_ptr<GBytes> body, std::string page) {
    std::optional<Result<PageCall>> call;
    try {
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(body.get(), &size));
        call.emplace(parse_page_call(std::string_view(data, size)));
    } catch (const std::bad_alloc&) {
        call.reset();
    }
    body.reset();
    if (!call) return answer_later(alive, msg, answer_text(std::unexpected(std::string(kOutOfMemoryText))));
    if (!*call) return answer_later(alive, msg, std::move(call->error()), true);
    // The stream carries every event; the subscription pair only has to answer.
    if ((*call)->command == kListenCommand || (*call)->command == kUnlistenCommand) {
        return answer_later(alive, msg, answer_text(commands::answer_nothing()));
    }
    if (auto refused = refused_shell_command((*call)->command)) {
        return answer_later(alive, msg, answer_text(*refused));
    }
    auto page_call = std::make_shared<PageCall>(std::move(**call));
    run_on_main_context(alive, [&bridge, alive, msg, page_call, page = std::move(page)]() mutable {
        bridge.deliver(std::move(page_call->command), std::move(page_call->args),
                       [alive, msg](Result<std::string> answer) { answer_later(alive, msg, answer_text(answer)); },
                       std::move(page));
    });
}

// The page's own name for itself; empty when it sent none or one out of form.
std::string page_of(SoupServerMessage* msg) {
    const char* value = request_header(msg, std::string(kPageHeader).c_str());
    if (value == nullptr) return {};
    const std::string_view page(value);
    const bool well_formed = !page.empty() && page.size() <= 64 && std::ranges::all_of(page, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
    return well_formed ? std::string(page) : std::string();
}

void invoke(State& state, SoupServerMessage* msg) {
    SoupMessageBody* request = soup_server_message_get_request_body(msg);
    std::shared_ptr<GBytes> body(soup_message_body_flatten(request), g_bytes_unref);
    soup_message_body_truncate(request);  // the worker's reference alone keeps the text
    soup_server_message_pause(msg);
    g_object_ref(msg);
    main::CommandBridge& bridge = *state.bridge;
    auto started = bridge.run_in_background([&bridge, alive = state.alive, msg, body, page = page_of(msg)]() mutable {
        read_and_deliver(bridge, alive, msg, body, std::move(page));
    });
    if (!started) answer_later(state.alive, msg, answer_text(std::unexpected(std::move(started.error()))));
}

// How long after its last event stream closed a page counts as gone: a reload is a new page, a
// stream the page opens again comes back well within this.
constexpr guint kPageGoneMs = 1500;

struct PageCheck {
    State* state;
    std::shared_ptr<bool> alive;
    std::string page;
};

bool page_has_stream(const State& state, std::string_view page) {
    return std::ranges::any_of(state.streams, [&](const State::Stream& s) { return s.page == page; });
}

// Called as each stream of a page ends: once none is back in time, the page has gone.
void check_page_later(State& state, std::string page) {
    if (page.empty() || page_has_stream(state, page)) return;
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, kPageGoneMs,
        +[](gpointer data) -> gboolean {
            auto& check = *static_cast<PageCheck*>(data);
            if (*check.alive && !page_has_stream(*check.state, check.page)) check.state->bridge->page_gone(check.page);
            return G_SOURCE_REMOVE;
        },
        new PageCheck{.state = &state, .alive = state.alive, .page = std::move(page)},
        [](gpointer data) { delete static_cast<PageCheck*>(data); });
}

void forget_stream(State& state, SoupServerMessage* msg) {
    auto found = std::ranges::find(state.streams, msg, &State::Stream::msg);
    if (found == state.streams.end()) return;
    std::string page = std::move(found->page);
    if (found->watch != nullptr) {
        g_source_destroy(found->watch);
        g_source_unref(found->watch);
    }
    state.streams.erase(found);
    check_page_later(state, std::move(page));
}

// The page sends nothing on its event stream after the request: the socket turning readable
// means the page closed it (or sent what nobody asked for). Either way the stream ends here and
// its descriptor goes, without waiting for the next event to fail.
gboolean stream_readable(GSocket* socket, GIOCondition, gpointer data) {
    auto* check = static_cast<std::pair<State*, SoupServerMessage*>*>(data);
    char byte = 0;
    const gssize n = ::recv(g_socket_get_fd(socket), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return G_SOURCE_CONTINUE;
    State& state = *check->first;
    SoupServerMessage* msg = check->second;
    auto found = std::ranges::find(state.streams, msg, &State::Stream::msg);
    if (found == state.streams.end()) return G_SOURCE_REMOVE;
    g_source_unref(found->watch);
    found->watch = nullptr;  // removed by returning, below
    g_signal_handlers_disconnect_by_data(msg, &state);
    forget_stream(state, msg);
    if (GIOStream* stream = soup_server_message_steal_connection(msg)) {
        g_io_stream_close(stream, nullptr, nullptr);
        g_object_unref(stream);
    }
    return G_SOURCE_REMOVE;
}

void watch_stream(State& state, State::Stream& stream) {
    GSocket* socket = socket_of(state, stream.msg);
    if (socket == nullptr) return;  // the end of the stream is then seen as its next event fails
    stream.watch = g_socket_create_source(socket, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), nullptr);
    g_source_set_callback(stream.watch, G_SOURCE_FUNC(+[](GSocket* s, GIOCondition c, gpointer d) {
                              return stream_readable(s, c, d);
                          }),
                          new std::pair<State*, SoupServerMessage*>(&state, stream.msg),
                          [](gpointer d) { delete static_cast<std::pair<State*, SoupServerMessage*>*>(d); });
    g_source_attach(stream.watch, nullptr);
}

void open_stream(State& state, SoupServerMessage* msg) {
    soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    soup_message_headers_set_content_type(headers, "application/x-ndjson", nullptr);
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    SoupMessageBody* body = soup_server_message_get_response_body(msg);
    soup_message_body_set_accumulate(body, FALSE);
    soup_message_body_append(body, SOUP_MEMORY_COPY, kStreamOpenLine.data(), kStreamOpenLine.size());
    state.streams.push_back({.msg = msg, .page = page_of(msg)});
    const auto forget = +[](SoupServerMessage* closed, gpointer data) { forget_stream(*static_cast<State*>(data), closed); };
    g_signal_connect(msg, "finished", G_CALLBACK(forget), &state);
    g_signal_connect(msg, "disconnected", G_CALLBACK(forget), &state);
    if (!state.streams.back().page.empty()) watch_stream(state, state.streams.back());
}

struct Refusal {
    guint status;
    std::string_view text;
};

// Everything a request is judged by is in its headers, so a refused request is refused before
// its body is read: a body nobody asked for costs nothing.
std::optional<Refusal> refusal(State& state, SoupServerMessage* msg, std::string_view path) {
    if (!from_this_server(state, msg)) return Refusal{SOUP_STATUS_FORBIDDEN, "forbidden"};
    const std::string_view method = soup_server_message_get_method(msg);
    const bool invoke_path = path == kInvokePath;
    if (invoke_path || path == kEventsPath) {
        if (!carries_token(state, msg)) return Refusal{SOUP_STATUS_UNAUTHORIZED, "unauthorized"};
        if (method != (invoke_path ? "POST" : "GET")) {
            return Refusal{SOUP_STATUS_METHOD_NOT_ALLOWED, "method not allowed"};
        }
    } else if (method != "GET" && method != "HEAD") {
        return Refusal{SOUP_STATUS_METHOD_NOT_ALLOWED, "method not allowed"};
    }
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
    const SoupEncoding encoding = soup_message_headers_get_encoding(headers);
    const goffset length = encoding == SOUP_ENCODING_CONTENT_LENGTH ? soup_message_headers_get_content_length(headers) : 0;
    if (!invoke_path) {
        if (encoding != SOUP_ENCODING_NONE && (encoding != SOUP_ENCODING_CONTENT_LENGTH || length != 0)) {
            return Refusal{SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE, "no body expected"};
        }
        return std::nullopt;
    }
    // A call states its length up front: a stream of chunks could grow without end.
    if (encoding != SOUP_ENCODING_CONTENT_LENGTH) return Refusal{SOUP_STATUS_LENGTH_REQUIRED, "length required"};
    if (length < 0 || static_cast<std::uint64_t>(length) > kMaxCallBodyBytes) {
        return Refusal{SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE, "call too large"};
    }
    return std::nullopt;
}

// A refused connection after its answer: what the client still sends is read and dropped, so that
// closing does not reset the connection before the client has read the answer. Bounded in bytes
// and in time.
struct Drain {
    GIOStream* stream = nullptr;
    GSocket* socket = nullptr;
    GSource* source = nullptr;
    std::size_t left = kMaxDrainedBytes;
    gint64 deadline = 0;

    static constexpr std::size_t kMaxDrainedBytes = 8u << 20;
    static constexpr gint64 kDrainMicroseconds = 2'000'000;

    ~Drain() {
        g_io_stream_close(stream, nullptr, nullptr);
        g_object_unref(stream);
        g_object_unref(socket);
    }
};

gboolean drain_some(GSocket* socket, GIOCondition, gpointer data) {
    auto* drain = static_cast<Drain*>(data);
    char buffer[65536];
    while (true) {
        const gssize n = g_socket_receive(socket, buffer, sizeof buffer, nullptr, nullptr);
        if (n > 0 && static_cast<std::size_t>(n) < drain->left && g_get_monotonic_time() < drain->deadline) {
            drain->left -= static_cast<std::size_t>(n);
            continue;
        }
        // Nothing more for now: wait for the next bytes, unless the client is done or over budget.
        if (n < 0 && g_socket_condition_check(socket, G_IO_IN) == 0 && g_get_monotonic_time() < drain->deadline) {
            return G_SOURCE_CONTINUE;
        }
        return G_SOURCE_REMOVE;
    }
}

// Answers at once and closes the connection, whatever body the client has still to send: the
// server library would read (and hold) it all before answering.
void refuse_now(State& state, SoupServerMessage* msg, const Refusal& refused) {
    GSocket* socket = socket_of(state, msg);
    if (socket != nullptr) g_object_ref(socket);
    GIOStream* stream = soup_server_message_steal_connection(msg);
    if (stream == nullptr) {
        if (socket != nullptr) g_object_unref(socket);
        return;
    }
    const std::string answer = fmt::format(
        "HTTP/1.1 {} {}\r\nContent-Type: text/plain\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
        refused.status, soup_status_get_phrase(refused.status), refused.text.size(), refused.text);
    if (socket == nullptr) {
        g_io_stream_close(stream, nullptr, nullptr);
        g_object_unref(stream);
        return;
    }
    (void)g_socket_send(socket, answer.data(), answer.size(), nullptr, nullptr);
    (void)g_socket_shutdown(socket, FALSE, TRUE, nullptr);
    auto* drain = new Drain{.stream = stream, .socket = socket, .deadline = g_get_monotonic_time() + Drain::kDrainMicroseconds};
    drain->source = g_socket_create_source(socket, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), nullptr);
    g_source_set_callback(drain->source, G_SOURCE_FUNC(+[](GSocket* s, GIOCondition c, gpointer d) { return drain_some(s, c, d); }),
                          drain, [](gpointer d) { delete static_cast<Drain*>(d); });
    g_source_set_ready_time(drain->source, drain->deadline);
    g_source_attach(drain->source, nullptr);
    g_source_unref(drain->source);
}

// Notes on the request's connection that `key` has come.
void mark_connection(State& state, SoupServerMessage* msg, const char* key) {
    GSocketAddress* remote = soup_server_message_get_remote_address(msg);
    if (remote == nullptr || !G_IS_INET_SOCKET_ADDRESS(remote)) return;
    const auto found = state.connections.find(g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(remote)));
    if (found != state.connections.end()) g_object_set_data(G_OBJECT(found->second), key, GINT_TO_POINTER(1));
}

// Runs once the headers are in, before any of the body is read.
void check_headers(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
    // One request per connection: with keep-alive, connections the client closes stay half-closed
    // in the server library for good, one descriptor each.
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Connection", "close");
    State& state = *static_cast<State*>(data);
    mark_connection(state, msg, kHeadSeenKey);
    if (auto refused = refusal(state, msg, path)) refuse_now(state, msg, *refused);
}

// Only requests that passed check_headers get here, once their whole body is in.
void handle_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
    State& state = *static_cast<State*>(data);
    mark_connection(state, msg, kRequestReadKey);
    if (path == kInvokePath) return invoke(state, msg);
    if (path == kEventsPath) return open_stream(state, msg);
    serve_asset(state, msg, path);
}

// Events come from any thread; the streams are written on the main context.
void publish_later(const std::shared_ptr<bool>& alive, State* state, std::string line) {
    run_on_main_context(alive, [state, line = std::move(line)] {
        for (const State::Stream& stream : state->streams) {
            soup_message_body_append(soup_server_message_get_response_body(stream.msg), SOUP_MEMORY_COPY,
                                     line.data(), line.size());
            soup_server_message_unpause(stream.msg);
        }
    });
}

// While the process has no descriptor left: how often accepting is tried again.
constexpr guint kResumeAcceptMs = 50;
constexpr std::string_view kBusyAnswer =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n"
    "Retry-After: 1\r\nConnection: close\r\n\r\nbusy";

int open_reserve() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

void watch_listener(State& state);

void forget_connection(gpointer data, GObject* gone) {
    auto& state = *static_cast<State*>(data);
    const auto peer = static_cast<std::uint16_t>(GPOINTER_TO_UINT(g_object_get_data(gone, "korva-peer-port")));
    const auto found = state.connections.find(peer);
    if (found != state.connections.end() && G_OBJECT(found->second) == gone) state.connections.erase(found);
}

// Shuts the connection down when what `seen_key` marks has not come by its time (the head, the
// whole request); the server library then sees it end.
struct RequestWatch {
    std::shared_ptr<bool> alive;
    State* state = nullptr;
    std::uint16_t peer = 0;
    std::uint64_t serial = 0;
    const char* seen_key = nullptr;
};

void watch_request(State& state, std::uint16_t peer, std::uint64_t serial, guint seconds, const char* seen_key) {
    g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, seconds,
        +[](gpointer data) -> gboolean {
            const auto& watch = *static_cast<RequestWatch*>(data);
            if (!*watch.alive) return G_SOURCE_REMOVE;
            // Still the same connection (its entry goes when it is finalised), head never seen.
            const auto found = watch.state->connections.find(watch.peer);
            if (found == watch.state->connections.end()) return G_SOURCE_REMOVE;
            GObject* connection = G_OBJECT(found->second);
            if (GPOINTER_TO_SIZE(g_object_get_data(connection, kSerialKey)) != watch.serial) return G_SOURCE_REMOVE;
            if (g_object_get_data(connection, watch.seen_key) != nullptr) return G_SOURCE_REMOVE;
            g_socket_shutdown(g_socket_connection_get_socket(found->second), TRUE, TRUE, nullptr);
            return G_SOURCE_REMOVE;
        },
        new RequestWatch{.alive = state.alive, .state = &state, .peer = peer, .serial = serial, .seen_key = seen_key},
        [](gpointer data) { delete static_cast<RequestWatch*>(data); });
}

void watch_exchange(State& state, std::uint16_t peer, GSocketConnection* connection) {
    const std::uint64_t serial = ++state.connection_serial;
    g_object_set_data(G_OBJECT(connection), kSerialKey, GSIZE_TO_POINTER(serial));
    watch_request(state, peer, serial, kHeadTimeoutSeconds, kHeadSeenKey);
    watch_request(state, peer, serial, kRequestTimeoutSeconds, kRequestReadKey);
}

// One connection of the listener handed to the server library.
void serve_connection(State& state, int fd) {
    GError* error = nullptr;
    GSocket* socket = g_socket_new_from_fd(fd, &error);
    if (socket == nullptr) {
        g_error_free(error);
        ::close(fd);
        return;
    }
    GSocketConnection* connection = g_socket_connection_factory_create_connection(socket);
    GSocketAddress* local = g_socket_get_local_address(socket, nullptr);
    GSocketAddress* remote = g_socket_get_remote_address(socket, nullptr);
    if (remote != nullptr && G_IS_INET_SOCKET_ADDRESS(remote)) {
        const std::uint16_t peer = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(remote));
        state.connections[peer] = connection;
        g_object_set_data(G_OBJECT(connection), "korva-peer-port", GUINT_TO_POINTER(peer));
        g_object_weak_ref(G_OBJECT(connection), forget_connection, &state);
        watch_exchange(state, peer, connection);
    }
    if (!soup_server_accept_iostream(state.server, G_IO_STREAM(connection), local, remote, &error)) {
        g_error_free(error);
        g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    }
    if (local != nullptr) g_object_unref(local);
    if (remote != nullptr) g_object_unref(remote);
    g_object_unref(connection);
    g_object_unref(socket);
}

// No descriptor left: the reserve answers the oldest waiting connection that the transport is
// busy, and accepting waits a moment before it is tried again.
void pause_accepting(State& state) {
    if (state.reserve_fd >= 0) {
        ::close(state.reserve_fd);
        state.reserve_fd = -1;
        const int fd = ::accept4(g_socket_get_fd(state.listener), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            (void)::send(fd, kBusyAnswer.data(), kBusyAnswer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            ::shutdown(fd, SHUT_WR);
            ::close(fd);
        }
    }
    if (state.accepting != nullptr) {
        g_source_destroy(state.accepting);
        g_source_unref(state.accepting);
        state.accepting = nullptr;
    }
    state.resume_timer = g_timeout_add(kResumeAcceptMs, +[](gpointer data) -> gboolean {
        auto& paused = *static_cast<State*>(data);
        paused.resume_timer = 0;
        if (paused.reserve_fd < 0) paused.reserve_fd = open_reserve();
        watch_listener(paused);
        return G_SOURCE_REMOVE;
    }, &state);
}

gboolean accept_ready(GSocket* listener, GIOCondition, gpointer data) {
    auto& state = *static_cast<State*>(data);
    while (true) {
        const int fd = ::accept4(g_socket_get_fd(listener), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            serve_connection(state, fd);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            pause_accepting(state);
            return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;  // nothing waiting (or an error of the connection alone)
    }
}

void watch_listener(State& state) {
    state.accepting = g_socket_create_source(state.listener, G_IO_IN, nullptr);
    g_source_set_callback(state.accepting, G_SOURCE_FUNC(+[](GSocket* s, GIOCondition c, gpointer d) {
                              return accept_ready(s, c, d);
                          }),
                          &state, nullptr);
    g_source_attach(state.accepting, nullptr);
}

Result<GSocket*> listen_on_loopback(std::uint16_t port) {
    GError* error = nullptr;
    GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, &error);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, port);
    g_object_unref(loopback);
    bool ok = socket != nullptr;
    if (ok) {
        g_socket_set_blocking(socket, FALSE);
        g_socket_set_listen_backlog(socket, 128);
        ok = g_socket_bind(socket, address, TRUE, &error) && g_socket_listen(socket, &error);
    }
    g_object_unref(address);
    if (ok) return socket;
    std::string reason = fmt::format("cannot listen on {}:{}: {}", main::kLoopbackHost, port, error ? error->message : "unknown");
    if (error != nullptr) g_error_free(error);
    if (socket != nullptr) g_object_unref(socket);
    return std::unexpected(std::move(reason));
}

std::string random_token() {
    unsigned char bytes[kTokenBytes];
    randombytes_buf(bytes, sizeof bytes);
    char hex[kTokenBytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    sodium_memzero(bytes, sizeof bytes);
    return hex;
}

}  // namespace

Result<std::unique_ptr<HttpTransport>> HttpTransport::start(main::CommandBridge& bridge,
                                                                               const AssetTable& assets,
                                                                               std::uint16_t port) {
    if (sodium_init() < 0) return std::unexpected(std::string("the random source is not available"));
    auto state = std::make_unique<State>();
    state->bridge = &bridge;
    state->assets = &assets;
    state->token = random_token();
    state->server = soup_server_new("server-header", std::string(main::kProductName).c_str(), nullptr);
    soup_server_add_early_handler(state->server, nullptr, check_headers, state.get(), nullptr);
    soup_server_add_handler(state->server, nullptr, handle_request, state.get(), nullptr);

    auto listening = listen_on_loopback(port);
    if (!listening) {
        g_object_unref(state->server);
        return std::unexpected(std::move(listening.error()));
    }
    state->listener = *listening;
    state->port = port;
    if (GSocketAddress* bound = g_socket_get_local_address(state->listener, nullptr)) {
        state->port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
        g_object_unref(bound);
    }
    state->reserve_fd = open_reserve();
    watch_listener(*state);

    State* raw = state.get();
    state->subscription = bridge.subscribe([alive = state->alive, raw](const main::Event& event) {
        publish_later(alive, raw, main::event_json(event) + "\n");
    });
    return std::unique_ptr<HttpTransport>(new HttpTransport(std::move(state)));
}

HttpTransport::HttpTransport(std::unique_ptr<State> state) : state_(std::move(state)) {}

HttpTransport::~HttpTransport() {
    *state_->alive = false;
    state_->bridge->unsubscribe(state_->subscription);
    for (State::Stream& stream : state_->streams) {
        g_signal_handlers_disconnect_by_data(stream.msg, state_.get());
        if (stream.watch != nullptr) {
            g_source_destroy(stream.watch);
            g_source_unref(stream.watch);
        }
    }
    state_->streams.clear();
    if (state_->resume_timer != 0) g_source_remove(state_->resume_timer);
    if (state_->accepting != nullptr) {
        g_source_destroy(state_->accepting);
        g_source_unref(state_->accepting);
    }
    g_socket_close(state_->listener, nullptr);
    g_object_unref(state_->listener);
    for (const auto& [peer, connection] : state_->connections) {
        g_object_weak_unref(G_OBJECT(connection), forget_connection, state_.get());
    }
    if (state_->reserve_fd >= 0) ::close(state_->reserve_fd);
    soup_server_disconnect(state_->server);
    g_object_unref(state_->server);
}

std::uint16_t HttpTransport::port() const { return state_->port; }
const std::string& HttpTransport::token() const { return state_->token; }
std::string HttpTransport::address() const {
    return fmt::format("http://{}:{}/#token={}", main::kLoopbackHost, state_->port, state_->token);
}

}  // namespace korva::shell
