// The command table: one row per command whose body exists, in the order of the vocabulary.
// Each wrapper reads its arguments in the order shown, runs its body and writes its result.

#include <array>

#include "base/app_config.hpp"
#include "base/engine_info.hpp"
#include "base/log.hpp"
#include "biometric/superadmin_check.hpp"
#include "commands/cancel_flag.hpp"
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
#include "main/invoke_handler.hpp"
#include "main/storage_commands.hpp"
#include "updater/app_update.hpp"

namespace korva::main {
namespace {

using commands::Answer;
using commands::CommandArgs;
using commands::with_arguments;

Answer run_optimization(const AppHandle& app, const CommandArgs& args) {
    return with_arguments<StockSheet, std::vector<TargetArea>, OptimizationConfig>(
        "run_optimization", args, {"sheet", "areas", "config"},
        [&app](StockSheet sheet, std::vector<TargetArea> areas, OptimizationConfig config) {
            return commands::run_optimization(app, {.sheet = std::move(sheet),
                                                    .areas = std::move(areas),
                                                    .config = std::move(config),
                                                    .page = calling_page()});
        });
}

Answer cancel_optimization(const AppHandle&, const CommandArgs&) {
    commands::cancel_runs();
    return commands::answer_nothing();
}

Answer get_engine_info(const AppHandle& app, const CommandArgs&) {
    return commands::result_json(diagnostics::engine_info(app));
}

Answer get_current_app_version(const AppHandle&, const CommandArgs&) {
    return commands::result_json(kAppVersion.text());
}

Answer get_diagnostic_logs(const AppHandle&, const CommandArgs&) {
    return commands::result_json(diagnostics::recent_entries());
}

Answer clear_diagnostic_logs(const AppHandle& app, const CommandArgs&) {
    diagnostics::clear_logs(app);
    return commands::answer_nothing();
}

commands::Bytes pdf_bytes(const std::string& pdf) { return {pdf.begin(), pdf.end()}; }

Answer export_report_pdf(const AppHandle&, const CommandArgs& args) {
    return with_arguments<OptimizationResult, StockSheet>(
        "export_report_pdf", args, {"result", "sheet"},
        [](OptimizationResult result, StockSheet sheet) -> Answer {
            return commands::result_json(pdf_bytes(report::write_report_pdf(result, sheet)));
        });
}

Answer export_labels_pdf(const AppHandle&, const CommandArgs& args) {
    return with_arguments<OptimizationResult, StockSheet, LabelExportOptions>(
        "export_labels_pdf", args, {"result", "sheet", "options"},
        [](OptimizationResult result, StockSheet sheet, LabelExportOptions options) -> Answer {
            auto printed = labels::export_part_labels(result, sheet);
            if (!printed) return std::unexpected(std::move(printed.error()));
            return commands::result_json(pdf_bytes(labels::write_label_sheets_pdf(*printed, options)));
        });
}

Answer export_labels_csv(const AppHandle&, const CommandArgs& args) {
    return with_arguments<OptimizationResult, StockSheet, LabelExportOptions>(
        "export_labels_csv", args, {"result", "sheet", "options"},
        [](OptimizationResult result, StockSheet sheet, LabelExportOptions options) -> Answer {
            auto printed = labels::export_part_labels(result, sheet);
            if (!printed) return std::unexpected(std::move(printed.error()));
            return commands::result_json(labels::write_labels_csv(*printed, options));
        });
}

Answer export_template_dxf(const AppHandle&, const CommandArgs& args) {
    return with_arguments<CuttingTemplate, StockSheet, std::optional<bool>>(
        "export_template_dxf", args, {"template", "sheet", "includeLabels"},
        [](CuttingTemplate cutting_template, StockSheet sheet, std::optional<bool> include_labels)
            -> Answer {
            return commands::result_json(
                dxf::write_template_dxf(cutting_template, sheet, include_labels.value_or(false)));
        });
}

Answer export_template_svg(const AppHandle&, const CommandArgs& args) {
    return with_arguments<CuttingTemplate, StockSheet>(
        "export_template_svg", args, {"template", "sheet"},
        [](CuttingTemplate cutting_template, StockSheet sheet) -> Answer {
            return commands::result_json(svg::write_template_svg(cutting_template, sheet));
        });
}

Answer save_export_file(const AppHandle&, const CommandArgs& args) {
    return with_arguments<std::string, std::string, commands::Bytes>(
        "save_export_file", args, {"directory", "fileName", "bytes"},
        [](std::string directory, std::string file_name, commands::Bytes bytes) {
            return commands::answer_with(commands::save_export_file(directory, file_name, bytes));
        });
}

Answer save_export_batch_files(const AppHandle&, const CommandArgs& args) {
    return with_arguments<std::string, std::string, std::vector<commands::BatchExportFile>>(
        "save_export_batch_files", args, {"parentDir", "subfolderName", "files"},
        [](std::string parent_dir, std::string subfolder_name,
           std::vector<commands::BatchExportFile> files) {
            return commands::answer_with(
                commands::save_export_batch_files(parent_dir, subfolder_name, files));
        });
}

Answer create_export_directory(const AppHandle&, const CommandArgs& args) {
    return with_arguments<std::string, std::string>(
        "create_export_directory", args, {"parentDir", "folderName"},
        [](std::string parent_dir, std::string folder_name) {
            return commands::answer_with(commands::create_export_directory(parent_dir, folder_name));
        });
}

Answer load_app_settings_json(const AppHandle&, const CommandArgs&) {
    return commands::answer_with(commands::load_app_settings_json());
}

Answer save_app_settings_json(const AppHandle&, const CommandArgs& args) {
    return with_arguments<std::string>("save_app_settings_json", args, {"json"},
                                       [](std::string json) {
                                           return commands::answer_with(
                                               commands::save_app_settings_json(json));
                                       });
}

Answer print_pdf_document(const AppHandle&, const CommandArgs& args) {
    return with_arguments<std::string, bool>("print_pdf_document", args, {"pdfBase64", "exactScale"},
                                             [](std::string pdf_base64, bool exact_scale) {
                                                 return commands::result_json(
                                                     commands::print_pdf_document(pdf_base64, exact_scale));
                                             });
}

Answer print_current_window(const AppHandle& app, const CommandArgs&) {
    return commands::answer_with(commands::print_current_window(app));
}

// Both run on the blocking pool; each reads the station's update settings afresh.
Answer check_for_app_update(const AppHandle& app, const CommandArgs& args) {
    return with_arguments<std::optional<std::string>>(
        "check_for_app_update", args, {"channel"}, [&app](std::optional<std::string> channel) {
            return commands::result_json(updater::check_for_app_update(app, updater::updater_state(), channel,
                                                                       updater::load_update_settings()));
        });
}

Answer install_pending_update(const AppHandle& app, const CommandArgs& args) {
    return with_arguments<std::optional<std::string>>(
        "install_pending_update", args, {"channel"}, [&app](std::optional<std::string> channel) {
            return commands::answer_with(updater::install_pending_update(app, updater::updater_state(), channel,
                                                                         updater::load_update_settings()));
        });
}

// Both run on the blocking pool: the check waits for the person at the station.
Answer get_superadmin_biometric_status(const AppHandle&, const CommandArgs&) {
    return commands::result_json(biometric::query_station_status());
}

Answer authenticate_superadmin_biometric(const AppHandle&, const CommandArgs& args) {
    return with_arguments<std::string>("authenticate_superadmin_biometric", args, {"reason"},
                                       [](std::string reason) {
                                           return commands::result_json(biometric::verify_station(reason));
                                       });
}

Answer get_system_locale(const AppHandle&, const CommandArgs&) {
    return commands::result_json(commands::get_system_locale());
}

Answer list_installed_lang_packs(const AppHandle&, const CommandArgs&) {
    return commands::answer_with(commands::list_installed_lang_packs());
}

Answer save_installed_lang_pack(const AppHandle&, const CommandArgs& args) {
    return with_arguments<std::string, commands::Bytes>(
        "save_installed_lang_pack", args, {"code", "bytes"}, [](std::string code, commands::Bytes bytes) {
            return commands::answer_with(commands::save_installed_lang_pack(code, bytes));
        });
}

Answer remove_installed_lang_pack(const AppHandle&, const CommandArgs& args) {
    return with_arguments<std::string>("remove_installed_lang_pack", args, {"code"}, [](std::string code) {
        return commands::answer_with(commands::remove_installed_lang_pack(code));
    });
}

constexpr std::array kCommandTable{
    CommandRow{"run_optimization", RunKind::task, run_optimization},
    CommandRow{"cancel_optimization", RunKind::call, cancel_optimization},
    CommandRow{"get_engine_info", RunKind::call, get_engine_info},
    CommandRow{"get_current_app_version", RunKind::call, get_current_app_version},
    CommandRow{"get_diagnostic_logs", RunKind::call, get_diagnostic_logs},
    CommandRow{"clear_diagnostic_logs", RunKind::call, clear_diagnostic_logs},
    CommandRow{"export_report_pdf", RunKind::call, export_report_pdf},
    CommandRow{"export_labels_pdf", RunKind::call, export_labels_pdf},
    CommandRow{"export_labels_csv", RunKind::call, export_labels_csv},
    CommandRow{"export_template_dxf", RunKind::call, export_template_dxf},
    CommandRow{"export_template_svg", RunKind::call, export_template_svg},
    CommandRow{"save_export_file", RunKind::file_task, save_export_file},
    CommandRow{"save_export_batch_files", RunKind::file_task, save_export_batch_files},
    CommandRow{"create_export_directory", RunKind::file_task, create_export_directory},
    CommandRow{"load_app_settings_json", RunKind::file_task, load_app_settings_json},
    CommandRow{"save_app_settings_json", RunKind::file_task, save_app_settings_json},
    CommandRow{"print_pdf_document", RunKind::task, print_pdf_document},
    CommandRow{"print_current_window", RunKind::call, print_current_window},
    CommandRow{"check_for_app_update", RunKind::task, check_for_app_update},
    CommandRow{"install_pending_update", RunKind::task, install_pending_update},
    CommandRow{"get_superadmin_biometric_status", RunKind::task, get_superadmin_biometric_status},
    CommandRow{"authenticate_superadmin_biometric", RunKind::task, authenticate_superadmin_biometric},
    CommandRow{"get_system_locale", RunKind::call, get_system_locale},
    CommandRow{"list_installed_lang_packs", RunKind::file_task, list_installed_lang_packs},
    CommandRow{"save_installed_lang_pack", RunKind::file_task, save_installed_lang_pack},
    CommandRow{"remove_installed_lang_pack", RunKind::file_task, remove_installed_lang_pack},
    CommandRow{"load_workspace_vault", RunKind::task, storage_rows::load_workspace_vault},
    CommandRow{"save_workspace_vault", RunKind::task, storage_rows::save_workspace_vault},
    CommandRow{"check_vault_sync", RunKind::task, storage_rows::check_vault_sync},
    CommandRow{"get_storage_status", RunKind::station_task, storage_rows::get_storage_status},
    CommandRow{"set_machine_label", RunKind::station_task, storage_rows::set_machine_label},
    CommandRow{"set_custom_vault_path", RunKind::station_task, storage_rows::set_custom_vault_path},
    CommandRow{"list_browse_locations", RunKind::station_task, storage_rows::list_browse_locations},
    CommandRow{"start_lan_host_server", RunKind::station_task, storage_rows::start_lan_host_server},
    CommandRow{"stop_lan_host_server", RunKind::station_task, storage_rows::stop_lan_host_server},
    CommandRow{"connect_lan_client", RunKind::task, storage_rows::connect_lan_client},
    CommandRow{"disconnect_lan_client", RunKind::station_task, storage_rows::disconnect_lan_client},
    CommandRow{"enable_lan_offline_mode", RunKind::station_task, storage_rows::enable_lan_offline_mode},
};

}  // namespace

std::span<const CommandRow> command_table() { return kCommandTable; }

}  // namespace korva::main
