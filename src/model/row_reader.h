// read_sql_row: one column of a SQL Server row as a signed 32-bit integer, 0 for anything
// unusable (index beyond the row, NULL, another column type), with a warning for the index
// and type cases under the target "portico::model". Stateless; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/sql_value.h"

namespace portico::model {

std::int32_t read_sql_row(const SqlRow& row, std::size_t index);

}  // namespace portico::model
