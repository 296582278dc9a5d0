/*
 * Instantiates the JSON support declared for both result records, with argument support for
 * OptimizationResult alone.
 */
#include "model/result.hpp"

#include "json/command_args.hpp"
#include "json/record.hpp"

namespace korva {

KORVA_JSON_RECORD_DEFINE(OptimizationResult)
KORVA_JSON_RECORD_DEFINE(OptimizationProgress)
KORVA_JSON_ARGUMENT_DEFINE(OptimizationResult)

}  // namespace korva
