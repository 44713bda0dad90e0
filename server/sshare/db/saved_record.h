// Saved records: a game_object whose saved fields come from one field list, F(kind, name)
// in document order, as the log records' do (log_record.h): the list gives the members and
// their declaration (type code and name), and so the stored document's field names, kinds
// and order. BRINE_SAVED_KEY names the record's key fields of the list, whence its read
// query and its writer's selector; read_saved and write_saved are its load and store
// through the game database.
//
// Kinds: Int8, Int16, Int (int32), Long (int64), Bool, Double, Time (seconds, stored as a
// date), Text (a string), and ArrayOf<C> / MapOf<C>: a stored array of C's elements, a new
// empty C (C::create()) per record; a map is stored under the field's name (its collection
// and owner key, when it writes its elements itself, are the record's to set).
#pragma once

#include <boost/pointer_cast.hpp>
#include <boost/shared_ptr.hpp>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>

#include "sshare/db/bson_doc.h"
#include "sshare/db/field.h"
#include "sshare/db/game_object.h"
#include "sshare/db/game_object_map.h"

namespace saved_kind {

template <class T, int Type>
struct scalar {
  using field = Tfield<T>;
  static boost::shared_ptr<field> declare(game_object& owner, const char* name) {
    return boost::static_pointer_cast<field>(owner.regedit_tfield(Type, name));
  }
};
using Int8 = scalar<signed char, e_field_int8>;
using Int16 = scalar<short, e_field_int16>;
using Int = scalar<int, e_field_int32>;
using Long = scalar<long long, e_field_int64>;
using Bool = scalar<bool, e_field_bool>;
using Double = scalar<double, e_field_double>;
using Time = scalar<long long, e_field_time>;
struct Text {
  using field = field_string;
  static boost::shared_ptr<field> declare(game_object& owner, const char* name) { return owner.regedit_string(name); }
};

template <class Container>
struct ArrayOf {
  using field = field_array;
  static boost::shared_ptr<field> declare(game_object& owner, const char* name) {
    return owner.regedit_array(name, Container::create());
  }
};
template <class Container>
struct MapOf {
  using field = field_map;
  static boost::shared_ptr<field> declare(game_object& owner, const char* name) {
    const boost::shared_ptr<Container> map = Container::create();
    if (map) map->set_array_name(name);
    return owner.regedit_map(name, map);
  }
};

}  // namespace saved_kind

#define BRINE_SR_MEMBER(Kind, name) boost::shared_ptr<::saved_kind::Kind::field> name;
#define BRINE_SR_DECLARE(Kind, name) name = ::saved_kind::Kind::declare(*this, #name);

// Inside the record's class (a game_object): one public member per entry of FIELDS(F),
// F(Kind, name), and declare_saved_fields(), which declares them in list order; the
// record's init_game_object calls it.
#define BRINE_SAVED_RECORD(FIELDS) BRINE_SAVED_PART(declare_saved_fields, FIELDS)
// The same for a part of the fields that records of several kinds share (a base class
// holds them): its members and `declare()`, which each record calls where the part stands
// in its document.
#define BRINE_SAVED_PART(declare, FIELDS) \
  FIELDS(BRINE_SR_MEMBER)                 \
  void declare() { FIELDS(BRINE_SR_DECLARE) }

// A record's key: KEY(F), entries of its list in query order, names its stored document (the
// writer's upsert selector, `saved_selector()`, from the record's own values); the read
// query, `saved_query(values...)`, is KEY's fields and then PERIOD(F)'s, from the values
// given in that order (a collection of one document per player reads only its current
// period's document and overwrites it). A key value is stored as its kind's: a Time as a
// date, the smaller ints as int32.
#define BRINE_SAVED_KEY(KEY) BRINE_SAVED_KEY_READ(KEY, BRINE_SK_NONE)
#define BRINE_SAVED_KEY_READ(KEY, PERIOD)                                     \
  bson_doc saved_selector() const {                                           \
    bson_doc doc;                                                             \
    KEY(BRINE_SK_ADD)                                                         \
    return doc;                                                               \
  }                                                                           \
  template <class... V>                                                       \
  static bson_doc saved_query(const V&... values) {                           \
    return ::saved_key::query<void KEY(BRINE_SK_KIND) PERIOD(BRINE_SK_KIND)>( \
        {KEY(BRINE_SK_NAME) PERIOD(BRINE_SK_NAME)}, values...);               \
  }

#define BRINE_SK_NONE(F)
#define BRINE_SK_ADD(Kind, name) ::saved_key::add<::saved_kind::Kind>(doc, #name, name->get());
#define BRINE_SK_KIND(Kind, name) , ::saved_kind::Kind
#define BRINE_SK_NAME(Kind, name) #name,

namespace saved_key {

template <class Kind, class V>
void add(bson_doc& doc, const char* name, const V& v) {
  if constexpr (std::is_same_v<Kind, saved_kind::Time>) {
    doc.add(name, bson_date{static_cast<long long>(v) * 1000});
  } else if constexpr (std::is_same_v<Kind, saved_kind::Long>) {
    doc.add(name, static_cast<long long>(v));
  } else if constexpr (std::is_same_v<Kind, saved_kind::Bool>) {
    doc.add(name, static_cast<bool>(v));
  } else if constexpr (std::is_same_v<Kind, saved_kind::Text>) {
    doc.add(name, std::string(v));
  } else {
    doc.add(name, static_cast<int>(v));
  }
}

// The document of the listed fields (the leading void of the list dropped) and their values.
template <class Void, class... Kinds, class... V>
bson_doc query(const std::array<const char*, sizeof...(Kinds)>& names, const V&... values) {
  static_assert(sizeof...(V) == sizeof...(Kinds), "one value per key field");
  bson_doc doc;
  size_t i = 0;
  (add<Kinds>(doc, names[i++], values), ...);
  return doc;
}

}  // namespace saved_key

// Reads the first document of the game database's `collection` matching `query` into
// `record`, through the database's worker (at once without one). `done(ok, loaded)` runs on
// the game thread: ok when the read was answered; loaded when a document was found and
// taken in (no change marks left; a record not loaded is unchanged). Nothing runs once
// `alive` has expired (the record is gone). Game thread only.
void read_saved(game_object& record, std::weak_ptr<char> alive, const std::string& collection, const bson_doc& query,
                std::function<void(bool ok, bool loaded)> done);
// Writes the record's changed fields (every field with `all`) as "$set", upsert, to the
// game database's document `query` names (game_object::save_set). A failed write is logged
// as "<who> : <error>", keeps its marks and answers false. Game thread only.
[[nodiscard]] bool write_saved(game_object& record, const std::string& collection, const bson_doc& query, bool all,
                               const char* who);

// Plain entries (a rank list's entry, say) read from and written into documents by a list
// of fields: a tuple of saved_entry::field, a member and the name it is stored under.
namespace saved_entry {

template <class E, class T>
struct field {
  const char* name;
  T E::*member;
};
template <class E, class T>
field(const char*, T E::*) -> field<E, T>;

// A stored value into a member: a number (as int32) into an arithmetic member, a bool into
// a bool, a string into a string; absent or of another kind, the member is left.
template <class T>
void read_value(const bson_doc& doc, const char* name, T& out) {
  if constexpr (std::is_same_v<T, bool>) {
    if (const std::optional<bson_elem> v = doc.get(name); v && v->type() == BSON_TYPE_BOOL) out = v->boolean();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (const std::optional<bson_elem> v = doc.get(name); v && v->type() == BSON_TYPE_UTF8) out = v->utf8();
  } else {
    read_number(doc, name, out);
  }
}
// A member appended: numbers as int32, a bool, a string.
template <class T>
void write_value(bson_doc& doc, const char* name, const T& v) {
  if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string>) {
    doc.add(name, v);
  } else {
    doc.add(name, static_cast<int>(v));
  }
}

// Every listed field of doc into e (see read_value).
template <class E, class Fields>
void read(const bson_doc& doc, E& e, const Fields& fields) {
  std::apply([&](const auto&... f) { (read_value(doc, f.name, e.*(f.member)), ...); }, fields);
}
// Every listed member of e appended to doc in list order (see write_value).
template <class E, class Fields>
bson_doc& write(bson_doc& doc, const E& e, const Fields& fields) {
  std::apply([&](const auto&... f) { (write_value(doc, f.name, e.*(f.member)), ...); }, fields);
  return doc;
}

}  // namespace saved_entry
