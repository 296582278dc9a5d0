/*
 * Implements the orderings of templates, panels and labels, testing the keys from most to least
 * important until two differ. Records equal in every key are less in neither direction, so a
 * stable sort leaves them in input order.
 */
#include "model/orderings.hpp"

#include "json/decimal.hpp"

namespace korva::solver {

bool by_template_rank::operator()(const CuttingTemplate& a, const CuttingTemplate& b) const {
    // Fresh plates first, so that they take the low template numbers of a plan.
    if (a.is_offcut != b.is_offcut) return !a.is_offcut;
    // Reached only within one kind: 5 fresh copies go before 2, while an offcut template with 9
    // copies follows both.
    if (a.repeat_count != b.repeat_count) return a.repeat_count > b.repeat_count;
    return model::compare_float_asc(a.waste_percent, b.waste_percent) < 0;
}

}  // namespace korva::solver

namespace korva::panelizer {

bool by_net_area_desc::operator()(const PanelSpec& a, const PanelSpec& b) const {
    const Mm2 na = model::piece_net_area(a);
    const Mm2 nb = model::piece_net_area(b);
    if (na != nb) return na > nb;
    // The width as given, not the longer side: at equal net area, 800 x 300 goes before 300 x 800.
    if (a.width != b.width) return a.width > b.width;
    return std::string_view(a.id) < std::string_view(b.id);
}

}  // namespace korva::panelizer

namespace korva::labels {

Mm area_code_number(std::string_view code) {
    constexpr Mm kUnnumbered = kMaxMm;
    // The empty test must come first, as front() on an empty view is undefined.
    if (code.empty() || code.front() != 'A') return kUnnumbered;
    return json::parse_decimal<Mm>(code.substr(1)).value_or(kUnnumbered);
}

bool by_area_code::operator()(const PartLabel& a, const PartLabel& b) const {
    return std::tuple(area_code_number(a.area_code), a.area_copy, a.area_y, a.area_x,
                      std::string_view(a.serial_code)) <
           std::tuple(area_code_number(b.area_code), b.area_copy, b.area_y, b.area_x,
                      std::string_view(b.serial_code));
}

}  // namespace korva::labels
