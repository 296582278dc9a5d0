/*
 * Defines the JSON support of the layout records and the conversions of GuillotineNode, which
 * forward to the codec and the text writer.
 */
#include "model/layout.hpp"

#include "json/command_args.hpp"
#include "json/record.hpp"
#include "json/result.hpp"

namespace korva {

KORVA_JSON_RECORD_DEFINE(PanelSpec)
KORVA_JSON_RECORD_DEFINE(PlacedPiece)
KORVA_JSON_RECORD_DEFINE(CuttingTemplate)
KORVA_JSON_ARGUMENT_DEFINE(CuttingTemplate)

Result<GuillotineNode> GuillotineNode::from_value_boxed(const json::Value& v) {
    return json::Codec<GuillotineNode>::from_value(v);
}

Result<std::optional<GuillotineNode>> GuillotineNode::from_value_optional(
    const json::Value& v) {
    // The codec of the optional type decides what counts as no tree; nothing is checked here.
    return json::Codec<std::optional<GuillotineNode>>::from_value(v);
}

std::string GuillotineNode::to_json() const { return json::to_json_text(*this); }

}  // namespace korva
