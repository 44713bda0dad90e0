/*
 * Reads typed values out of a result row and renders rows, parameters and errors as text. A typed
 * getter hands its C++ type and the matching server type to one private template, which returns
 * the value, an empty optional for NULL, or an SqlError. The debug functions build on one another:
 * a row list prints its rows, a row prints its values, and text goes through one quoting helper.
 */
#include "model/sql_value.h"

#include <fmt/format.h>

#include <algorithm>

namespace portico::model {

namespace {

struct NamedKind {
  SqlErrorKind kind;
  const char* name;
};
constexpr NamedKind kErrorKindNames[] = {
    {SqlErrorKind::Config, "Config"},         {SqlErrorKind::Connect, "Connect"},
    {SqlErrorKind::PoolTimeout, "PoolTimeout"}, {SqlErrorKind::Statement, "Statement"},
    {SqlErrorKind::Column, "Column"},         {SqlErrorKind::Conversion, "Conversion"},
};

struct NamedType {
  SqlType type;
  const char* name;
};
constexpr NamedType kTypeNames[] = {
    {SqlType::Int, "int"},         {SqlType::BigInt, "bigint"},   {SqlType::SmallInt, "smallint"},
    {SqlType::TinyInt, "tinyint"}, {SqlType::Bit, "bit"},         {SqlType::Decimal, "decimal"},
    {SqlType::Float, "float"},     {SqlType::Text, "nvarchar"},   {SqlType::DateTime, "datetime"},
    {SqlType::Binary, "varbinary"}, {SqlType::Other, "other"},
};

// Escapes the quote and the backslash so that the end of the text stays unambiguous: a"b prints as
// "a\"b". Other bytes, line breaks included, pass through unchanged.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// std::visit requires the visitor to accept every alternative of SqlValue, so a new alternative
// needs an overload here. Text and binary values are both std::string and print alike.
std::string value_debug(const SqlValue& value) {
  struct Visitor {
    std::string operator()(std::monostate) const { return "NULL"; }
    std::string operator()(std::int32_t v) const { return std::to_string(v); }
    std::string operator()(std::int64_t v) const { return std::to_string(v); }
    std::string operator()(std::int16_t v) const { return std::to_string(v); }
    std::string operator()(std::uint8_t v) const { return std::to_string(v); }
    std::string operator()(bool v) const { return v ? "true" : "false"; }
    std::string operator()(const SqlDecimal& v) const { return v.text; }
    std::string operator()(double v) const { return fmt::format("{}", v); }
    std::string operator()(const std::string& v) const { return quoted(v); }
    std::string operator()(const SqlDateTime& v) const {
      // The fraction is zero-padded to nine digits: 5000000 nanoseconds print as .005000000, where
      // the unpadded number would read as half a second.
      return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:09}", v.year, v.month, v.day, v.hour, v.minute,
                         v.second, v.nanosecond);
    }
  };
  return std::visit(Visitor{}, value);
}

}  // namespace

const char* to_string(SqlErrorKind kind) {
  for (const auto& entry : kErrorKindNames)
    if (entry.kind == kind) return entry.name;
  return "Unknown";
}

std::string SqlError::debug() const { return fmt::format("SqlError {{ kind: {}, text: {} }}", to_string(kind), quoted(text)); }

const char* to_string(SqlType type) {
  for (const auto& entry : kTypeNames)
    if (entry.type == type) return entry.name;
  return "other";
}

std::string SqlParam::debug() const { return is_int() ? std::to_string(as_int()) : quoted(as_text()); }

// The column list must have at least as many entries as there are values, because get() and
// debug() index it by value position without checking its size.
SqlRow::SqlRow(std::shared_ptr<const std::vector<SqlColumn>> columns, std::vector<SqlValue> values)
    : columns_(std::move(columns)), values_(std::move(values)) {}

// The bounds test comes first because operator[] does not check its index. A false result
// therefore does not prove that a value is there.
bool SqlRow::is_null(std::size_t index) const {
  return index < values_.size() && std::holds_alternative<std::monostate>(values_[index]);
}

template <class T>
SqlResult<std::optional<T>> SqlRow::get(std::size_t index, SqlType expected, std::initializer_list<SqlType> also) const {
  if (index >= values_.size())
    return SqlError{SqlErrorKind::Column,
                    fmt::format("SQL Server row: column index {} out of range ({} columns)", index, values_.size())};
  const SqlColumn& column = (*columns_)[index];
  // The declared type is tested before the value, so a NULL in a bigint column read through
  // get_i32 is a Conversion error, not an empty optional.
  bool fits = column.type == expected || std::find(also.begin(), also.end(), column.type) != also.end();
  if (!fits)
    return SqlError{SqlErrorKind::Conversion,
                    fmt::format("SQL Server row: column {} `{}` holds {}, cannot be read as {}", index, column.name,
                                to_string(column.type), to_string(expected))};
  const SqlValue& value = values_[index];
  if (std::holds_alternative<std::monostate>(value)) return std::optional<T>{};
  // get_if yields nullptr when the stored alternative does not match the column's declared type,
  // such as a string under a Decimal column; that case falls through to the error below.
  if (const T* held = std::get_if<T>(&value)) return std::optional<T>{*held};
  return SqlError{SqlErrorKind::Conversion,
                  fmt::format("SQL Server row: column {} `{}` holds an unexpected value", index, column.name)};
}

SqlResult<std::optional<std::int32_t>> SqlRow::get_i32(std::size_t i) const { return get<std::int32_t>(i, SqlType::Int, {}); }
SqlResult<std::optional<std::int64_t>> SqlRow::get_i64(std::size_t i) const { return get<std::int64_t>(i, SqlType::BigInt, {}); }
SqlResult<std::optional<std::int16_t>> SqlRow::get_i16(std::size_t i) const { return get<std::int16_t>(i, SqlType::SmallInt, {}); }
SqlResult<std::optional<std::uint8_t>> SqlRow::get_u8(std::size_t i) const { return get<std::uint8_t>(i, SqlType::TinyInt, {}); }
SqlResult<std::optional<bool>> SqlRow::get_bool(std::size_t i) const { return get<bool>(i, SqlType::Bit, {}); }
SqlResult<std::optional<SqlDecimal>> SqlRow::get_decimal(std::size_t i) const { return get<SqlDecimal>(i, SqlType::Decimal, {}); }
SqlResult<std::optional<double>> SqlRow::get_f64(std::size_t i) const { return get<double>(i, SqlType::Float, {}); }
SqlResult<std::optional<std::string>> SqlRow::get_text(std::size_t i) const {
  // Other columns hold strings too, so they are accepted here. Binary is not listed, so reading it
  // as text fails with Conversion although it is also stored as a string.
  return get<std::string>(i, SqlType::Text, {SqlType::Other});
}
SqlResult<std::optional<SqlDateTime>> SqlRow::get_datetime(std::size_t i) const {
  return get<SqlDateTime>(i, SqlType::DateTime, {});
}

std::string SqlRow::debug() const {
  std::string out = "Row {";
  for (std::size_t i = 0; i < values_.size(); ++i) {
    out += i == 0 ? " " : ", ";
    out += (*columns_)[i].name;
    out += ": ";
    out += value_debug(values_[i]);
  }
  // A row without values prints as "Row {}", with no inner space.
  out += values_.empty() ? "}" : " }";
  return out;
}

std::string debug(const std::vector<SqlRow>& rows) {
  std::string out = "[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) out += ", ";
    out += rows[i].debug();
  }
  return out + "]";
}

}  // namespace portico::model
