/*
 * Converts typed object fields to and from BSON elements and keeps their changed marks. For a
 * load, check judges the stored element first and read then takes its value, relying in places on
 * what check refused; for a store, write adds the value to the document under the field's name.
 * Fields that hold a nested object, array or map pass these calls on to what they hold. A mark set
 * on a field also marks its owner.
 */
#include "sshare/db/field.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "sshare/db/game_object.h"
#include "sshare/db/game_object_map.h"

namespace {

// 2147483647 halved: integers strictly inside these bounds are written as 32-bit.
constexpr long long kInt32WriteBound = 1073741823;

// The elements of a BSON array by their numeric names; a gap is an empty slot.
std::vector<std::optional<bson_elem>> array_slots(const bson_doc& array) {
  // Keys "0" and "2" give three slots with the middle one empty, whatever order the elements come
  // in.
  std::vector<std::optional<bson_elem>> slots;
  for (const bson_elem& e : array.elements()) {
    const std::string key(e.key());
    char* end = nullptr;
    const unsigned long index = std::strtoul(key.c_str(), &end, 10);
    // A key that is not wholly a number is skipped.
    if (key.empty() || *end != '\0') continue;
    if (index >= slots.size()) slots.resize(index + 1);
    // With a repeated index the first element wins.
    if (!slots[index]) slots[index] = e;
  }
  return slots;
}

// The one kept copy of a field name. The set is never destroyed: a field may be read while
// static objects go.
const std::string* shared_name(const std::string& name) {
  // The returned pointer stays good as the set grows, because rehashing an unordered_set does not
  // move its elements.
  static std::mutex* const lock = new std::mutex();
  static std::unordered_set<std::string>* const names = new std::unordered_set<std::string>();
  const std::lock_guard<std::mutex> guard(*lock);
  return &*names->insert(name).first;
}

// 1073741822 goes out as 32-bit, 1073741823 already as 64-bit. The cast to int picks the overload,
// and so the stored width.
void append_number(bson_doc& doc, const std::string& name, long long v) {
  if (v > -kInt32WriteBound && v < kInt32WriteBound) {
    doc.add(name, static_cast<int>(v));
  } else {
    doc.add(name, v);
  }
}

bool is_document_like(const bson_elem& e) {
  return e.type() == BSON_TYPE_DOCUMENT || e.type() == BSON_TYPE_ARRAY;
}

}  // namespace

// Raising a mark climbs to the owner; clearing one stays here, since the owner's other fields may
// still be marked.
void field_base::set_changed(bool flag) {
  changed_ = flag;
  if (!flag) return;
  if (owner_) owner_->set_changed(true);
}

// Points name_ at the shared empty string, so it is not null before init runs.
field_base::field_base() {
  static const std::string* const no_name = shared_name(std::string());
  name_ = no_name;
}

bool field_base::init(int type, const std::string& name, game_object* owner) {
  type_ = type;
  name_ = shared_name(name);
  owner_ = owner;
  return true;
}

// A double must be stored as a double, and a time as a date not before 1970; other types pass here
// and are converted in read.
template <class T>
bool Tfield<T>::check(const bson_doc&, const bson_elem& stored, std::string*) const {
  if constexpr (std::is_same_v<T, double>) {
    return stored.type() == BSON_TYPE_DOUBLE;
  } else if constexpr (std::is_same_v<T, long long>) {
    return get_type() != e_field_time || (stored.type() == BSON_TYPE_DATE_TIME && stored.date_ms() >= 0);
  } else {
    return true;
  }
}

// A bool stored as another type reads as false.
template <class T>
void Tfield<T>::read(const bson_doc&, const bson_elem& stored) {
  if constexpr (std::is_same_v<T, double>) {
    set(stored.dbl(), true);
  } else if constexpr (std::is_same_v<T, bool>) {
    set(stored.type() == BSON_TYPE_BOOL && stored.boolean(), true);
  } else if constexpr (std::is_same_v<T, long long>) {
    // Times are held in seconds but stored in milliseconds: 1999 ms reads as 1, which write stores
    // as 1000.
    if (get_type() == e_field_time) {
      set(stored.date_ms() / 1000, true);
    } else {
      set(stored.type() == BSON_TYPE_INT64 ? stored.int64() : static_cast<long long>(stored.number_as_int32()), true);
    }
  } else {
    set(static_cast<T>(stored.number_as_int32()), true);
  }
}

template <class T>
void Tfield<T>::write(bson_doc& doc, bool) {
  if constexpr (std::is_same_v<T, double> || std::is_same_v<T, bool>) {
    doc.add(get_name(), value_);
  } else if constexpr (std::is_same_v<T, long long>) {
    if (get_type() == e_field_time) {
      doc.add(get_name(), bson_date{value_ * 1000});
    } else {
      // Plain long long values skip append_number and stay 64-bit even when small.
      doc.add(get_name(), value_);
    }
  } else {
    append_number(doc, get_name(), value_);
  }
}

bool field_string::check(const bson_doc&, const bson_elem&, std::string*) const { return true; }

// Another stored type reads as empty text, and going through c_str cuts the text at its first zero
// byte.
void field_string::read(const bson_doc&, const bson_elem& stored) {
  const std::string text = stored.type() == BSON_TYPE_UTF8 ? stored.utf8() : std::string();
  set(std::string(text.c_str()), true);
}

void field_string::write(bson_doc& doc, bool) { doc.add(get_name(), value_); }

bool field_oid::check(const bson_doc&, const bson_elem& stored, std::string*) const {
  return stored.type() == BSON_TYPE_OID;
}

void field_oid::read(const bson_doc&, const bson_elem& stored) { set(stored.oid()); }

void field_oid::write(bson_doc& doc, bool) { doc.add(get_name(), value_); }

// A string list with a gap or a non-string element is refused whole; an integer list needs only to
// be an array.
template <class V, int Code>
bool field_list<V, Code>::check(const bson_doc&, const bson_elem& stored, std::string*) const {
  if (stored.type() != BSON_TYPE_ARRAY) return false;
  if constexpr (std::is_same_v<V, std::string>) {
    const bson_doc array = stored.sub_doc();
    for (const auto& slot : array_slots(array)) {
      if (!slot || slot->type() != BSON_TYPE_UTF8) return false;
    }
  }
  return true;
}

template <class V, int Code>
void field_list<V, Code>::read(const bson_doc&, const bson_elem& stored) {
  list_.clear();
  const bson_doc array = stored.sub_doc();
  for (const auto& slot : array_slots(array)) {
    if constexpr (std::is_same_v<V, std::string>) {
      // Dereferenced without a test: check must have passed, as it refuses empty slots.
      list_.push_back(slot->utf8());
    } else {
      // A gap or a non-numeric element becomes 0, so later elements keep their positions; a double
      // loses its fraction, 2.9 giving 2.
      int32_t v = 0;
      if (slot && slot->type() == BSON_TYPE_DOUBLE) v = static_cast<int32_t>(slot->dbl());
      if (slot && slot->type() == BSON_TYPE_INT32) v = slot->int32();
      if (slot && slot->type() == BSON_TYPE_INT64) v = static_cast<int32_t>(slot->int64());
      list_.push_back(v);
    }
  }
}

template <class V, int Code>
void field_list<V, Code>::write(bson_doc& doc, bool) {
  bson_array_builder array;
  for (const V& v : list_) {
    if constexpr (std::is_same_v<V, std::string>) {
      array.push(v);
    } else {
      array.push(static_cast<int>(v));
    }
  }
  doc.add_array(get_name(), array.doc());
}

// A single object is checked against its own sub-document, while an array or map gets the whole
// owner document.
template <class H, int Code>
bool field_holder<H, Code>::check(const bson_doc& owner, const bson_elem& stored, std::string* inner) const {
  if constexpr (std::is_same_v<H, game_object>) {
    return is_document_like(stored) && held_->check_bson(stored.sub_doc(), inner);
  } else {
    return held_->check_bson(owner, inner);
  }
}

template <class H, int Code>
void field_holder<H, Code>::read(const bson_doc& owner, const bson_elem& stored) {
  if constexpr (std::is_same_v<H, game_object>) {
    held_->read_bson(stored.sub_doc());
  } else {
    (void)held_->from_bson(owner);
  }
}

// clear_marks matters only for holders: it chooses to_bson over peek_bson on the held object, and
// the simpler fields ignore it.
template <class H, int Code>
void field_holder<H, Code>::write(bson_doc& doc, bool clear_marks) {
  if constexpr (std::is_same_v<H, game_object>) {
    doc.add(get_name(), clear_marks ? held_->to_bson(true) : held_->peek_bson(true));
  } else {
    doc.add_array(get_name(), clear_marks ? held_->to_bson(true) : held_->peek_bson(true));
  }
}

template <class H, int Code>
void field_holder<H, Code>::mark_saved() {
  held_->mark_saved(true);
}

// The template members are defined in this source file, so a field type used elsewhere needs its
// instantiation here or linking fails.
template class Tfield<signed char>;
template class Tfield<short>;
template class Tfield<int>;
template class Tfield<long long>;
template class Tfield<bool>;
template class Tfield<double>;
template class field_list<int32_t, e_field_intlist>;
template class field_list<std::string, e_field_strlist>;
template class field_holder<game_object_array, e_field_array>;
template class field_holder<game_object_map, e_field_map>;
template class field_holder<game_object, e_field_obj>;
