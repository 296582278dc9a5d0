// The export writers: label CSV and label sheets, SVG preview, DXF drawing, cutting report and
// the PDF text primitive.

#include <string>
#include <vector>

#include "export/dxf/template_dxf.hpp"
#include "export/labels/label_sheets.hpp"
#include "export/labels/labels_csv.hpp"
#include "export/report/pdf_writer.hpp"
#include "export/report/report_pdf.hpp"
#include "export/svg/template_svg.hpp"
#include "json/result.hpp"
#include "model/labels.hpp"
#include "model/layout.hpp"
#include "model/result.hpp"
#include "model/stock.hpp"
#include "registry.hpp"

using namespace korva;

namespace {

struct LabelInputs {
    std::vector<PartLabel> labels;
    LabelExportOptions options;
};

// Both label writers read their input here, so one JSON object can be fed to either. `labels` has
// no fallback, `options` falls back to a value-initialised LabelExportOptions, and the first
// failed read ends the call with its error.
Result<LabelInputs> label_inputs(const json::Value& in) {
    auto labels = probe::input<std::vector<PartLabel>>(in, "labels");
    if (!labels) return json::failure(labels.error());
    auto options = probe::input_or<LabelExportOptions>(in, "options", {});
    if (!options) return json::failure(options.error());
    // Both Results are locals that are not read again, so their contents are moved out rather than
    // copied.
    return LabelInputs{std::move(*labels), std::move(*options)};
}

}  // namespace

// The second macro argument is `text` here and `bytes` for the label sheet PDF below, though both
// lambdas return a std::string.
KORVA_PROBE_WRITER(write_labels_csv, text, [](const json::Value& in) -> Result<std::string> {
    auto inputs = label_inputs(in);
    if (!inputs) return json::failure(inputs.error());
    return labels::write_labels_csv(inputs->labels, inputs->options);
});

KORVA_PROBE_WRITER(write_label_sheets_pdf, bytes, [](const json::Value& in) -> Result<std::string> {
    auto inputs = label_inputs(in);
    if (!inputs) return json::failure(inputs.error());
    return labels::write_label_sheets_pdf(inputs->labels, inputs->options);
});

// Template and sheet are separate inputs: nothing here looks the sheet up from the template, so
// the caller has to pass the one that belongs to it.
KORVA_PROBE_WRITER(write_template_svg, text, [](const json::Value& in) -> Result<std::string> {
    auto t = probe::input<CuttingTemplate>(in, "template");
    if (!t) return json::failure(t.error());
    auto sheet = probe::input<StockSheet>(in, "sheet");
    if (!sheet) return json::failure(sheet.error());
    return svg::write_template_svg(*t, *sheet);
});

KORVA_PROBE_WRITER(write_template_dxf, text, [](const json::Value& in) -> Result<std::string> {
    auto t = probe::input<CuttingTemplate>(in, "template");
    if (!t) return json::failure(t.error());
    auto sheet = probe::input<StockSheet>(in, "sheet");
    if (!sheet) return json::failure(sheet.error());
    auto with_labels = probe::input_or<bool>(in, "include_labels", false);
    // Tests whether the read succeeded, not the flag itself: an explicit `false` passes this check
    // and reaches the writer through `*with_labels`.
    if (!with_labels) return json::failure(with_labels.error());
    return dxf::write_template_dxf(*t, *sheet, *with_labels);
});

KORVA_PROBE_WRITER(write_report_pdf, bytes, [](const json::Value& in) -> Result<std::string> {
    auto result = probe::input<OptimizationResult>(in, "result");
    if (!result) return json::failure(result.error());
    auto sheet = probe::input<StockSheet>(in, "sheet");
    if (!sheet) return json::failure(sheet.error());
    return report::write_report_pdf(*result, *sheet);
});

// With nothing but `text` given, the call writes non-bold text of size 10 at (0, 0).
KORVA_PROBE_WRITER(write_pdf_text, text, [](const json::Value& in) -> Result<std::string> {
    auto text = probe::input<std::string>(in, "text");
    if (!text) return json::failure(text.error());
    auto bold = probe::input_or<bool>(in, "bold", false);
    if (!bold) return json::failure(bold.error());
    auto x = probe::input_or<double>(in, "x", 0.0);
    if (!x) return json::failure(x.error());
    auto y = probe::input_or<double>(in, "y", 0.0);
    if (!y) return json::failure(y.error());
    auto size = probe::input_or<double>(in, "size", 10.0);
    if (!size) return json::failure(size.error());
    // write_text hands its output back through this string, so it starts empty and the returned
    // text comes from this one call.
    std::string content;
    report::write_text(content, *text, {.x = *x, .y = *y, .size = *size, .bold = *bold});
    return content;
});
