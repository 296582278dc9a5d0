#include "shell/http_transport.hpp"

#include <algorithm>
#include <list>
#include <memory>

#include <fmt/format.h>
#include <libsoup/soup.h>
#include <sodium.h>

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
    std::list<SoupServerMessage*> streams;
    main::CommandBridge::SubscriptionId subscription = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

namespace {

using State = HttpTransport::State;

const char* request_header(SoupServerMessage* msg, const char* name) {
    return soup_message_headers_get_one(soup_server_message_get_request_headers(msg), name);
}

void respond(SoupServerMessage* msg, guint status, std::string_view content_type, std::string_view body) {
    soup_server_message_set_status(msg, status, nullptr);
    soup_server_message_set_response(msg, std::string(content_type).c_str(), SOUP_MEMORY_COPY, body.data(),
                                     body.size());
}

bool names_this_server(std::string_view value, std::string_view scheme_prefix, std::uint16_t port) {
    return value == fmt::format("{}127.0.0.1:{}", scheme_prefix, port) ||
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

// Answers a paused call on the main context, whichever thread the answer comes from.
void answer_later(const std::shared_ptr<bool>& alive, SoupServerMessage* msg, std::string body) {
    // The reference taken when the call was paused is dropped here, answered or not.
    std::shared_ptr<SoupServerMessage> held(msg, g_object_unref);
    run_on_main_context(alive, [held, body = std::move(body)] {
        respond(held.get(), SOUP_STATUS_OK, "application/json", body);
        soup_server_message_unpause(held.get());
    });
}

void invoke(State& state, SoupServerMessage* msg) {
    SoupMessageBody* request = soup_server_message_get_request_body(msg);
    if (static_cast<std::size_t>(request->length) > kMaxCallBodyBytes) {
        return respond(msg, SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE, "text/plain", "call too large");
    }
    auto call = parse_page_call(std::string_view(request->data, static_cast<std::size_t>(request->length)));
    if (!call) return respond(msg, SOUP_STATUS_BAD_REQUEST, "text/plain", call.error());
    // The stream carries every event; the subscription pair only has to answer.
    if (call->command == kListenCommand || call->command == kUnlistenCommand) {
        return respond(msg, SOUP_STATUS_OK, "application/json", page_answer_json(commands::answer_nothing()));
    }
    if (auto refused = refused_shell_command(call->command)) {
        return respond(msg, SOUP_STATUS_OK, "application/json", page_answer_json(*refused));
    }
    soup_server_message_pause(msg);
    g_object_ref(msg);
    state.bridge->deliver(std::move(call->command), std::move(call->args),
                          [alive = state.alive, msg](commands::Answer answer) {
                              answer_later(alive, msg, page_answer_json(answer));
                          });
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
    state.streams.push_back(msg);
    const auto forget = +[](SoupServerMessage* closed, gpointer data) {
        static_cast<State*>(data)->streams.remove(closed);
    };
    g_signal_connect(msg, "finished", G_CALLBACK(forget), &state);
    g_signal_connect(msg, "disconnected", G_CALLBACK(forget), &state);
}

void handle_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
    State& state = *static_cast<State*>(data);
    if (!from_this_server(state, msg)) return respond(msg, SOUP_STATUS_FORBIDDEN, "text/plain", "forbidden");
    const std::string_view method = soup_server_message_get_method(msg);
    if (path == kInvokePath || path == kEventsPath) {
        if (!carries_token(state, msg)) return respond(msg, SOUP_STATUS_UNAUTHORIZED, "text/plain", "unauthorized");
        if (path == kInvokePath && method == "POST") return invoke(state, msg);
        if (path == kEventsPath && method == "GET") return open_stream(state, msg);
        return respond(msg, SOUP_STATUS_METHOD_NOT_ALLOWED, "text/plain", "method not allowed");
    }
    if (method != "GET" && method != "HEAD") {
        return respond(msg, SOUP_STATUS_METHOD_NOT_ALLOWED, "text/plain", "method not allowed");
    }
    serve_asset(state, msg, path);
}

// Events come from any thread; the streams are written on the main context.
void publish_later(const std::shared_ptr<bool>& alive, State* state, std::string line) {
    run_on_main_context(alive, [state, line = std::move(line)] {
        for (SoupServerMessage* stream : state->streams) {
            soup_message_body_append(soup_server_message_get_response_body(stream), SOUP_MEMORY_COPY, line.data(),
                                     line.size());
            soup_server_message_unpause(stream);
        }
    });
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

std::expected<std::unique_ptr<HttpTransport>, std::string> HttpTransport::start(main::CommandBridge& bridge,
                                                                               const AssetTable& assets,
                                                                               std::uint16_t port) {
    if (sodium_init() < 0) return std::unexpected(std::string("the random source is not available"));
    auto state = std::make_unique<State>();
    state->bridge = &bridge;
    state->assets = &assets;
    state->token = random_token();
    state->server = soup_server_new("server-header", "Korva", nullptr);
    soup_server_add_handler(state->server, nullptr, handle_request, state.get(), nullptr);

    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, port);
    GError* error = nullptr;
    const bool listening = soup_server_listen(state->server, address, SoupServerListenOptions(0), &error);
    g_object_unref(address);
    g_object_unref(loopback);
    if (!listening) {
        std::string reason = fmt::format("cannot listen on 127.0.0.1:{}: {}", port, error->message);
        g_error_free(error);
        g_object_unref(state->server);
        return std::unexpected(std::move(reason));
    }
    GSList* uris = soup_server_get_uris(state->server);
    state->port = uris ? static_cast<std::uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data))) : port;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));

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
    for (SoupServerMessage* stream : state_->streams) g_signal_handlers_disconnect_by_data(stream, state_.get());
    state_->streams.clear();
    soup_server_disconnect(state_->server);
    g_object_unref(state_->server);
}

std::uint16_t HttpTransport::port() const { return state_->port; }
const std::string& HttpTransport::token() const { return state_->token; }
std::string HttpTransport::address() const {
    return fmt::format("http://127.0.0.1:{}/#token={}", state_->port, state_->token);
}

}  // namespace korva::shell
