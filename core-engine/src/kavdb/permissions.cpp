/*
 * Builds the JSON code of both permission records from their field tables.
 */
#include "kavdb/permissions.hpp"

#include "json/record.hpp"

namespace korva::kavdb {

KORVA_JSON_RECORD_DEFINE(RolePermissions)
KORVA_JSON_RECORD_DEFINE(UserRestrictions)

}  // namespace korva::kavdb
