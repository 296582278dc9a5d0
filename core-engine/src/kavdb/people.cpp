// The compiled readers and writers of customers, roles and users.

#include "kavdb/people.hpp"

#include "json/record.hpp"

namespace korva::kavdb {

KORVA_JSON_RECORD_DEFINE(CustomerRow)
KORVA_JSON_RECORD_DEFINE(RoleRow)
KORVA_JSON_RECORD_DEFINE(UserRow)

}  // namespace korva::kavdb
