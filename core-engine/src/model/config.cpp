/*
 * Expands the JSON definitions for both records, plus the argument definition for
 * OptimizationConfig.
 */
#include "model/config.hpp"

#include "json/command_args.hpp"
#include "json/record.hpp"

namespace korva {

KORVA_JSON_RECORD_DEFINE(ScoreWeights)
KORVA_JSON_RECORD_DEFINE(OptimizationConfig)
KORVA_JSON_ARGUMENT_DEFINE(OptimizationConfig)

}  // namespace korva
