/*
 * Turns an engine error into an owned string: message() delegates to format_engine_error, which
 * appends through a back inserter.
 */
#include "model/engine_error.hpp"

namespace korva {

std::string EngineError::message() const { return solver::format_engine_error(*this); }

namespace solver {

std::string format_engine_error(const EngineError& error) {
    std::string text;
    format_engine_error_to(std::back_inserter(text), error);
    return text;
}

}  // namespace solver
}  // namespace korva
