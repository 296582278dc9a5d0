// The command table: one row per command whose body exists, in the order of the vocabulary. A
// row names the command, how it runs, its body and its argument keys in the body's order.

#include "main/command_table.hpp"

#include <array>

#include "base/app_config.hpp"
#include "base/engine_info.hpp"
#include "base/log.hpp"
#include "biometric/superadmin_check.hpp"
#include "commands/export_files.hpp"
#include "commands/lang_packs.hpp"
#include "commands/optimization.hpp"
#include "commands/printing.hpp"
#include "export/dxf/template_dxf.hpp"
#include "export/labels/label_sheets.hpp"
#include "export/labels/labels_csv.hpp"
#include "export/labels/part_labels.hpp"
#include "export/report/report_pdf.hpp"
#include "export/svg/template_svg.hpp"
#include "json/result.hpp"
#include "main/invoke_handler.hpp"
#include "storage/browse.hpp"
#include "storage/kept_aside_apply.hpp"
#include "storage/page_documents.hpp"
#include "storage/pin_lockout.hpp"
#include "storage/station.hpp"
#include "storage/station_commands.hpp"
#include "storage/storage_status.hpp"
#include "storage/user_pins.hpp"
#include "storage/vault_commands.hpp"
#include "updater/app_update.hpp"

namespace korva::main {

// The storage commands work on the process's station.
template <>
struct RunContext<storage::ShopServerManagedState&> {
    static constexpr bool provided = true;
    static storage::ShopServerManagedState& get(const AppHandle&) { return storage::process_station(); }
};

namespace {

using commands::Bytes;

Result<JsonText> run_optimization(const AppHandle& app, StockSheet sheet, std::vector<TargetArea> areas,
                                      OptimizationConfig config) {
    auto answer = commands::run_optimization(app, {.sheet = std::move(sheet),
                                                   .areas = std::move(areas),
                                                   .config = std::move(config),
                                                   .page = calling_page()});
    if (!answer) return std::unexpected(std::move(answer.error()));
    return JsonText{std::move(*answer)};
}

std::string get_current_app_version() { return kAppVersion.text(); }

Bytes pdf_bytes(const std::string& pdf) { return {pdf.begin(), pdf.end()}; }

Bytes export_report_pdf(const OptimizationResult& result, const StockSheet& sheet) {
    return pdf_bytes(report::write_report_pdf(result, sheet));
}

Result<Bytes> export_labels_pdf(const OptimizationResult& result, const StockSheet& sheet,
                                    const LabelExportOptions& options) {
    auto printed = labels::export_part_labels(result, sheet);
    if (!printed) return std::unexpected(std::move(printed.error()));
    return pdf_bytes(labels::write_label_sheets_pdf(*printed, options));
}

Result<std::string> export_labels_csv(const OptimizationResult& result, const StockSheet& sheet,
                                          const LabelExportOptions& options) {
    auto printed = labels::export_part_labels(result, sheet);
    if (!printed) return std::unexpected(std::move(printed.error()));
    return labels::write_labels_csv(*printed, options);
}

std::string export_template_dxf(const CuttingTemplate& cutting_template, const StockSheet& sheet,
                                std::optional<bool> include_labels) {
    return dxf::write_template_dxf(cutting_template, sheet, include_labels.value_or(false));
}

// Both run on the blocking pool; each reads the station's update settings afresh.
updater::AppUpdateStatus check_for_app_update(const AppHandle& app, const std::optional<std::string>& channel) {
    return updater::check_for_app_update(app, updater::updater_state(), channel, updater::load_update_settings());
}

Result<void> install_pending_update(const AppHandle& app, const std::optional<std::string>& channel) {
    return updater::install_pending_update(app, updater::updater_state(), channel, updater::load_update_settings());
}

// The superadmin who passed the check is the one signed in at the station: it may set PINs.
biometric::BiometricAuthResult authenticate_superadmin(storage::ShopServerManagedState& station,
                                                       std::string_view reason) {
    biometric::BiometricAuthResult result = biometric::verify_station(reason);
    if (result.authenticated) storage::superadmin_signed_in(station);
    return result;
}

constexpr std::array kCommandTable{
    command<run_optimization>("run_optimization", RunKind::task, {"sheet", "areas", "config"}),
    command<commands::cancel_runs>("cancel_optimization", RunKind::call),
    command<diagnostics::engine_info>("get_engine_info", RunKind::call),
    command<get_current_app_version>("get_current_app_version", RunKind::call),
    command<diagnostics::recent_entries>("get_diagnostic_logs", RunKind::call),
    // Truncates the log file: on the files' lane, never on the event loop.
    command<diagnostics::clear_logs>("clear_diagnostic_logs", RunKind::file_task),
    command<export_report_pdf>("export_report_pdf", RunKind::call, {"result", "sheet"}),
    command<export_labels_pdf>("export_labels_pdf", RunKind::call, {"result", "sheet", "options"}),
    command<export_labels_csv>("export_labels_csv", RunKind::call, {"result", "sheet", "options"}),
    command<export_template_dxf>("export_template_dxf", RunKind::call, {"template", "sheet", "includeLabels"}),
    command<svg::write_template_svg>("export_template_svg", RunKind::call, {"template", "sheet"}),
    command<commands::save_sent_export_file>("save_export_file", RunKind::file_task,
                                             {"directory", "fileName", "bytes", "bytesBase64"}),
    command<commands::save_export_batch_files>("save_export_batch_files", RunKind::file_task,
                                               {"parentDir", "subfolderName", "files"}),
    command<commands::create_export_directory>("create_export_directory", RunKind::file_task,
                                               {"parentDir", "folderName"}),
    command<commands::load_app_settings_json>("load_app_settings_json", RunKind::file_task),
    command<commands::save_app_settings_json>("save_app_settings_json", RunKind::file_task, {"json"}),
    command<commands::print_pdf_document>("print_pdf_document", RunKind::task, {"pdfBase64", "exactScale"}),
    command<commands::print_current_window>("print_current_window", RunKind::call),
    command<check_for_app_update>("check_for_app_update", RunKind::task, {"channel"}),
    command<install_pending_update>("install_pending_update", RunKind::task, {"channel"}),
    // The superadmin check runs on the blocking pool: it waits for the person at the station.
    command<biometric::query_station_status>("get_superadmin_biometric_status", RunKind::task),
    command<authenticate_superadmin>("authenticate_superadmin_biometric", RunKind::task, {"reason"}),
    // The sign-in screen's lock-out: ordered with the file writes, read afresh from the data folder.
    // The station compares the PIN (a page never holds a user's PIN hash). Its answers keep the
    // order the PINs were typed in, so a late "wrong" never undoes a lock-out the page already shows;
    // a hash of another cost is refused before any check, so no check holds the lane for long.
    command<storage::get_pin_lockout>("get_pin_lockout", RunKind::file_task, {"userId"}),
    command<storage::report_pin_attempt>("report_pin_attempt", RunKind::file_task, {"userId", "pin"}),
    command<storage::hash_new_user_pin>("hash_new_user_pin", RunKind::task, {"userId", "pin"}),
    command<commands::get_system_locale>("get_system_locale", RunKind::call),
    command<commands::list_installed_lang_packs>("list_installed_lang_packs", RunKind::file_task),
    command<commands::save_sent_lang_pack>("save_installed_lang_pack", RunKind::file_task, {"code", "bytes", "bytesBase64"}),
    command<commands::remove_installed_lang_pack>("remove_installed_lang_pack", RunKind::file_task, {"code"}),
    command<storage::page_load_workspace_vault>("load_workspace_vault", RunKind::task),
    command<storage::page_save_workspace_vault>("save_workspace_vault", RunKind::task,
                                                {"document", "delta", "changes"}),
    command<storage::page_check_vault_sync>("check_vault_sync", RunKind::task, {"knownRevision"}),
    command<storage::page_open_newest_backup>("open_newest_backup", RunKind::task),
    command<storage::get_storage_status>("get_storage_status", RunKind::station_task),
    command<storage::set_machine_label>("set_machine_label", RunKind::station_task, {"machineLabel"}),
    command<storage::get_kept_aside>("list_kept_aside", RunKind::station_task),
    command<storage::delete_kept_aside_file>("delete_kept_aside", RunKind::station_task, {"path"}),
    // A set-aside commit goes to the LAN host: the blocking pool, as a save.
    command<storage::page_apply_kept_aside>("apply_kept_aside", RunKind::task, {"path"}),
    command<storage::page_set_custom_vault_path>("set_custom_vault_path", RunKind::station_task,
                                            {"customPath", "seedDocument"}),
    command<storage::list_browse_locations>("list_browse_locations", RunKind::station_task, {"dirPath"}),
    command<storage::page_start_lan_host_server>("start_lan_host_server", RunKind::station_task,
                                            {"port", "regeneratePin", "seedDocument"}),
    command<storage::stop_lan_host_server>("stop_lan_host_server", RunKind::station_task),
    command<storage::page_connect_lan_client>("connect_lan_client", RunKind::task, {"hostAddr", "pin"}),
    command<storage::disconnect_lan_client>("disconnect_lan_client", RunKind::station_task),
    command<storage::page_enable_lan_offline_mode>("enable_lan_offline_mode", RunKind::station_task),
};

}  // namespace

std::span<const CommandRow> command_table() { return kCommandTable; }

}  // namespace korva::main
