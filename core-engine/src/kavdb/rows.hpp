#pragma once

// The rows of the workspace document's ten tables (the draft areas are engine `TargetArea`s).

#include "kavdb/audit.hpp"
#include "kavdb/job_row.hpp"
#include "kavdb/ledger.hpp"
#include "kavdb/people.hpp"
#include "kavdb/stock_rows.hpp"
