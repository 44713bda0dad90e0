// Persisted fields of a game_object: each holds one value, its element name and type code,
// and a changed flag that also marks its owning object. Each kind checks, reads and writes
// its own stored element (field.cpp), so a new kind is one class. The scalar fields an
// object declares are built in its blocks (game_object.h); the other kinds come from
// per-kind pools. Threads: the game thread only (the pools have no lock).
#pragma once

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "sshare/db/bson_doc.h"
#include "sshare/frame/enable_obj_pool.h"

class game_object;
class game_object_array;
class game_object_map;

// Type codes of persisted fields.
enum field_type : int {
  e_field_int8 = 1,
  e_field_int16 = 2,
  e_field_int32 = 3,
  e_field_int64 = 4,
  e_field_bool = 5,
  e_field_double = 6,
  e_field_time = 7,  // seconds, stored as a BSON date
  e_field_string = 8,
  e_field_array = 9,
  e_field_map = 10,
  e_field_obj = 11,
  e_field_oid = 12,
  e_field_intlist = 13,
  e_field_strlist = 14,
};

// The codes a Tfield accepts.
constexpr bool is_tfield_type(int type) { return type >= e_field_int8 && type <= e_field_time; }

class field_base {
 public:
  field_base();
  virtual ~field_base() = default;
  // Stores code, name and owner; true.
  virtual bool init(int type, const std::string& name, game_object* owner);

  // The stored form, given the owner's document and the field's element in it.
  // check: true when read can take the element; a failing nested field is named in *inner.
  virtual bool check(const bson_doc& owner, const bson_elem& stored, std::string* inner) const = 0;
  // Takes the element's value; requires check to have passed.
  virtual void read(const bson_doc& owner, const bson_elem& stored) = 0;
  // Appends the value under the field's name; clear_marks also clears the marks of the
  // nested objects it writes.
  virtual void write(bson_doc& doc, bool clear_marks) = 0;
  // Clears the marks of the nested objects write writes (collections, sub-objects).
  virtual void mark_saved() {}

  // Stores the flag; a true flag also marks the owner changed.
  void set_changed(bool flag);
  bool is_changed() const { return changed_; }
  const std::string& get_name() const { return *name_; }
  int get_type() const { return type_; }
  // A field that outlives the object it was declared on (another object's own field)
  // lets go of that owner: its later changes mark nothing.
  void release_owner(const game_object* owner) {
    if (owner_ == owner) owner_ = nullptr;
  }

 protected:
  void mark() { set_changed(true); }

 private:
  // Every player holds a few hundred fields: the names are shared by all fields of one
  // name, kept for the process's life, and the small members share one word.
  const std::string* name_;
  game_object* owner_ = nullptr;
  int type_ = 0;
  bool changed_ = false;
};

// A scalar field: signed char (1), short (2), int (3), long long (4 and 7), bool (5), double (6).
template <class T>
class Tfield : public field_base {
 public:
  // A field of its own, kept apart from any object's block (a field another object
  // declares with regedit_field).
  static boost::shared_ptr<Tfield> create() { return boost::make_shared<Tfield>(); }
  // False and nothing stored for a code outside 1 to 7.
  bool init(int type, const std::string& name, game_object* owner) override {
    if (!is_tfield_type(type)) return false;
    return field_base::init(type, name, owner);
  }
  // Integers by their width (8, 16 and 32 bits written as 32-bit when small), long long as
  // 64 bits or, with code 7, as a date in seconds; double only from a double.
  bool check(const bson_doc& owner, const bson_elem& stored, std::string* inner) const override;
  void read(const bson_doc& owner, const bson_elem& stored) override;
  void write(bson_doc& doc, bool clear_marks) override;

  T get() const { return value_; }
  // Stores the value; marks the field only when mark is true.
  void set(T value, bool mark_changed = true) {
    value_ = value;
    if (mark_changed) mark();
  }
  // Adds in T's own width (integers wrap) and always marks, a delta of 0 included.
  template <class U = T, class = std::enable_if_t<!std::is_same_v<U, bool>>>
  void add(T delta) {
    if constexpr (std::is_integral_v<T>) {
      using wide = std::make_unsigned_t<T>;
      value_ = static_cast<T>(static_cast<wide>(static_cast<wide>(value_) + static_cast<wide>(delta)));
    } else {
      value_ += delta;
    }
    mark();
  }

 private:
  T value_{};
};

class field_string : public field_base, public EnableObjPool<field_string> {
 public:
  bool init(const std::string& name, game_object* owner) { return field_base::init(e_field_string, name, owner); }
  // Any element: a non-text reads as empty, a text up to its first NUL byte.
  bool check(const bson_doc& owner, const bson_elem& stored, std::string* inner) const override;
  void read(const bson_doc& owner, const bson_elem& stored) override;
  void write(bson_doc& doc, bool clear_marks) override;
  const std::string& get() const { return value_; }
  // Stores the text, then sets the changed flag to mark (false clears it).
  void set(const std::string& text, bool mark_changed = true) {
    value_ = text;
    set_changed(mark_changed);
  }

 private:
  std::string value_;
};

class field_oid : public field_base, public EnableObjPool<field_oid> {
 public:
  bool init(const std::string& name, game_object* owner) { return field_base::init(e_field_oid, name, owner); }
  bool check(const bson_doc& owner, const bson_elem& stored, std::string* inner) const override;
  void read(const bson_doc& owner, const bson_elem& stored) override;
  void write(bson_doc& doc, bool clear_marks) override;
  const bson_object_id& get() const { return value_; }
  void set(const bson_object_id& id) {
    value_ = id;
    mark();
  }
  // Stores a new id made by the driver and marks.
  void generate() { set(bson_object_id::generate()); }

 private:
  bson_object_id value_;
};

// A list field of 32-bit integers (13) or texts (14).
template <class V, int Code>
class field_list : public field_base, public EnableObjPool<field_list<V, Code>> {
 public:
  bool init(const std::string& name, game_object* owner) { return field_base::init(Code, name, owner); }
  // An array; integers from any number (a gap or a non-number reads 0), texts only when
  // every slot is a text.
  bool check(const bson_doc& owner, const bson_elem& stored, std::string* inner) const override;
  void read(const bson_doc& owner, const bson_elem& stored) override;
  void write(bson_doc& doc, bool clear_marks) override;

  // The list itself; changes made through it do not mark.
  std::vector<V>& get_list() { return list_; }
  const std::vector<V>& get_list() const { return list_; }
  size_t size() const { return list_.size(); }
  // The element, or the empty value when index is below 0 or not below the size.
  V at(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= list_.size()) return V{};
    return list_[static_cast<size_t>(index)];
  }
  bool contains(const V& value) const {
    for (const V& v : list_) {
      if (v == value) return true;
    }
    return false;
  }
  void push_back(const V& value) {
    list_.push_back(value);
    mark();
  }
  // False when the index, taken unsigned, is not below the size.
  bool erase(int index) {
    if (static_cast<size_t>(static_cast<unsigned>(index)) >= list_.size()) return false;
    list_.erase(list_.begin() + index);
    mark();
    return true;
  }
  void clear() {
    list_.clear();
    mark();
  }

 private:
  std::vector<V> list_;
};

using field_intlist = field_list<int32_t, e_field_intlist>;
using field_strlist = field_list<std::string, e_field_strlist>;

// A field that holds a shared collection or sub-object: array (9), map (10), object (11).
template <class H, int Code>
class field_holder : public field_base, public EnableObjPool<field_holder<H, Code>> {
 public:
  // False and nothing stored when the pointer is empty.
  bool init(const std::string& name, const boost::shared_ptr<H>& held, game_object* owner) {
    if (!held) return false;
    held_ = held;
    return field_base::init(Code, name, owner);
  }
  // A collection reads its array from the owner document (a missing or wrong one keeps
  // the collection); a sub-object reads the embedded document.
  bool check(const bson_doc& owner, const bson_elem& stored, std::string* inner) const override;
  void read(const bson_doc& owner, const bson_elem& stored) override;
  void write(bson_doc& doc, bool clear_marks) override;
  void mark_saved() override;

  const boost::shared_ptr<H>& get() const { return held_; }
  // The held pointer converted, unchecked, to the concrete class.
  template <class T>
  boost::shared_ptr<T> get() const {
    return boost::static_pointer_cast<T>(held_);
  }
  // Replaces the held object and marks (sub-object fields).
  void set(const boost::shared_ptr<H>& held) {
    held_ = held;
    mark();
  }

 private:
  boost::shared_ptr<H> held_;
};

using field_array = field_holder<game_object_array, e_field_array>;
using field_map = field_holder<game_object_map, e_field_map>;
using field_obj = field_holder<game_object, e_field_obj>;

// Stores value only when it differs from the held one, so that rewriting the same value
// marks nothing for the next store.
template <class Field, class Value>
void set_if_changed(Field& field, const Value& value) {
  if (field.get() != value) field.set(value);
}

// Defined in field.cpp for these kinds only.
extern template class Tfield<signed char>;
extern template class Tfield<short>;
extern template class Tfield<int>;
extern template class Tfield<long long>;
extern template class Tfield<bool>;
extern template class Tfield<double>;
extern template class field_list<int32_t, e_field_intlist>;
extern template class field_list<std::string, e_field_strlist>;
extern template class field_holder<game_object_array, e_field_array>;
extern template class field_holder<game_object_map, e_field_map>;
extern template class field_holder<game_object, e_field_obj>;
