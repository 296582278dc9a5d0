// Fuzz target of the JSON scanner, the stored-text reader and the record readers: any input must
// give a value or a failure text, never a crash, a hang or unbounded recursion.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "json/command_args.hpp"
#include "json/record.hpp"
#include "kavdb/delta.hpp"
#include "kavdb/document.hpp"
#include "kavdb/json_slice.hpp"
#include "kavdb/outbox.hpp"
#include "model/area.hpp"
#include "model/config.hpp"
#include "model/result.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korva;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (auto v = kavdb::parse_json_slice(text)) {
        // What was read is written and read again unchanged.
        const std::string written = json::to_json(*v);
        auto again = kavdb::parse_json_slice(written);
        if (!again || json::to_json(*again) != written) __builtin_trap();
    }
    // A stored record that reads is written and read again to the same bytes.
    if (auto doc = kavdb::KavDbDocument::from_json_slice(text)) {
        const std::string written = doc->to_json();
        auto again = kavdb::KavDbDocument::from_json_slice(written);
        if (!again || again->to_json() != written) __builtin_trap();
    }
    if (auto delta = json::read_whole_text<kavdb::StockTransactionDelta>(text)) {
        auto again = json::read_whole_text<kavdb::StockTransactionDelta>(delta->to_json());
        if (!again || !(*again == *delta)) __builtin_trap();
    }
    if (auto outbox = kavdb::OfflineOutboxEnvelope::from_json_slice(text)) {
        auto again = kavdb::OfflineOutboxEnvelope::from_json_slice(outbox->to_json());
        if (!again || again->to_json() != outbox->to_json()) __builtin_trap();
    }
    (void)json::read_whole_text<TargetArea>(text);
    (void)json::read_whole_text<std::vector<VoidRect>>(text);
    (void)json::read_whole_text<OptimizationResult>(text);
    if (auto args = json::parse_command_arguments(text)) {
        (void)StockSheet::deserialize_value("run_optimization", "sheet", *args);
        (void)OptimizationConfig::deserialize_value("run_optimization", "config", *args);
        (void)json::deserialize_value<std::vector<TargetArea>>("run_optimization", "areas", *args);
        (void)OptimizationResult::deserialize_value("export_report_pdf", "result", *args);
        (void)CuttingTemplate::deserialize_value("export_template_dxf", "template", *args);
        (void)kavdb::KavDbDocument::deserialize_value("save_workspace_vault", "document", *args);
        (void)kavdb::StockTransactionDelta::deserialize_value("save_workspace_vault", "delta", *args);
    }
    return 0;
}
