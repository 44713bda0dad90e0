/*
 * Declares a row list's fields on a game_object and converts their values by the type code each
 * field reports. The holders come back in row order, so a row's index also finds its field.
 */
#include "game_brinemor/base/saved_rows.h"

#include <algorithm>

namespace fish_space {

namespace {

// The cast is unchecked, so T must match the field's get_type. Dropping const lets the readers
// share this with the setters.
template <class T>
Tfield<T>& typed(const field_base& field) {
  return const_cast<Tfield<T>&>(static_cast<const Tfield<T>&>(field));
}

}  // namespace

std::vector<boost::shared_ptr<field_base>> declare_rows(game_object& owner, const saved_row* rows, std::size_t count) {
  std::vector<boost::shared_ptr<field_base>> fields;
  fields.reserve(count);
  // Map rows are left out of the count: three scalars and one map reserve 3.
  owner.reserve_scalar_fields(static_cast<std::size_t>(
      std::count_if(rows, rows + count, [](const saved_row& row) { return row.code != e_field_map; })));
  for (std::size_t i = 0; i < count; ++i) {
    const saved_row& row = rows[i];
    if (row.code == e_field_map) {
      fields.push_back(owner.regedit_map(row.name, row.make_map()));
    } else {
      fields.push_back(owner.regedit_tfield(row.code, row.name));
    }
  }
  return fields;
}

long long field_int(const field_base& field) {
  switch (field.get_type()) {
    case e_field_int8: return typed<signed char>(field).get();
    case e_field_int16: return typed<short>(field).get();
    case e_field_int32: return typed<int>(field).get();
    case e_field_int64:
    case e_field_time: return typed<long long>(field).get();
    case e_field_bool: return typed<bool>(field).get() ? 1 : 0;
    // Truncates toward zero: 2.9 reads as 2 and -2.9 as -2.
    case e_field_double: return static_cast<long long>(typed<double>(field).get());
    default: return 0;
  }
}

void set_field_int(field_base& field, long long value) {
  switch (field.get_type()) {
    // Narrowing does not clamp: 300 goes into an int8 field as 44.
    case e_field_int8: typed<signed char>(field).set(static_cast<signed char>(value)); break;
    case e_field_int16: typed<short>(field).set(static_cast<short>(value)); break;
    case e_field_int32: typed<int>(field).set(static_cast<int>(value)); break;
    case e_field_int64:
    case e_field_time: typed<long long>(field).set(value); break;
    case e_field_bool: typed<bool>(field).set(value != 0); break;
    case e_field_double: typed<double>(field).set(static_cast<double>(value)); break;
    default: break;
  }
}

double field_double(const field_base& field) {
  // Integers beyond 2^53 may lose their lowest digits as doubles.
  return field.get_type() == e_field_double ? typed<double>(field).get() : static_cast<double>(field_int(field));
}

void set_field_double(field_base& field, double value) {
  if (field.get_type() == e_field_double) {
    typed<double>(field).set(value);
  } else {
    // The fraction goes first, so 7.8 sets an integer field to 7 and 0.5 sets a bool field to
    // false.
    set_field_int(field, static_cast<long long>(value));
  }
}

game_object_map* field_container(const field_base& field) {
  // The type check is what makes the static_cast below valid; a scalar field gives null.
  if (field.get_type() != e_field_map) return nullptr;
  return static_cast<const field_map&>(field).get().get();
}

}  // namespace fish_space
