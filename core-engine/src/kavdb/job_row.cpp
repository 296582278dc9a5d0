// The compiled reader and writer of a job row.

#include "kavdb/job_row.hpp"

#include "json/record.hpp"

namespace korva::kavdb {

KORVA_JSON_RECORD_DEFINE(JobRow)

}  // namespace korva::kavdb
