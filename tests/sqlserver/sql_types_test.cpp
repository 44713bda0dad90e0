// Typed column access on rows read through the driver: each SQL Server type through its
// getter, NULL as "no value", and a conversion error for a column of another type.
#include "sql_test_env.h"

#include <functional>

using namespace portico::model;

namespace {

// Reads two prepared rows of type_samples through the driver and checks the typed getters of
// SqlRow on them. Row 1 holds a value in each typed column and row 2 holds NULLs. The getters
// return different types, so each is wrapped in a function that yields text, which lets one table
// drive both the matching-type test and the test of each getter on the other types. Further tests
// cover bad indexes, the debug form and a Unicode round trip.
class SqlTypes : public sqltest::StandinSuite {
 protected:
  // The row is returned by value and the connection closes on return, so the tests work on data
  // that no longer needs the server.
  static SqlRow sample(std::int32_t id) {
    auto connection = connect("userdb");
    auto rows = connection->query("select * from type_samples where id = @p1", {id});
    EXPECT_TRUE(rows) << rows.error().text;
    EXPECT_EQ(rows->size(), 1u);
    return rows->front();
  }
};

// Column order of type_samples.
enum Column : std::size_t { kId, kInt, kBigInt, kSmallInt, kTinyInt, kBit, kDecimal, kFloat, kNvarchar, kVarchar,
                            // kColumnCount comes after the last column, so it is both the number
                            // of columns, 11, and the first index outside the row.
                            kDateTime, kColumnCount };

// Reads one column with its own getter: "<value>", "NULL", or "error:<kind>".
using Getter = std::function<std::string(const SqlRow&, std::size_t)>;

// T is deduced from the member pointer, and the returned function hides it, so getters of
// different types fit in one table.
template <class T, class Show>
Getter getter(SqlResult<std::optional<T>> (SqlRow::*get)(std::size_t) const, Show show) {
  return [get, show](const SqlRow& row, std::size_t index) -> std::string {
    auto value = (row.*get)(index);
    // A getter's answer has two layers: the outer one says whether the read worked, the inner one
    // whether there was a value. The error has to be ruled out before the inner one is opened.
    if (!value) return std::string("error:") + to_string(value.error().kind);
    return value->has_value() ? show(**value) : "NULL";
  };
}

const auto kNumber = [](auto v) { return std::to_string(v); };
const Getter kGetI32 = getter(&SqlRow::get_i32, kNumber);
const Getter kGetI64 = getter(&SqlRow::get_i64, kNumber);
const Getter kGetI16 = getter(&SqlRow::get_i16, kNumber);
const Getter kGetU8 = getter(&SqlRow::get_u8, [](std::uint8_t v) { return std::to_string(int{v}); });
const Getter kGetBool = getter(&SqlRow::get_bool, [](bool v) { return std::string(v ? "true" : "false"); });
const Getter kGetDecimal = getter(&SqlRow::get_decimal, [](const SqlDecimal& v) {
  return v.text + " (" + std::to_string(v.precision) + "," + std::to_string(v.scale) + ")";
});
const Getter kGetF64 = getter(&SqlRow::get_f64, [](double v) { return std::to_string(v); });
const Getter kGetText = getter(&SqlRow::get_text, [](const std::string& v) { return v; });
// Parts are printed without leading zeros, so April is 4, and the nanoseconds are cut to
// milliseconds: 500000000 / 1000000 = 500.
const Getter kGetDateTime = getter(&SqlRow::get_datetime, [](const SqlDateTime& v) {
  return std::to_string(v.year) + "-" + std::to_string(v.month) + "-" + std::to_string(v.day) + " " +
         std::to_string(v.hour) + ":" + std::to_string(v.minute) + ":" + std::to_string(v.second) + "." +
         std::to_string(v.nanosecond / 1000000);
});

struct TypeCase {
  const char* name;
  Column column;
  SqlType type;
  Getter read;
  std::string value;  // in row 1; row 2 holds NULL everywhere
};

// Several values sit at the edge of their type: the lowest int and smallint, and 255 for the
// unsigned tinyint. The bigint value does not fit in 32 bits, so a narrowed read would show.
const TypeCase kTypes[] = {
    {"int", kInt, SqlType::Int, kGetI32, "-2147483648"},
    {"bigint", kBigInt, SqlType::BigInt, kGetI64, "9000000000"},
    {"smallint", kSmallInt, SqlType::SmallInt, kGetI16, "-32768"},
    {"tinyint", kTinyInt, SqlType::TinyInt, kGetU8, "255"},
    {"bit", kBit, SqlType::Bit, kGetBool, "true"},
    {"decimal", kDecimal, SqlType::Decimal, kGetDecimal, "12345678.91 (10,2)"},
    {"float", kFloat, SqlType::Float, kGetF64, "2.500000"},
    {"nvarchar", kNvarchar, SqlType::Text, kGetText, "鱼 fish"},
    {"varchar", kVarchar, SqlType::Text, kGetText, "plain"},
    {"datetime", kDateTime, SqlType::DateTime, kGetDateTime, "2024-4-25 9:55:34.500"},
};

TEST_F(SqlTypes, EachTypeReadsThroughItsGetterAndNullIsNoValue) {
  SqlRow values = sample(1);
  SqlRow nulls = sample(2);
  // Stops here if the table has another shape, because the loop indexes the columns by the enum.
  ASSERT_EQ(values.size(), std::size_t{kColumnCount});
  for (const auto& c : kTypes) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(values.columns()[c.column].type, c.type);
    EXPECT_EQ(c.read(values, c.column), c.value);
    EXPECT_EQ(c.read(nulls, c.column), "NULL");
    EXPECT_TRUE(nulls.is_null(c.column));
  }
}

TEST_F(SqlTypes, AColumnOfAnotherTypeIsAConversionErrorEvenWhenNull) {
  SqlRow values = sample(1);
  SqlRow nulls = sample(2);
  for (const auto& reader : kTypes) {
    for (const auto& column : kTypes) {
      // Compares types and not names, so nvarchar and varchar, both Text, are not tried against
      // each other.
      if (column.type == reader.type) continue;
      SCOPED_TRACE(std::string(reader.name) + " getter on the " + column.name + " column");
      EXPECT_EQ(reader.read(values, column.column), "error:Conversion");
      // The type is checked before NULL, so a wrong getter fails on an empty column too and does
      // not pass as "no value".
      EXPECT_EQ(reader.read(nulls, column.column), "error:Conversion");
    }
  }
  auto bigint_as_int = values.get_i32(kBigInt);
  ASSERT_FALSE(bigint_as_int);
  EXPECT_NE(bigint_as_int.error().text.find("bigint_col"), std::string::npos) << bigint_as_int.error().text;
  EXPECT_NE(bigint_as_int.error().text.find("bigint"), std::string::npos);
}

TEST_F(SqlTypes, AnIndexBeyondTheRowIsAColumnError) {
  SqlRow values = sample(1);
  for (std::size_t index : {std::size_t{kColumnCount}, std::size_t{kColumnCount + 1}}) {
    auto read = values.get_i32(index);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, SqlErrorKind::Column);
  }
  // Unlike the getters, is_null has no error to return; outside the row it answers false.
  EXPECT_FALSE(values.is_null(kColumnCount));
}

TEST_F(SqlTypes, RowsHaveADebugFormWithNamesAndValues) {
  SqlRow nulls = sample(2);
  std::string form = nulls.debug();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(form.rfind("Row { id: 2, int_col: NULL", 0), 0u) << form;
  std::vector<SqlRow> rows{sample(1)};
  EXPECT_NE(debug(rows).find("nvarchar_col: \"鱼 fish\""), std::string::npos) << debug(rows);
}

TEST_F(SqlTypes, UnicodeTextRoundTripsAsBoundText) {
  auto connection = connect("userdb");
  ASSERT_TRUE(connection);
  // The escaped bytes form one four-byte UTF-8 character, which needs two UTF-16 units in an
  // nvarchar. Both quote signs are there to show that bound text needs no escaping.
  const std::string text = "账号不存在或密码错误！ \xF0\x9F\x90\x9F 'q\"";
  ASSERT_TRUE(connection->execute("insert into tb_billingInfo(logType,LogFrom,logTarget,LogValue) values(9,'u',@p1,0)",
                                  {text}));
  // The logType of 9 written above picks out this test's own row.
  auto rows = connection->query("select logTarget from tb_billingInfo where logType = @p1", {9});
  ASSERT_TRUE(rows) << rows.error().text;
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(rows->front().get_text(0).value(), text);
}

}  // namespace
