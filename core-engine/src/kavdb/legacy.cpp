/*
 * Converts a legacy vault, one JSON object, into a workspace document. After the size, syntax and
 * shape checks, the stock tree, saved runs and draft areas are walked in turn, and each element
 * goes to a row builder with its index. The builders read through small typed getters that treat a
 * missing key and a value of the wrong type alike, so a damaged field falls back to a default
 * instead of failing the conversion. A single ledger entry, built last from the finished tables,
 * records the migration.
 */
#include "kavdb/legacy.hpp"

#include <limits>
#include <string>

#include <fmt/format.h>

#include "json/record.hpp"
#include "json/result.hpp"
#include "kavdb/json_slice.hpp"
#include "model/grain.hpp"
#include "model/units.hpp"

namespace korva::kavdb {

namespace {

using json::Value;

// A number written without sign, fraction or exponent.
std::optional<std::uint64_t> whole(const Value* v) {
    // A null pointer stands for a missing key, so the result of find() can be passed in unchecked;
    // the other getters work the same way.
    if (v == nullptr || !v->is_u64()) return std::nullopt;
    return v->as_u64();
}
// Counts saturate at the u32 maximum, as stock quantities do everywhere.
std::optional<std::uint32_t> whole32(const Value* v) {
    // For example, 5,000,000,000 becomes 4,294,967,295 instead of wrapping to 705,032,704.
    if (auto n = whole(v)) return sat_mm(*n);
    return std::nullopt;
}
std::uint32_t whole32_or(const Value* v, std::uint32_t fallback) { return whole32(v).value_or(fallback); }

std::optional<std::string> text(const Value* v) {
    if (v == nullptr || !v->is_string()) return std::nullopt;
    return v->as_string();
}
// The fallback replaces a missing or non-string value only; an empty string is a value and stays
// empty.
std::string text_or(const Value* v, std::string_view fallback) {
    if (auto t = text(v)) return *t;
    return std::string(fallback);
}
std::optional<bool> boolean(const Value* v) {
    if (v == nullptr || !v->is_bool()) return std::nullopt;
    return v->as_bool();
}
// Takes a number in any notation, unlike whole(), so a cost of 12.5 is read.
std::optional<double> number(const Value* v) {
    if (v == nullptr || !v->is_number()) return std::nullopt;
    return v->number_as_f64();
}
// Points into the parsed tree without copying, so the result is valid only while that tree lives.
const json::Array* array(const Value* v) { return v != nullptr && v->is_array() ? &v->as_array() : nullptr; }

// "NONE", "HORIZONTAL" or "VERTICAL" exactly as written.
std::optional<GrainDirection> stated_grain(const Value* v) {
    // Other spellings, such as lower case, count as not stated, and the caller then decides by
    // `has_grain`.
    auto t = text(v);
    if (!t) return std::nullopt;
    if (*t == "NONE") return GrainDirection::NONE;
    if (*t == "HORIZONTAL") return GrainDirection::HORIZONTAL;
    if (*t == "VERTICAL") return GrainDirection::VERTICAL;
    return std::nullopt;
}

GrainDirection shape_grain(Mm width, Mm height) {
    return model::direction_of(model::grain_along_longer_side(width, height));
}

// A material without a stated grain but with grain takes the orientation of its first plate.
GrainDirection first_plate_grain(const Value& material) {
    const json::Array* plates = array(material.find("plates"));
    // Only the first element is looked at: if it is not an object, later plates are not tried and
    // the grain is horizontal.
    if (plates == nullptr || plates->empty() || !plates->front().is_object()) {
        return GrainDirection::HORIZONTAL;
    }
    const Value& first = plates->front();
    // A missing side is taken from a 2440 by 1220 sheet. A first plate with only a height of 3000
    // is therefore compared as 2440 by 3000, and its longer side is the height.
    return shape_grain(whole32_or(first.find("width"), 2440), whole32_or(first.find("height"), 1220));
}

MaterialRow material_row(const Value& m, std::size_t i) {
    MaterialRow row;
    auto id = text(m.find("id"));
    // An empty id is replaced as well as a missing one, because the plates and offcuts of this
    // material refer to it. The third element of the stock tree would become "mat-2".
    row.id = id && !id->empty() ? *id : fmt::format("mat-{}", i);
    row.name = text_or(m.find("name"), "Material");
    row.kerf = whole32_or(m.find("kerf"), 3);
    row.min_usable_offcut = whole32_or(m.find("min_usable_offcut"), 60);
    // A stated direction wins over `has_grain`: "NONE" beside a true flag gives a material without
    // grain.
    if (auto g = stated_grain(m.find("grain_direction"))) {
        row.grain_direction = *g;
    } else {
        row.grain_direction =
            boolean(m.find("has_grain")).value_or(false) ? first_plate_grain(m) : GrainDirection::NONE;
    }
    // Derived from the direction, never copied from the vault, so the flag and the direction
    // cannot disagree.
    row.has_grain = row.grain_direction != GrainDirection::NONE;
    row.sort_order = sat_mm(i);
    return row;
}

PlateRow plate_row(const Value& p, const std::string& material_id, std::size_t j) {
    PlateRow row;
    // The material's id is part of the made-up id, so the first plates of two materials do not
    // clash: "mat-0-plate-0" and "mat-1-plate-0".
    row.id = text_or(p.find("id"), fmt::format("{}-plate-{}", material_id, j));
    row.material_id = material_id;
    row.label = text_or(p.find("label"), "Sheet");
    row.width = whole32_or(p.find("width"), 0);
    row.height = whole32_or(p.find("height"), 0);
    row.edge_trim = whole32_or(p.find("edge_trim"), 0);
    row.cost = number(p.find("cost")).value_or(0.0);
    // Stays empty when the vault gives no whole number, which keeps "no quantity stated" apart
    // from a stated 0.
    row.max_quantity = whole32(p.find("max_quantity"));
    row.enabled = boolean(p.find("enabled")).value_or(true);
    row.sort_order = sat_mm(j);
    return row;
}

std::optional<OffcutRow> offcut_row(const Value& o, const std::string& material_id, std::size_t k) {
    if (!o.is_object()) return std::nullopt;
    auto quantity = whole32(o.find("quantity"));
    OffcutRow row;
    row.width = whole32_or(o.find("width"), 0);
    row.height = whole32_or(o.find("height"), 0);
    // An offcut without a positive quantity and two positive sides is left out rather than stored
    // with defaults. Plates differ: they are kept even with zero sides.
    if (!quantity || *quantity == 0 || row.width == 0 || row.height == 0) return std::nullopt;
    row.quantity = *quantity;
    row.id = text_or(o.find("id"), fmt::format("{}-off-{}", material_id, k));
    row.material_id = material_id;
    // The same rule as for materials, except that the flag alone is resolved by the offcut's own
    // sides, not by the first plate.
    if (auto g = stated_grain(o.find("grain_direction"))) {
        row.grain_direction = *g;
    } else {
        row.grain_direction = boolean(o.find("has_grain")).value_or(false)
                                  ? shape_grain(row.width, row.height)
                                  : GrainDirection::NONE;
    }
    row.has_grain = row.grain_direction != GrainDirection::NONE;
    row.note = text(o.find("note"));
    row.source_label = text(o.find("sourceLabel"));
    row.created_at = text(o.find("createdAt"));
    return row;
}

// The few fields lifted into columns are a summary; the complete run also goes into `record_json`,
// so keys not read here are kept.
JobRow job_row(const Value& run, std::size_t m) {
    JobRow row;
    row.id = text_or(run.find("id"), fmt::format("job-{}", m));
    row.name = text_or(run.find("name"), "Saved Run");
    row.created_at = text_or(run.find("createdAt"), "");
    row.material_id = text(run.find("materialId"));
    row.material_name = text(run.find("materialName"));
    row.cutting_mode = text_or(run.find("cuttingMode"), "GUILLOTINE");
    // A run without a result object is still kept, with its sheet, offcut and waste figures at
    // zero.
    if (const Value* result = run.find("result"); result != nullptr && result->is_object()) {
        row.total_sheets = whole32_or(result->find("total_sheets"), 0);
        row.used_offcuts_count = whole32_or(result->find("used_offcuts_count"), 0);
        row.waste_percent = number(result->find("total_waste_percent")).value_or(0.0);
    }
    // Keys in byte order at every level, no whitespace.
    row.record_json = json::to_json(run);
    return row;
}

std::optional<TargetArea> area_row(const Value& a, std::size_t index) {
    // An empty object is dropped like a non-object.
    if (!a.is_object() || a.as_object().empty()) return std::nullopt;
    auto height = whole32(a.find("height"));
    TargetArea area;
    area.width = whole32_or(a.find("width"), 0);
    if (!height || *height == 0 || area.width == 0) return std::nullopt;
    area.height = *height;
    area.id = text_or(a.find("id"), fmt::format("area-{}", index));
    area.name = text_or(a.find("name"), "Area");
    // A missing quantity means one area, while a stated 0 stays 0.
    area.quantity = whole32_or(a.find("quantity"), 1);
    area.min_piece_width = whole32_or(a.find("min_piece_width"), 100);
    area.allow_l_shapes = boolean(a.find("allow_l_shapes")).value_or(false);
    area.joist_spacing = whole32(a.find("joist_spacing"));
    // An absent optional never equals a string, so a missing or unknown axis ends up vertical; the
    // lay direction below falls to automatic in the same way.
    area.joist_axis =
        text(a.find("joist_axis")) == "HORIZONTAL" ? CutAxis::HORIZONTAL : CutAxis::VERTICAL;
    const auto lay = text(a.find("lay_direction"));
    area.lay_direction = lay == "VERTICAL"     ? LayDirection::VERTICAL
                         : lay == "HORIZONTAL" ? LayDirection::HORIZONTAL
                                               : LayDirection::AUTO;
    if (const json::Array* voids = array(a.find("voids"))) {
        for (const Value& v : *voids) {
            // A void that cannot be read is skipped and the area is kept without it.
            if (auto rect = legacy_void_from_value(v)) area.voids.push_back(std::move(*rect));
        }
    }
    return area;
}

}  // namespace

// Follows the VoidRect codec and drops its error text, so the caller learns only that the value is
// no void.
std::optional<VoidRect> legacy_void_from_value(const json::Value& value) {
    auto rect = json::Codec<VoidRect>::from_value(value);
    if (!rect) return std::nullopt;
    return std::move(*rect);
}

Result<KavDbDocument> migrate_legacy_vault(std::string_view bytes, std::uint64_t now_ms) {
    // Checked before parsing, so an oversized file costs no parse tree.
    if (bytes.size() > kMaxLegacyVaultBytes) {
        return json::failure(fmt::format("Legacy vault file is too large: {} bytes, at most {} are converted.",
                                         bytes.size(), kMaxLegacyVaultBytes));
    }
    auto parsed = parse_json_slice(bytes);
    if (!parsed) return json::failure(fmt::format("Invalid legacy vault JSON: {}", parsed.error()));
    const Value& vault = *parsed;
    if (!vault.is_object()) return json::failure("Legacy vault must be a JSON object.");

    KavDbDocument doc;
    const std::uint64_t revision = whole(vault.find("revision")).value_or(0);
    doc.meta.schema_version = kDocumentSchemaVersion;
    // The id comes from the given time alone: converting the same bytes twice with the same
    // `now_ms` gives the same document, and another time gives another `db_id`.
    doc.meta.db_id = fmt::format("db-migrated-{}", now_ms);
    // A missing, unreadable or zero revision becomes 1, so a migrated document never has revision
    // 0.
    doc.meta.revision = revision == 0 ? 1 : revision;
    doc.meta.updated_at_ms = now_ms;
    doc.meta.updated_by = text_or(vault.find("updated_by"), "Legacy-Migration");
    doc.meta.active_material_id = text(vault.find("active_material_id"));
    // The conversion fills no users or roles, so authentication starts switched off.
    doc.meta.auth_enabled = false;

    std::uint32_t added_offcuts = 0;
    if (const json::Array* tree = array(vault.find("stock_tree"))) {
        for (std::size_t i = 0; i < tree->size(); ++i) {
            const Value& m = (*tree)[i];
            // Skipped elements still use up their index, so made-up ids and sort orders follow the
            // position in the vault: with a bad element at 0, the next material gets sort order 1.
            if (!m.is_object()) continue;
            // Built before its plates and offcuts, because both take the id settled here, which
            // may be a made-up one.
            MaterialRow material = material_row(m, i);
            if (const json::Array* plates = array(m.find("plates"))) {
                for (std::size_t j = 0; j < plates->size(); ++j) {
                    if ((*plates)[j].is_object()) {
                        doc.plates_table.push_back(plate_row((*plates)[j], material.id, j));
                    }
                }
            }
            if (const json::Array* offcuts = array(m.find("offcuts"))) {
                for (std::size_t k = 0; k < offcuts->size(); ++k) {
                    if (auto row = offcut_row((*offcuts)[k], material.id, k)) {
                        // Adds up pieces, not rows: two rows of 4 and 3 pieces count 7. Offcuts
                        // that were left out add nothing.
                        added_offcuts = sat_add(added_offcuts, row->quantity);
                        doc.offcuts_table.push_back(std::move(*row));
                    }
                }
            }
            // Moved in only after both inner loops, which still read `material.id`.
            doc.materials_table.push_back(std::move(material));
        }
    }
    if (const json::Array* runs = array(vault.find("saved_runs"))) {
        for (std::size_t m = 0; m < runs->size(); ++m) {
            if ((*runs)[m].is_object()) doc.jobs_table.push_back(job_row((*runs)[m], m));
        }
    }
    if (const json::Array* areas = array(vault.find("draft_areas"))) {
        for (std::size_t a = 0; a < areas->size(); ++a) {
            if (auto area = area_row((*areas)[a], a)) doc.draft_areas_table.push_back(std::move(*area));
        }
    }

    // Comes after the walks because it needs the final table sizes and the piece total.
    StockLedgerEntry entry;
    entry.tx_id = fmt::format("tx-migrate-{}", now_ms);
    // The document's own revision, already raised from 0 to 1 where needed, so the entry and the
    // meta agree.
    entry.revision = doc.meta.revision;
    entry.timestamp_ms = now_ms;
    entry.machine_label = doc.meta.updated_by;
    entry.event_kind = std::string(kEventMigrateLegacyVault);
    entry.material_id = doc.meta.active_material_id;
    // There is no single job to name, so the field carries a summary such as "3 materials, 12
    // jobs"; it counts the rows kept, not the elements in the vault.
    entry.job_name = fmt::format("{} materials, {} jobs", doc.materials_table.size(), doc.jobs_table.size());
    entry.added_offcuts = added_offcuts;
    doc.stock_ledger_table.push_back(std::move(entry));
    return doc;
}

}  // namespace korva::kavdb
