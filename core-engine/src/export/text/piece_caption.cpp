/*
 * Builds the one-line caption of a placed piece from its cut order, panel id and codes, naming the
 * first code and counting the rest.
 */
#include "export/text/piece_caption.hpp"

#include <fmt/format.h>

namespace korva::text {

std::string codes_suffix(const std::vector<std::string>& assigned_codes) {
    if (assigned_codes.empty()) return {};
    if (assigned_codes.size() == 1) return fmt::format(" [{}]", assigned_codes.front());
    return fmt::format(" [{} +{}]", assigned_codes.front(), assigned_codes.size() - 1);
}

std::string piece_caption(const PlacedPiece& p) {
    return fmt::format("#{} {}{}", p.cut_order, p.panel_id, codes_suffix(p.assigned_codes));
}

}  // namespace korva::text
