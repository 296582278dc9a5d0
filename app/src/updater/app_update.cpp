/*
 * Asks the update server for a newer release and installs it on request. A check leaves its offer
 * as pending in the shared state; an install uses that offer if it is recent and of the wanted
 * channel, and otherwise asks the server again. The package is then downloaded, its signature and
 * signed version are checked, and the new program is staged before the daemons stop and the
 * installed file is replaced. An atomic flag admits one installation at a time, and every failure
 * path releases it again.
 */
#include "updater/app_update.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "base/app_config.hpp"
#include "base/log.hpp"
#include "json/result.hpp"
#include "platform/text.hpp"
#include "updater/minisign.hpp"
#include "updater/package_install.hpp"
#include "updater/update_http.hpp"

namespace korva::updater {

KORVA_JSON_RECORD_DEFINE(AppUpdateStatus)
KORVA_JSON_RECORD_DEFINE(AppUpdateProgress)

namespace {

constexpr std::uint64_t kMaxPercent = 100;

// The values `redact_urls` is given as secrets for texts that reach the log or the person.
std::vector<std::string> secrets_of(const UpdateSettings& settings) { return {settings.client_key}; }

// The key goes into a header line: printable ASCII only, so it can never split the request.
bool is_header_value(std::string_view value) {
    // Line breaks lie below 0x20 and are refused. Bytes of non-ASCII letters fail too, whether
    // char is signed (negative) or unsigned (above 0x7e). An empty value passes.
    return std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

void emit_progress(const main::AppHandle& app, const AppUpdateProgress& progress) {
    app.emit(kProgressEvent, progress.to_json());
}

// For the phases after the download: the bar stays full, and the byte counts are reset because
// they no longer apply.
AppUpdateProgress final_phase(UpdatePhase phase) {
    return {.phase = std::string(json::enum_name(phase)), .downloaded_bytes = 0, .total_bytes = std::nullopt, .percent = kMaxPercent,
            .message = std::nullopt};
}

// Empty when the total is unknown or zero, which also keeps the division below from dividing by
// zero.
std::optional<std::uint64_t> percent_of(std::uint64_t downloaded, std::optional<std::uint64_t> total) {
    if (!total || *total == 0) return std::nullopt;
    // The multiplication is capped where it would overflow. 50 of 200 bytes gives 5000 / 200 = 25;
    // 300 of 200 would give 150 and is cut to 100.
    const std::uint64_t scaled = downloaded > std::numeric_limits<std::uint64_t>::max() / 100
                                     ? std::numeric_limits<std::uint64_t>::max()
                                     : downloaded * 100;
    return std::min(scaled / *total, kMaxPercent);
}

Result<std::string> download_package(const main::AppHandle& app, const UpdateSettings& settings,
                                                        const UpdateOffer& offer) {
    // Shared rather than captured by value, so that copies of the callback keep adding to the same
    // count.
    auto counter = std::make_shared<std::atomic<std::uint64_t>>(0);
    HttpGet request{.url = offer.package.url,
                    .origin_headers = {{std::string(kClientKeyHeader), settings.client_key}},
                    .accept = "application/octet-stream",
                    .allow_loopback_http = settings.allow_loopback_http,
                    .timeout_seconds = settings.download_timeout_seconds,
                    .name = "The download of the update package",
                    .max_body_bytes = kMaxPackageBytes,
                    .on_piece = [&app, counter](std::size_t length, std::optional<std::uint64_t> total) {
                        // fetch_add returns the count before the addition, so the length is added
                        // once more: pieces of 1000 and 500 bytes report 1000 and then 1500.
                        const std::uint64_t downloaded = counter->fetch_add(length) + length;
                        emit_progress(app, {.phase = std::string(json::enum_name(UpdatePhase::DOWNLOADING)),
                                            .downloaded_bytes = downloaded,
                                            .total_bytes = total,
                                            .percent = percent_of(downloaded, total),
                                            .message = std::nullopt});
                    }};
    auto answer = http_get(request);
    if (!answer) return std::unexpected(answer.error());
    if (answer->status < 200 || answer->status > 299) {
        // This text is not redacted here; the installation passes it through its own `fail`, which
        // does that.
        return std::unexpected(
            fmt::format("Download request failed with status: {}", status_text(answer->status, answer->reason)));
    }
    return std::move(answer->body);
}

}  // namespace

std::string current_version_text() { return main::kAppVersion.text(); }

std::string update_request_url(std::string_view base_url, std::string_view channel, std::string_view current) {
    // Whitespace goes first, so that slashes in front of trailing spaces are found as well. The
    // prefix then follows a base without a trailing slash.
    std::string_view base = platform::trim_unicode_whitespace(base_url);
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    // Tested after the trimming, so a setting of only spaces or slashes also falls back to the
    // default.
    if (base.empty()) base = kDefaultUpdateBaseUrl;
    return fmt::format("{}{}{}/{}/{}/{}", base, kUpdatePathPrefix, channel, kUpdateTarget, kUpdateArch, current);
}

// An error means the check failed, an empty optional that nothing newer is offered, and a value is
// an offer whose version is above `current`. That version comes from the unsigned release record,
// so the installation compares it with the signed one later.
Result<std::optional<UpdateOffer>> query_update_server(const UpdateSettings& settings,
                                                                           std::string_view channel,
                                                                           std::string_view current) {
    // Each error below leaves through this, so that neither the client key nor a full address gets
    // into a log or message.
    const auto fail = [&](const std::string& text) { return std::unexpected(redact_urls(text, secrets_of(settings))); };
    const std::string url = update_request_url(settings.base_url, channel, current);
    if (auto parsed = parse_absolute_url(url); !parsed) return fail(fmt::format("Invalid update endpoint: {}", parsed.error()));
    // Has to come before the request, which puts the key into a header.
    if (!is_header_value(settings.client_key)) {
        return fail("The update client key setting holds characters that cannot be sent in a request header.");
    }
    auto answer = http_get({.url = url,
                            .origin_headers = {{std::string(kClientKeyHeader), settings.client_key}},
                            .accept = "application/json",
                            .allow_loopback_http = settings.allow_loopback_http,
                            .timeout_seconds = kCheckTimeoutSeconds,
                            .max_body_bytes = kMaxReleaseRecordBytes,
                            .on_piece = {}});
    if (!answer) return fail(answer.error());
    // 204 lies within the accepted 200 to 299 range but brings no release record, so it is handled
    // before the body is parsed.
    if (answer->status == 204) return std::nullopt;
    if (answer->status < 200 || answer->status > 299) {
        return fail(fmt::format("The update server answered with status: {} ({})",
                                status_text(answer->status, answer->reason), url));
    }
    auto offer = read_release_record(answer->body);
    if (!offer) return fail(offer.error());
    const auto running = parse_semantic_version(current);
    const auto offered = parse_semantic_version(offer->version);
    // If neither version can be parsed, the error of the running one is reported.
    if (!running || !offered) return fail(running ? offered.error() : running.error());
    // With 1.4.0 running, an offer of 1.4.0 or 1.3.9 counts as up to date; 1.5.0 goes through.
    if (compare_versions(*offered, *running) <= 0) return std::nullopt;
    return std::move(*offer);
}

// Each outcome writes the pending slot: a failed check or an up-to-date answer clears it, so an
// offer from an earlier check cannot be installed after a later one did not confirm it. Failures
// are returned in the status, not as an error.
AppUpdateStatus check_for_app_update(const main::AppHandle& app, UpdaterManagedState& state,
                                     const std::optional<std::string>& channel_argument,
                                     const Result<UpdateSettings>& settings) {
    const std::string channel = normalize_channel(channel_argument);
    const std::string current = current_version_text();
    AppUpdateStatus status;
    status.status = json::enum_name(UpdateStatus::UP_TO_DATE);
    status.current_version = current;
    status.channel = channel;
    // Settings that could not be loaded take the same path as a failed request, so they are logged
    // and shown in the same way.
    auto outcome = settings ? query_update_server(*settings, channel, current)
                            : Result<std::optional<UpdateOffer>>(std::unexpected(settings.error()));
    if (!outcome) {
        state.store_pending(std::nullopt);
        diagnostics::log_event(&app, diagnostics::LogLevel::WARN, "Güncelleme kontrolü başarısız",
                               fmt::format("channel={} error={}", channel, outcome.error()));
        status.status = json::enum_name(UpdateStatus::ERROR);
        status.message = outcome.error();
        return status;
    }
    if (!*outcome) {
        state.store_pending(std::nullopt);
        diagnostics::log_event(&app, diagnostics::LogLevel::INFO, fmt::format("Uygulama güncel (v{}, {})", current, channel),
                               fmt::format("channel={} target={}-{}", channel, kUpdateTarget, kUpdateArch));
        return status;
    }
    UpdateOffer& offer = **outcome;
    status.status = json::enum_name(UpdateStatus::AVAILABLE);
    status.latest_version = offer.version;
    status.notes = offer.notes;
    if (offer.pub_date) status.pub_date = release_date_text(*offer.pub_date);
    diagnostics::log_event(&app, diagnostics::LogLevel::INFO, fmt::format("Yeni uygulama güncellemesi bulundu: v{} ({})", offer.version, channel),
                           fmt::format("current=v{} -> latest=v{} channel={}", current, offer.version, channel));
    // The offer is moved away here, so the status fields and the log line must take what they need
    // before this. `checked_at` starts the time in which an installation may reuse the offer.
    state.store_pending(PendingUpdate{.update = std::move(offer), .channel = channel, .checked_at = state.clock()});
    return status;
}

// Ties the package to the offer: the version inside the signed comment must equal the offered one
// and be newer than the running one. `trusted_comment` has to come from a successful signature
// check, or the comparison proves nothing.
Result<void> check_signed_version(std::string_view trusted_comment, std::string_view offered,
                                                     std::string_view running) {
    const auto refuse = [](std::string text) { return std::unexpected(std::move(text)); };
    const auto signed_text = signed_version(trusted_comment);
    if (!signed_text) return refuse(std::string(kNoSignedVersion));
    const auto signed_parsed = parse_semantic_version(*signed_text);
    const auto offered_parsed = parse_semantic_version(offered);
    // Every part counts, the build part too: a package signed as another build is another package.
    if (!signed_parsed || !offered_parsed || !same_version(*signed_parsed, *offered_parsed)) {
        // A package signed as 1.0.0 but offered as 2.0.0 ends here. A version that cannot be
        // parsed, on either side, counts as a mismatch.
        return refuse(fmt::format("The update package is signed as version {}, not as the offered version {}; it was not installed.",
                           *signed_text, offered));
    }
    const auto running_parsed = parse_semantic_version(running);
    // An unreadable running version is refused too, since "newer" could not be shown. Equal
    // versions compare as 0 and are refused, so the same release is not installed over itself.
    if (!running_parsed || compare_versions(*signed_parsed, *running_parsed) <= 0) {
        return refuse(fmt::format("The update package's signed version {} is not newer than the running version {}; it "
                                  "was not installed.", *signed_text, running));
    }
    return {};
}

Result<void> install_pending_update(const main::AppHandle& app, UpdaterManagedState& state,
                                                        const std::optional<std::string>& channel,
                                                        const Result<UpdateSettings>& settings) {
    bool idle = false;
    // Swaps false for true in one step, so of two simultaneous calls only one goes on and the
    // other leaves without touching the flag.
    if (!state.install_in_progress.compare_exchange_strong(idle, true, std::memory_order_acq_rel)) {
        return std::unexpected(std::string(kInstallAlreadyRunning));
    }
    // For failures before an offer is settled: releases the flag and returns the text, with no log
    // entry or progress event.
    const auto refuse = [&](std::string text) {
        state.install_in_progress.store(false, std::memory_order_release);
        return std::unexpected(std::move(text));
    };
    const std::string current = current_version_text();
    std::optional<PendingUpdate> taken = state.take_pending();
    std::optional<std::string> requested;
    // Stays empty when the caller named no channel: a pending offer of any channel then fits,
    // while a new query uses the stable one.
    if (channel) requested = normalize_channel(channel);
    if (!settings) return refuse(settings.error());

    std::optional<UpdateOffer> offer;
    // The offer is reused only if its channel fits and its age, cut down to whole seconds, is
    // below the window. Otherwise the server is asked afresh.
    if (taken && (!requested || *requested == taken->channel) &&
        std::chrono::duration_cast<std::chrono::seconds>(state.clock() - taken->checked_at) < kPendingReuseWindow) {
        offer = std::move(taken->update);
    } else {
        auto outcome = query_update_server(*settings, requested.value_or(std::string(kStableChannel)), current);
        if (!outcome) return refuse(outcome.error());
        if (!*outcome) return refuse(std::string(kNoPendingUpdate));
        offer = std::move(**outcome);
    }
    const std::string version = offer->version;

    bool daemons_stopped = false;
    // From here on failures leave through this. The daemons are started again only if they had
    // been stopped, and the flag is released before the error event goes out, so a listener
    // reacting to that event can start a new attempt.
    const auto fail = [&](const std::string& text) {
        const std::string message = redact_urls(text, secrets_of(*settings));
        if (daemons_stopped && state.hooks.start_daemons_again) state.hooks.start_daemons_again();
        state.install_in_progress.store(false, std::memory_order_release);
        diagnostics::log_event(&app, diagnostics::LogLevel::ERROR, fmt::format("Güncelleme kurulumu başarısız (v{})", version), message);
        emit_progress(app, {.phase = std::string(json::enum_name(UpdatePhase::ERROR)), .downloaded_bytes = 0, .total_bytes = std::nullopt,
                            .percent = std::nullopt, .message = message});
        return std::unexpected(message);
    };

    // Refused before anything is fetched: without a key nothing could be verified.
    auto key = read_minisign_public_key(settings->public_key);
    if (!key) return fail(key.error());
    if (!state.installed_executable) return fail(std::string(kNoInstalledProgram));
    const std::filesystem::path installed = *state.installed_executable;
    // A program that belongs to a system package is not replaced from here, and this is settled
    // before the download.
    if (auto package = system_package_holding(installed, state.package_database)) {
        return fail(fmt::format(fmt::runtime(kInstalledBySystemPackage), *package));
    }

    auto package = download_package(app, *settings, *offer);
    if (!package) return fail(package.error());
    // Sent before the verification, so a bad signature appears as a change from installing to
    // error.
    emit_progress(app, final_phase(UpdatePhase::INSTALLING));

    // Only a view: `package` must stay alive and unchanged until the program has been taken out of
    // it.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>((*package).data()),
                                              (*package).size());
    // Covers the package bytes as downloaded and runs before anything is unpacked from them. On
    // success it yields the signed comment that the version check needs.
    auto verified = verify_minisign(bytes, offer->package.signature, *key);
    if (!verified) return fail(verified.error());
    // The record's version is not signed: only the signed one may say what is being installed, so
    // an older signed package offered under a newer number is refused.
    if (auto bound = check_signed_version(*verified, version, current); !bound) return fail(bound.error());
    auto program = program_from_package(bytes, installed.filename().string());
    if (!program) return fail(fmt::format("The update package cannot be installed: {}", program.error()));
    // Staged while the daemons still run, so a failure up to here does not interrupt them.
    auto staged = stage_program(installed, *program);
    if (!staged) return fail(staged.error());

    if (state.hooks.stop_daemons) state.hooks.stop_daemons();
    // Set before the replacement, so that a failure there brings the daemons back.
    daemons_stopped = true;
    if (auto placed = put_in_place(*staged, installed); !placed) return fail(placed.error());

    diagnostics::log_event(&app, diagnostics::LogLevel::INFO, fmt::format("Güncelleme indirildi ve kuruldu: v{}. Yeniden başlatılıyor.", version),
                           fmt::format("version={}", version));
    emit_progress(app, final_phase(UpdatePhase::RESTARTING));
    // The flag stays set on success, so a further installation is refused while the restart is
    // under way. The restarting event has to go out before this call.
    if (state.hooks.restart) state.hooks.restart(installed);
    return {};
}

}  // namespace korva::updater
