/*
 * Checks the index before get_i32, so a short row and a failed conversion are logged separately,
 * while NULL passes through value_or as 0 without a warning.
 */
#include "model/row_reader.h"

#include "logging.h"

namespace portico::model {

std::int32_t read_sql_row(const SqlRow& row, std::size_t index) {
  constexpr const char* kTarget = "portico::model";
  if (index >= row.size()) {
    LOG_WARN(kTarget, "read row index {} {} error: colum count error.", index, row.debug());
    return 0;
  }
  auto value = row.get_i32(index);
  if (!value) {
    LOG_WARN(kTarget, "read row index {} {} error:{}", index, row.debug(), value.error().debug());
    return 0;
  }
  return value.value().value_or(0);
}

}  // namespace portico::model
