#include "shell/desktop_window.hpp"

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "commands/lang_packs.hpp"
#include "json/result.hpp"
#include "json/writer.hpp"
#include "main/window_hooks.hpp"
#include "shell/call_reader.hpp"
#include "shell/http_transport.hpp"
#include "shell/main_context.hpp"
#include "shell/page_bridge.hpp"

namespace korva::shell {

// Runs in the isolated world, top frame only: frames (and the page's own world) never see the
// handler; the page talks to this script through window.postMessage.
constexpr std::string_view kBridgeScript = R"JS((() => {
  const handler = window.webkit.messageHandlers.korva;
  window.addEventListener('message', (event) => {
    if (event.source !== window || window.location.origin !== 'korva://app') return;
    const data = event.data;
    if (!data || data.korva !== 'call' || typeof data.id !== 'number' || typeof data.body !== 'string') return;
    handler.postMessage(data.body).then((body) => {
      window.postMessage({ korva: 'answer', id: data.id, body }, '*');
    });
  });
})();)JS";

constexpr std::string_view kVaultSaveCommand = "save_workspace_vault";
constexpr gint64 kCloseWaitMs = 2000;  // for the unload handler's saves and their answers
// A busy machine can take a while to run the page's unload handler at all; its saves' two seconds
// count from then, and a page that never agrees still lets the window go.
constexpr gint64 kPageAgreeWaitMs = 5000;
constexpr guint kClosePollMs = 20;

struct DesktopWindow::Parts {
    main::CommandBridge* bridge = nullptr;
    const AppContext* context = nullptr;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    std::map<std::string, int> subscribed;  // event → the page's subscription count
    main::CommandBridge::SubscriptionId subscription = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::unique_ptr<PageCallReader> reader;
    bool sized = false;
    bool self_check = false;
    bool print_check = false;
    enum class CloseCheck { off, sign_in, edit, done } close_check = CloseCheck::off;
    // Closing: the page's unload handler may still be handing its last save to the bridge.
    int saves_in_flight = 0;
    int saves_delivered = 0;
    bool close_requested = false;
    gint64 close_requested_at = 0;
    gint64 page_agreed_at = 0;
    int page_saves = -1;  // the saves the page says it has sent; -1 until it answers
    guint close_poll = 0;
    // Each document the view loads is a page of its own: its runs end when it goes.
    std::uint64_t page_load = 1;
};

namespace {

using Parts = DesktopWindow::Parts;

// How a call's answer text goes back: to a script message's reply, or as the response of a
// request on the app scheme. Run on the main context, once.
using AnswerCall = std::function<void(std::string body)>;

std::string page_name(const Parts& parts) { return fmt::format("window-{}", parts.page_load); }

// The document shown so far has gone: the runs it asked for end with it.
void end_page(Parts& parts) {
    parts.bridge->page_gone(page_name(parts));
    ++parts.page_load;
}

bool is_app_uri(std::string_view uri) {
    return uri.starts_with(kAppOrigin) && (uri.size() == kAppOrigin.size() || uri[kAppOrigin.size()] == '/');
}

// Addresses outside the application open in the system browser; only web and mail addresses.
void open_outside(const char* uri) {
    const std::string_view text = uri ? uri : "";
    if (!text.starts_with("https://") && !text.starts_with("http://") && !text.starts_with("mailto:")) return;
    g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
}

void take_call(Parts& parts, const AnswerCall& held, Result<PageCall> call);

// A call's text read on the bridge's pool, then taken on the main context in the order calls came.
void read_call(Parts& parts, std::string text, AnswerCall answer) {
    Parts* raw = &parts;
    parts.reader->read(std::move(text), [raw, answer = std::move(answer)](Result<PageCall> call) {
        take_call(*raw, answer, std::move(call));
    });
}

void finish_with_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* text) {
    GError* error = g_error_new_literal(G_IO_ERROR, code, text);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// A response of `body` with its type and `extra` headers. The headers given here replace the
// response's whole header set, and the web view reads the type from them again: without
// Content-Type among them the type is lost, and under nosniff a stylesheet is then refused.
void finish_with_body(WebKitURISchemeRequest* request, std::string body, const std::string& content_type,
                      std::initializer_list<std::pair<const char*, std::string_view>> extra) {
    const gsize size = body.size();
    auto* owned = new std::string(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(owned->data(), size,
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
    for (const auto& [name, value] : extra) soup_message_headers_append(headers, name, std::string(value).c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// The answer text as the response of a call posted on the app scheme.
AnswerCall scheme_answer(WebKitURISchemeRequest* request) {
    std::shared_ptr<WebKitURISchemeRequest> held{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), g_object_unref};
    return [held](std::string body) {
        finish_with_body(held.get(), std::move(body), "application/json", {{"Cache-Control", "no-store"}});
    };
}

// A stream held by a job on the pool, let go on the main context where the web view made it.
struct HeldStream {
    GInputStream* stream;
    explicit HeldStream(GInputStream* given) : stream(given) {}
    HeldStream(const HeldStream&) = delete;
    HeldStream& operator=(const HeldStream&) = delete;
    ~HeldStream() {
        run_on_main_context(std::make_shared<bool>(true), [stream = stream] { g_object_unref(stream); });
    }
};

// A call the page's workers post to korva://app/ipc/invoke: the same text and answer as the
// script message bridge, but its body travels without the page's thread copying it, so a save
// or a file of many megabytes holds the page no longer than a small one. Only the window's own
// view, showing the application, may post.
void serve_posted_call(Parts& parts, WebKitURISchemeRequest* request) {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    const char* shown = parts.view ? webkit_web_view_get_uri(parts.view) : nullptr;
    if (method == nullptr || std::string_view(method) != "POST" ||
        webkit_uri_scheme_request_get_web_view(request) != parts.view || shown == nullptr || !is_app_uri(shown)) {
        finish_with_error(request, G_IO_ERROR_PERMISSION_DENIED, "calls are posted by the application's page only");
        return;
    }
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    if (body == nullptr) {
        read_call(parts, std::string(), scheme_answer(request));
        return;
    }
    Parts* raw = &parts;
    auto held = std::make_shared<HeldStream>(body);
    parts.reader->read_from([held] { return read_posted_body(held->stream, kMaxCallBodyBytes); },
                            [raw, answer = scheme_answer(request)](Result<PageCall> call) {
                                take_call(*raw, answer, std::move(call));
                            });
}

void serve_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    Parts& parts = *static_cast<Parts*>(data);
    const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    if (is_app_uri(uri) && std::string_view(webkit_uri_scheme_request_get_path(request)) == kPostedCallPath) {
        serve_posted_call(parts, request);
        return;
    }
    const AssetEntry* entry = is_app_uri(uri) ? resolve_asset(*parts.context->assets,
                                                              webkit_uri_scheme_request_get_path(request))
                                              : nullptr;
    auto bytes = entry ? asset_bytes(*parts.context->assets, *entry)
                       : Result<std::string>(std::unexpected(std::string("not found")));
    if (!bytes) {
        finish_with_error(request, G_IO_ERROR_NOT_FOUND, bytes.error().c_str());
        return;
    }
    finish_with_body(request, std::move(*bytes), std::string(content_type_for(entry->key)),
                     {{"Content-Security-Policy", kContentSecurityPolicy}});
}

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && is_app_uri(uri)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // Away from the application, or target=_blank: the system browser, never this window.
    if (webkit_navigation_action_is_user_gesture(action) || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        open_outside(uri);
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// A message's reply and its script context, held from the message's arrival until it is answered
// (or the window has gone).
AnswerCall message_answer(WebKitScriptMessageReply* reply, JSCValue* value) {
    std::shared_ptr<WebKitScriptMessageReply> held_reply{webkit_script_message_reply_ref(reply),
                                                         webkit_script_message_reply_unref};
    std::shared_ptr<JSCContext> held_js{JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))), g_object_unref};
    return [held_reply, held_js](std::string body) {
        JSCValue* answer = jsc_value_new_string(held_js.get(), body.c_str());
        webkit_script_message_reply_return_value(held_reply.get(), answer);
        g_object_unref(answer);
    };
}

void reply_later(const std::shared_ptr<bool>& alive, const AnswerCall& answer, std::string body) {
    run_on_main_context(alive, [answer, body = std::move(body)]() mutable { answer(std::move(body)); });
}

std::optional<Result<std::string>> shell_command(Parts& parts, const PageCall& call) {
    if (auto refused = refused_shell_command(call.command)) return refused;
    const bool listen = call.command == kListenCommand;
    if (!listen && call.command != kUnlistenCommand) return std::nullopt;
    const auto event = subscription_event(call.args);
    if (!event) return std::unexpected(fmt::format("{} names no event of the back end", call.command));
    int& count = parts.subscribed[*event];
    count = listen ? count + 1 : std::max(count - 1, 0);
    return commands::answer_nothing();
}

// A call read (on the main context, in the order the page sent them): the shell's own commands
// are answered here, every other goes to the bridge.
void take_call(Parts& parts, const AnswerCall& held, Result<PageCall> call) {
    if (!call) {
        reply_later(parts.alive, held, page_answer_json(std::unexpected(call.error())));
        return;
    }
    if (auto answer = shell_command(parts, *call)) {
        reply_later(parts.alive, held, page_answer_json(*answer));
        return;
    }
    const bool save = call->command == kVaultSaveCommand;
    if (save) {
        ++parts.saves_in_flight;
        ++parts.saves_delivered;
    }
    Parts* raw = &parts;
    parts.bridge->deliver(std::move(call->command), std::move(call->args),
                          [alive = parts.alive, held, save, raw](Result<std::string> answer) {
                              if (save) run_on_main_context(alive, [raw] { --raw->saves_in_flight; });
                              reply_later(alive, held, page_answer_json(answer));
                          },
                          page_name(parts));
}

// The text is read on the bridge's pool (a call can be tens of megabytes), never here on the
// main loop.
gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
    Parts& parts = *static_cast<Parts*>(data);
    const char* uri = webkit_web_view_get_uri(parts.view);
    if (uri == nullptr || !is_app_uri(uri) || !jsc_value_is_string(value)) return FALSE;
    char* text = jsc_value_to_string(value);
    std::string owned(text);
    g_free(text);
    read_call(parts, std::move(owned), message_answer(reply, value));
    return TRUE;
}

// Events reach the page as a DOM event carrying the same line the HTTP stream carries.
void publish_later(const std::shared_ptr<bool>& alive, Parts* parts, main::Event event) {
    run_on_main_context(alive, [parts, event = std::move(event)] {
        const auto found = parts->subscribed.find(event.event);
        if (found == parts->subscribed.end() || found->second == 0 || parts->view == nullptr) return;
        std::string line;
        json::write_string(line, main::event_json(event));
        const std::string script =
            fmt::format("window.dispatchEvent(new CustomEvent('korva:event', {{ detail: {} }}));", line);
        webkit_web_view_evaluate_javascript(parts->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    });
}

// The setup hook's sizing: the minimum fitted to the monitor's work area, a smaller window
// enlarged to it.
void fit_to_monitor(Parts& parts) {
    GdkWindow* surface = gtk_widget_get_window(parts.window);
    GdkMonitor* monitor = surface ? gdk_display_get_monitor_at_window(gdk_window_get_display(surface), surface)
                                  : nullptr;
    std::optional<main::MonitorArea> area;
    double scale = 1;
    if (monitor != nullptr) {
        GdkRectangle work{};
        gdk_monitor_get_workarea(monitor, &work);
        scale = gdk_monitor_get_scale_factor(monitor);
        // GTK 3 reports the work area in logical units; the rule starts from physical pixels.
        area = main::MonitorArea{
            .work_area = {.width = static_cast<std::uint32_t>(work.width * scale),
                          .height = static_cast<std::uint32_t>(work.height * scale)},
            .scale_factor = scale,
        };
    }
    const main::LogicalSize minimum = main::fitted_minimum_size(area);
    GdkGeometry hints{};
    hints.min_width = static_cast<gint>(minimum.width);
    hints.min_height = static_cast<gint>(minimum.height);
    gtk_window_set_geometry_hints(GTK_WINDOW(parts.window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gint width = 0;
    gint height = 0;
    gtk_window_get_size(GTK_WINDOW(parts.window), &width, &height);
    const main::PhysicalSize inner{.width = static_cast<std::uint32_t>(width * scale),
                                   .height = static_cast<std::uint32_t>(height * scale)};
    if (auto enlarged = main::enlarged_window_size(inner, scale, minimum)) {
        gtk_window_resize(GTK_WINDOW(parts.window), static_cast<gint>(enlarged->width),
                          static_cast<gint>(enlarged->height));
    }
}

void on_window_mapped(GtkWidget*, gpointer data) {
    Parts& parts = *static_cast<Parts*>(data);
    if (parts.sized) return;
    parts.sized = true;
    fit_to_monitor(parts);
}

gboolean close_when_saved(gpointer data) {
    Parts& parts = *static_cast<Parts*>(data);
    const gint64 now = g_get_monotonic_time();
    // A call still being read may be one of the saves.
    const bool saved = parts.page_saves >= 0 && parts.saves_in_flight == 0 && parts.reader->reading() == 0 &&
                       parts.saves_delivered >= parts.page_saves;
    // A page that never answers the close request, or a save that never reaches the bridge, does
    // not keep the window open.
    const bool waited = parts.page_agreed_at != 0 ? now - parts.page_agreed_at >= kCloseWaitMs * 1000
                                                  : now - parts.close_requested_at >= kPageAgreeWaitMs * 1000;
    if (!saved && !waited) return G_SOURCE_CONTINUE;
    parts.close_poll = 0;
    if (parts.window != nullptr) gtk_widget_destroy(parts.window);
    return G_SOURCE_REMOVE;
}

// The toolkit's close request first lets the page run its unload handler (which sends the last
// edit to the vault), then waits for those saves before the window goes.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    Parts& parts = *static_cast<Parts*>(data);
    (void)main::is_main_window_close(main::kMainWindowLabel, main::WindowEvent::close_requested);
    if (parts.close_requested || parts.view == nullptr) return parts.close_requested;
    parts.close_requested = true;
    parts.close_requested_at = g_get_monotonic_time();
    parts.close_poll = g_timeout_add(kClosePollMs, close_when_saved, &parts);
    webkit_web_view_try_close(parts.view);
    return TRUE;
}

void take_unload_saves(GObject* view, GAsyncResult* result, gpointer data) {
    Parts& parts = *static_cast<Parts*>(data);
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    parts.page_saves = value != nullptr && jsc_value_is_number(value) ? jsc_value_to_int32(value) : 0;
    if (value != nullptr) g_object_unref(value);
}

// The page agreed to close: its unload handler has run, and the page says how many saves it has
// sent; the window goes once the bridge has seen and answered as many.
void on_page_closed(WebKitWebView* view, gpointer data) {
    Parts& parts = *static_cast<Parts*>(data);
    if (parts.page_agreed_at != 0) return;
    parts.page_agreed_at = g_get_monotonic_time();
    end_page(parts);
    constexpr std::string_view kCount = "window.korvaSavesPosted ?? 0";
    webkit_web_view_evaluate_javascript(view, kCount.data(), static_cast<gssize>(kCount.size()), nullptr, nullptr,
                                        nullptr, take_unload_saves, &parts);
}

void on_destroy(GtkWidget*, gpointer data) {
    Parts& parts = *static_cast<Parts*>(data);
    (void)main::is_main_window_close(main::kMainWindowLabel, main::WindowEvent::destroyed);
    end_page(parts);
    parts.window = nullptr;
    parts.view = nullptr;
    gtk_main_quit();
}

// One round trip from the page's own world through the isolated bridge, the first screen the
// interface settles on once its start-up loads have answered, the canvas colour the stylesheet
// gives the page, and the languages the page sees with the one it chose.
constexpr std::string_view kSelfCheckScript = R"JS(
const answer = await new Promise((resolve) => {
  window.addEventListener('message', (e) => {
    if (e.source === window && e.data && e.data.korva === 'answer' && e.data.id === -1) resolve(e.data.body);
  });
  window.postMessage({ korva: 'call', id: -1, body: JSON.stringify({ cmd: 'get_engine_info', args: {} }) }, '*');
});
// The same call posted on the app scheme, as the page's workers post theirs; anything but a post
// is refused there.
const posted = await fetch('/ipc/invoke', { method: 'POST', body: JSON.stringify({ cmd: 'get_engine_info', args: {} }) })
  .then((r) => r.text(), (e) => `not posted: ${e}`);
const fetched = await fetch('/ipc/invoke').then((r) => `answered ${r.status}`, () => 'refused');
let screen = '';
for (let i = 0; i < 200 && (screen === '' || screen === 'splash'); i++) {
  await new Promise((r) => setTimeout(r, 50));
  screen = document.querySelector('[data-screen]')?.dataset.screen ?? '';
}
const canvas = getComputedStyle(document.body).backgroundColor;
return JSON.stringify({ answer, posted, fetched, theme: document.documentElement.dataset.theme, screen, canvas,
  languages: navigator.languages, lang: document.documentElement.lang });
)JS";

void print_self_check(GObject* view, GAsyncResult* result, gpointer data) {
    Parts& parts = *static_cast<Parts*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value == nullptr) {
        std::printf("self-check failed: %s\n", error ? error->message : "no result");
        if (error) g_error_free(error);
    } else {
        char* text = jsc_value_to_string(value);
        std::printf("page: %s\n", text);
        g_free(text);
        g_object_unref(value);
        static const json::Value kNoArguments{json::Object{}};
        const auto direct = parts.bridge->invoke("get_engine_info", kNoArguments);
        std::printf("direct: %s\n", page_answer_json(direct).c_str());
    }
    std::fflush(stdout);
}

// The close check, in the page's own world: first sign in the vault's first user the way a
// reload of the window restores a session, then, after the reload, open a project, name it, and
// return once the project's record has been built, 350 ms before the vault save would start.
constexpr std::string_view kSignInScript = R"JS(
const call = (cmd, args) => new Promise((resolve) => {
  const id = -2;
  window.addEventListener('message', function answer(e) {
    if (e.source !== window || !e.data || e.data.korva !== 'answer' || e.data.id !== id) return;
    window.removeEventListener('message', answer);
    resolve(JSON.parse(e.data.body));
  });
  window.postMessage({ korva: 'call', id, body: JSON.stringify({ cmd, args }) }, '*');
});
const loaded = await call('load_workspace_vault', {});
const user = loaded.ok?.document?.users_table?.[0] ?? { id: '', name: '' };
// The user has accepted the liability disclaimer, so its gate stays closed.
const now = Date.now();
const settings = JSON.stringify({ disclaimer: { reminderDays: 14, reminderEpoch: 1, acceptancesByUser: {
  [user.id]: { version: '1.0', acceptedAtIso: new Date(now).toISOString(), acceptedAtMs: now, userName: user.name,
    spotlights: [1, 2], epoch: 1, actionsSinceAccept: 0 } } } });
localStorage.setItem('korva.app_settings.v1', settings);
await call('save_app_settings_json', { json: settings });
sessionStorage.setItem('korva.active_user_id.v1', user.id);
return user.id;
)JS";

constexpr std::string_view kEditScript = R"JS(
const wait = async (test) => {
  for (let i = 0; i < 400; i++) {
    const found = test();
    if (found) return found;
    await new Promise((r) => setTimeout(r, 25));
  }
  throw new Error('page did not get there');
};
await wait(() => document.querySelector('[data-screen="main"]'));
(await wait(() => document.querySelector('[data-action="new-project"]'))).click();
(await wait(() => document.querySelector('[data-popover="identity"] > button'))).click();
const field = await wait(() => document.getElementById('active-tab-project-name'));
Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, 'Closed within 300 ms');
field.dispatchEvent(new Event('input', { bubbles: true }));
await wait(() => document.querySelector('[data-testid="save-state"]')?.textContent.includes('✓'));
return 'edited';
)JS";

void run_close_check(Parts& parts);

void finish_close_check(GObject* view, GAsyncResult* result, gpointer data) {
    Parts& parts = *static_cast<Parts*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value == nullptr) {
        std::printf("close check failed: %s\n", error ? error->message : "no result");
        if (error) g_error_free(error);
        std::fflush(stdout);
        return;
    }
    char* text = jsc_value_to_string(value);
    std::printf("close check: %s\n", text);
    std::fflush(stdout);
    g_free(text);
    g_object_unref(value);
    if (parts.close_check == Parts::CloseCheck::sign_in) {
        parts.close_check = Parts::CloseCheck::edit;
        webkit_web_view_reload(parts.view);
    } else if (parts.window != nullptr) {
        parts.close_check = Parts::CloseCheck::done;
        // As the window manager's close button does.
        gtk_window_close(GTK_WINDOW(parts.window));
    }
}

void run_close_check(Parts& parts) {
    const std::string_view script = parts.close_check == Parts::CloseCheck::sign_in ? kSignInScript : kEditScript;
    webkit_web_view_call_async_javascript_function(parts.view, script.data(), static_cast<gssize>(script.size()),
                                                   nullptr, nullptr, nullptr, nullptr, finish_close_check, &parts);
}

// The print check: the page sends print_current_window through its bridge, as its own printing
// does once its pages are laid out; the print dialog then holds the window until it is closed.
constexpr std::string_view kPrintCheckScript = R"JS(
window.postMessage({ korva: 'call', id: -3, body: JSON.stringify({ cmd: 'print_current_window', args: {} }) }, '*');
return 'asked';
)JS";

void report_print_check(GObject* view, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value == nullptr) {
        std::printf("print check failed: %s\n", error ? error->message : "no result");
        if (error) g_error_free(error);
    } else {
        char* text = jsc_value_to_string(value);
        std::printf("print check: %s\n", text);
        g_free(text);
        g_object_unref(value);
    }
    std::fflush(stdout);
}

void run_print_check(Parts& parts) {
    webkit_web_view_call_async_javascript_function(parts.view, kPrintCheckScript.data(),
                                                   static_cast<gssize>(kPrintCheckScript.size()), nullptr, nullptr,
                                                   nullptr, nullptr, report_print_check, &parts);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    Parts& parts = *static_cast<Parts*>(data);
    // The page's count of sent saves starts again with each document.
    if (event == WEBKIT_LOAD_COMMITTED) {
        parts.saves_delivered = 0;
        end_page(parts);
    }
    if (event != WEBKIT_LOAD_FINISHED) return;
    if (parts.close_check == Parts::CloseCheck::sign_in || parts.close_check == Parts::CloseCheck::edit) {
        run_close_check(parts);
        return;
    }
    if (parts.print_check) {
        parts.print_check = false;
        run_print_check(parts);
        return;
    }
    if (!parts.self_check) return;
    parts.self_check = false;
    webkit_web_view_call_async_javascript_function(view, kSelfCheckScript.data(),
                                                   static_cast<gssize>(kSelfCheckScript.size()), nullptr, nullptr,
                                                   nullptr, nullptr, print_self_check, &parts);
}

// The locale's language tag without a modifier ("sr-RS@latin" → "sr-RS"); a locale that names
// no language (C, POSIX, none) gives English, where the web view would report "C".
std::string preferred_language() {
    auto locale = commands::get_system_locale();
    std::string tag = locale ? locale->substr(0, locale->find('@')) : std::string();
    return tag.empty() || tag == "POSIX" ? std::string("en-US") : tag;
}

WebKitWebContext* make_web_context(Parts& parts, const WindowFolders& folders) {
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", folders.website_data.c_str(), "base-cache-directory", folders.cache.c_str(), nullptr);
    WebKitWebContext* web = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_sandbox_enabled(web, TRUE);
    webkit_web_context_set_cache_model(web, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // The page's navigator.languages follow the user's locale, as the system web view's do on
    // Windows; without this the web view reports its own default whatever the user's language.
    const std::string language = preferred_language();
    const char* languages[] = {language.c_str(), nullptr};
    webkit_web_context_set_preferred_languages(web, languages);
    webkit_web_context_register_uri_scheme(web, std::string(kAppScheme).c_str(), serve_scheme_request, &parts,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kAppScheme).c_str());
    return web;
}

}  // namespace

std::unique_ptr<DesktopWindow> DesktopWindow::open(const AppContext& context, main::CommandBridge& bridge,
                                                   const WindowFolders& folders, WindowSelfChecks checks) {
    auto parts = std::make_unique<Parts>();
    parts->self_check = checks.page;
    parts->print_check = checks.print;
    if (checks.close) parts->close_check = Parts::CloseCheck::sign_in;
    parts->bridge = &bridge;
    parts->context = &context;
    parts->reader = std::make_unique<PageCallReader>(bridge, parts->alive);

    WebKitWebContext* web = make_web_context(*parts, folders);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content, std::string(kMessageHandlerName).c_str(), std::string(kBridgeWorld).c_str());
    g_signal_connect(content, fmt::format("script-message-with-reply-received::{}", kMessageHandlerName).c_str(),
                     G_CALLBACK(on_script_message), parts.get());
    WebKitUserScript* script = webkit_user_script_new_for_world(
        std::string(kBridgeScript).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, std::string(kBridgeWorld).c_str(), nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    parts->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager",
                                               content, nullptr));
    g_object_unref(content);
    g_object_unref(web);
    WebKitSettings* settings = webkit_web_view_get_settings(parts->view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    g_signal_connect(parts->view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
    g_signal_connect(parts->view, "load-changed", G_CALLBACK(on_load_changed), parts.get());
    g_signal_connect(parts->view, "close", G_CALLBACK(on_page_closed), parts.get());

    parts->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(parts->window), std::string(main::kMainWindowTitle).c_str());
    gtk_window_set_role(GTK_WINDOW(parts->window), std::string(main::kMainWindowLabel).c_str());
    gtk_window_set_default_size(GTK_WINDOW(parts->window), static_cast<gint>(main::kMainWindowSize.width),
                                static_cast<gint>(main::kMainWindowSize.height));
    GdkGeometry hints{};
    hints.min_width = static_cast<gint>(main::kDefaultMinimumSize.width);
    hints.min_height = static_cast<gint>(main::kDefaultMinimumSize.height);
    gtk_window_set_geometry_hints(GTK_WINDOW(parts->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    if (!context.default_window_icon.empty()) {
        gtk_window_set_icon_list(GTK_WINDOW(parts->window), context.default_window_icon.list());
    }
    gtk_container_add(GTK_CONTAINER(parts->window), GTK_WIDGET(parts->view));
    g_signal_connect(parts->window, "map", G_CALLBACK(on_window_mapped), parts.get());
    g_signal_connect(parts->window, "delete-event", G_CALLBACK(on_delete), parts.get());
    g_signal_connect(parts->window, "destroy", G_CALLBACK(on_destroy), parts.get());

    Parts* raw = parts.get();
    parts->subscription = bridge.subscribe([alive = parts->alive, raw](const main::Event& event) {
        publish_later(alive, raw, event);
    });

    webkit_web_view_load_uri(parts->view, fmt::format("{}/{}", kAppOrigin, main::kMainWindowDocument).c_str());
    gtk_widget_show_all(parts->window);
    return std::unique_ptr<DesktopWindow>(new DesktopWindow(std::move(parts)));
}

DesktopWindow::DesktopWindow(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

DesktopWindow::~DesktopWindow() {
    *parts_->alive = false;
    if (parts_->close_poll != 0) g_source_remove(parts_->close_poll);
    parts_->bridge->unsubscribe(parts_->subscription);
    if (parts_->window != nullptr) {
        g_signal_handlers_disconnect_by_data(parts_->window, parts_.get());
        gtk_widget_destroy(parts_->window);
    }
}

Result<void> DesktopWindow::print_page() {
    if (parts_->view == nullptr) return std::unexpected(fmt::format(fmt::runtime(kPrintFailure), "no window"));
    WebKitPrintOperation* operation = webkit_print_operation_new(parts_->view);
    webkit_print_operation_run_dialog(operation, GTK_WINDOW(parts_->window));
    g_object_unref(operation);
    return {};
}

}  // namespace korva::shell
