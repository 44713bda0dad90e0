// Values that cross the SQL Server layer: bound parameters going in, rows of a result
// set coming out. Rows are plain values, safe to read from any thread once built.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "model/sql_error.h"

namespace portico::model {

// A value bound by position: @p1 is the first, @p2 the second, and so on.
// A signed 32-bit integer is sent as int, a text (UTF-8 here) as Unicode text (nvarchar).
class SqlParam {
 public:
  SqlParam(std::int32_t value) : value_(value) {}
  SqlParam(std::string value) : value_(std::move(value)) {}
  SqlParam(std::string_view value) : value_(std::string(value)) {}
  SqlParam(const char* value) : value_(std::string(value)) {}
  // Other numbers are not bound implicitly: convert to int32 on purpose.
  template <class T>
    requires(std::is_arithmetic_v<T> && !std::same_as<T, std::int32_t>)
  SqlParam(T) = delete;

  bool is_int() const { return value_.index() == 0; }
  std::int32_t as_int() const { return std::get<0>(value_); }      // requires is_int()
  const std::string& as_text() const { return std::get<1>(value_); }  // requires !is_int()

  // 5, or "text" with quotes and backslashes escaped; for log lines.
  std::string debug() const;

 private:
  std::variant<std::int32_t, std::string> value_;
};

using SqlParams = std::vector<SqlParam>;

// The server type of a result column, as the driver reports it.
enum class SqlType { Int, BigInt, SmallInt, TinyInt, Bit, Decimal, Float, Text, DateTime, Binary, Other };

const char* to_string(SqlType type);  // "int", "bigint", ... for texts and errors

struct SqlColumn {
  std::string name;
  SqlType type = SqlType::Other;
  int precision = 0;  // Decimal: digits in all
  int scale = 0;      // Decimal: digits after the point
};

// A decimal/numeric value as the server's exact text ("-12.50").
struct SqlDecimal {
  std::string text;
  int precision = 0;
  int scale = 0;
  bool operator==(const SqlDecimal&) const = default;
};

struct SqlDateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::uint32_t nanosecond = 0;
  bool operator==(const SqlDateTime&) const = default;
};

// One column value; monostate is NULL. The alternative follows the column's SqlType:
// Int int32, BigInt int64, SmallInt int16, TinyInt uint8, Bit bool, Decimal SqlDecimal,
// Float double, Text / Other string (UTF-8), DateTime SqlDateTime, Binary bytes in a string.
using SqlValue = std::variant<std::monostate, std::int32_t, std::int64_t, std::int16_t, std::uint8_t, bool,
                              SqlDecimal, double, std::string, SqlDateTime>;

// One row of a result set, with the result's column list (shared by all its rows).
// Typed getters: the value, std::nullopt for NULL, a Column error for an index beyond
// the row, a Conversion error when the column holds another type (a bigint read as int
// fails; nothing is narrowed or widened).
class SqlRow {
 public:
  SqlRow(std::shared_ptr<const std::vector<SqlColumn>> columns, std::vector<SqlValue> values);

  std::size_t size() const { return values_.size(); }
  const std::vector<SqlColumn>& columns() const { return *columns_; }
  const SqlValue& value(std::size_t index) const { return values_.at(index); }
  bool is_null(std::size_t index) const;  // false for an index beyond the row

  SqlResult<std::optional<std::int32_t>> get_i32(std::size_t index) const;
  SqlResult<std::optional<std::int64_t>> get_i64(std::size_t index) const;
  SqlResult<std::optional<std::int16_t>> get_i16(std::size_t index) const;
  SqlResult<std::optional<std::uint8_t>> get_u8(std::size_t index) const;
  SqlResult<std::optional<bool>> get_bool(std::size_t index) const;
  SqlResult<std::optional<SqlDecimal>> get_decimal(std::size_t index) const;
  SqlResult<std::optional<double>> get_f64(std::size_t index) const;
  SqlResult<std::optional<std::string>> get_text(std::size_t index) const;
  SqlResult<std::optional<SqlDateTime>> get_datetime(std::size_t index) const;

  // Row { propid: 7, id_loginid: "a1", webgold: NULL }
  std::string debug() const;

 private:
  template <class T>
  SqlResult<std::optional<T>> get(std::size_t index, SqlType expected, std::initializer_list<SqlType> also) const;

  std::shared_ptr<const std::vector<SqlColumn>> columns_;
  std::vector<SqlValue> values_;
};

// [Row { .. }, Row { .. }]
std::string debug(const std::vector<SqlRow>& rows);

}  // namespace portico::model
