#pragma once

// The sequential offcut cascade: the areas of a chromosome laid out one after another, every
// piece put for good into open waste, onto an offcut or onto a newly opened sheet.

#include <functional>
#include <optional>

#include "solver/candidate.hpp"
#include "solver/ga_cascade/cascade.hpp"
#include "solver/ga_cascade/gene_lists.hpp"

namespace korva::ga_cascade {

// Lays one chromosome out with the cascade's own guillotine packer and scores it; nothing when
// a piece fits nowhere, a materialisation fails or a panel has cut-outs. Draws no random numbers.
// `stop`, when given, is asked between areas; once it says so the child is dropped.
std::optional<solver::SolverCandidate> evaluate_ga_child(const CascadeInput& input,
                                                         const OptionLists& eligible_options,
                                                         const GaChromosome& chromosome,
                                                         const std::function<bool()>& stop = {});

}  // namespace korva::ga_cascade
