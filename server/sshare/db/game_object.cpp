#include "sshare/db/game_object.h"

#include <boost/core/demangle.hpp>

#include <cstdlib>
#include <optional>
#include <typeinfo>

#include "sshare/db/db_base.h"
#include "sshare/db/game_object_map.h"
#include "sshare/frame/logger.h"

namespace {

// 2147483647 halved: integers strictly inside these bounds are written as 32-bit.
constexpr long long kInt32WriteBound = 1073741823;

// The elements of a BSON array by their numeric names; a gap is an empty slot.
std::vector<std::optional<bson_elem>> array_slots(const bson_doc& array) {
  std::vector<std::optional<bson_elem>> slots;
  for (const bson_elem& e : array.elements()) {
    const std::string key(e.key());
    char* end = nullptr;
    const unsigned long index = std::strtoul(key.c_str(), &end, 10);
    if (key.empty() || *end != '\0') continue;
    if (index >= slots.size()) slots.resize(index + 1);
    if (!slots[index]) slots[index] = e;
  }
  return slots;
}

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

void field_base::set_changed(bool flag) {
  changed_ = flag;
  if (!flag) return;
  if (callback_) callback_();
  if (owner_) owner_->set_changed(true);
}

bool field_base::init(int type, const std::string& name, game_object* owner) {
  type_ = type;
  name_ = name;
  owner_ = owner;
  return true;
}

game_object::~game_object() { fields_.clear(); }

bool game_object::store_game_object(bool /*all*/) {
  return handler_ ? handler_->set_object(this) : false;
}

template <class F>
boost::shared_ptr<F> game_object::declare(boost::shared_ptr<F> field, bool ok) {
  if (!field || !ok) return boost::shared_ptr<F>();
  fields_.push_back(field);
  return field;
}

boost::shared_ptr<field_base> game_object::regedit_tfield(int type, const std::string& name) {
  boost::shared_ptr<field_base> field;
  switch (type) {
    case e_field_int8: field = Tfield<signed char>::create(); break;
    case e_field_int16: field = Tfield<short>::create(); break;
    case e_field_int32: field = Tfield<int>::create(); break;
    case e_field_int64:
    case e_field_time: field = Tfield<long long>::create(); break;
    case e_field_bool: field = Tfield<bool>::create(); break;
    case e_field_double: field = Tfield<double>::create(); break;
    default: return field;
  }
  return declare(field, field && field->init(type, name, this));
}

boost::shared_ptr<field_string> game_object::regedit_string(const std::string& name) {
  auto f = field_string::create();
  return declare(f, f && f->init(name, this));
}

boost::shared_ptr<field_array> game_object::regedit_array(const std::string& name,
                                                          const boost::shared_ptr<game_object_array>& array) {
  if (!array) return boost::shared_ptr<field_array>();
  auto f = field_array::create();
  return declare(f, f && f->init(name, array, this));
}

boost::shared_ptr<field_map> game_object::regedit_map(const std::string& name,
                                                      const boost::shared_ptr<game_object_map>& map) {
  if (!map) return boost::shared_ptr<field_map>();
  auto f = field_map::create();
  return declare(f, f && f->init(name, map, this));
}

boost::shared_ptr<field_obj> game_object::regedit_obj(const std::string& name, const boost::shared_ptr<game_object>& obj) {
  if (!obj) return boost::shared_ptr<field_obj>();
  auto f = field_obj::create();
  return declare(f, f && f->init(name, obj, this));
}

boost::shared_ptr<field_oid> game_object::regedit_oid(const std::string& name) {
  auto f = field_oid::create();
  return declare(f, f && f->init(name, this));
}

boost::shared_ptr<field_intlist> game_object::regedit_intlist(const std::string& name) {
  auto f = field_intlist::create();
  return declare(f, f && f->init(name, this));
}

boost::shared_ptr<field_strlist> game_object::regedit_strlist(const std::string& name) {
  auto f = field_strlist::create();
  return declare(f, f && f->init(name, this));
}

bool game_object::check_bson(const bson_doc& doc, std::string* bad_field) {
  for (const auto& f : fields_) {
    const std::optional<bson_elem> e = doc.get(f->get_name());
    if (!e) continue;
    bool ok = true;
    std::string inner;
    switch (f->get_type()) {
      case e_field_double: ok = e->type() == BSON_TYPE_DOUBLE; break;
      case e_field_time: ok = e->type() == BSON_TYPE_DATE_TIME && e->date_ms() >= 0; break;
      case e_field_oid: ok = e->type() == BSON_TYPE_OID; break;
      case e_field_intlist: ok = e->type() == BSON_TYPE_ARRAY; break;
      case e_field_strlist:
        ok = e->type() == BSON_TYPE_ARRAY;
        if (ok) {
          const bson_doc array = e->sub_doc();
          for (const auto& slot : array_slots(array)) ok = ok && slot && slot->type() == BSON_TYPE_UTF8;
        }
        break;
      case e_field_obj:
        ok = is_document_like(*e) &&
             boost::static_pointer_cast<field_obj>(f)->get()->check_bson(e->sub_doc(), &inner);
        break;
      case e_field_array:
        ok = boost::static_pointer_cast<field_array>(f)->get()->check_bson(doc, &inner);
        break;
      case e_field_map:
        ok = boost::static_pointer_cast<field_map>(f)->get()->check_bson(doc, &inner);
        break;
      default: break;
    }
    if (!ok) {
      if (bad_field) *bad_field = inner.empty() ? f->get_name() : f->get_name() + "." + inner;
      return false;
    }
  }
  return true;
}

void game_object::read_bson(const bson_doc& doc) {
  for (const auto& f : fields_) {
    const std::optional<bson_elem> e = doc.get(f->get_name());
    if (!e) continue;
    switch (f->get_type()) {
      case e_field_int8:
        boost::static_pointer_cast<Tfield<signed char>>(f)->set(static_cast<signed char>(e->number_as_int32()), true);
        break;
      case e_field_int16:
        boost::static_pointer_cast<Tfield<short>>(f)->set(static_cast<short>(e->number_as_int32()), true);
        break;
      case e_field_int32:
        boost::static_pointer_cast<Tfield<int>>(f)->set(e->number_as_int32(), true);
        break;
      case e_field_int64:
        boost::static_pointer_cast<Tfield<long long>>(f)->set(
            e->type() == BSON_TYPE_INT64 ? e->int64() : static_cast<long long>(e->number_as_int32()), true);
        break;
      case e_field_bool:
        boost::static_pointer_cast<Tfield<bool>>(f)->set(e->type() == BSON_TYPE_BOOL && e->boolean(), true);
        break;
      case e_field_double:
        boost::static_pointer_cast<Tfield<double>>(f)->set(e->dbl(), true);
        break;
      case e_field_time:
        boost::static_pointer_cast<Tfield<long long>>(f)->set(e->date_ms() / 1000, true);
        break;
      case e_field_string: {
        const std::string text = e->type() == BSON_TYPE_UTF8 ? e->utf8() : std::string();
        boost::static_pointer_cast<field_string>(f)->set(std::string(text.c_str()), true);
        break;
      }
      case e_field_array:
        // A missing array keeps the collection as it was.
        (void)boost::static_pointer_cast<field_array>(f)->get()->from_bson(doc);
        break;
      case e_field_map:
        (void)boost::static_pointer_cast<field_map>(f)->get()->from_bson(doc);
        break;
      case e_field_obj:
        boost::static_pointer_cast<field_obj>(f)->get()->read_bson(e->sub_doc());
        break;
      case e_field_oid:
        boost::static_pointer_cast<field_oid>(f)->set(e->oid());
        break;
      case e_field_intlist: {
        auto& list = boost::static_pointer_cast<field_intlist>(f)->get_list();
        list.clear();
        const bson_doc array = e->sub_doc();
        for (const auto& slot : array_slots(array)) {
          int32_t v = 0;
          if (slot && slot->type() == BSON_TYPE_DOUBLE) v = static_cast<int32_t>(slot->dbl());
          if (slot && slot->type() == BSON_TYPE_INT32) v = slot->int32();
          if (slot && slot->type() == BSON_TYPE_INT64) v = static_cast<int32_t>(slot->int64());
          list.push_back(v);
        }
        break;
      }
      case e_field_strlist: {
        auto& list = boost::static_pointer_cast<field_strlist>(f)->get_list();
        list.clear();
        const bson_doc array = e->sub_doc();
        for (const auto& slot : array_slots(array)) list.push_back(slot->utf8());
        break;
      }
      default: break;
    }
    f->set_changed(false);
  }
  changed_ = false;
}

bool game_object::from_bson(const bson_doc& doc) {
  std::string bad_field;
  if (!check_bson(doc, &bad_field)) {
    get_logger()->errorFmt("game_object::from_bson wrong type of field %s in %s id:%u", bad_field.c_str(),
                           boost::core::demangle(typeid(*this).name()).c_str(), get_id());
    return false;
  }
  read_bson(doc);
  return true;
}

bson_doc game_object::build(bool all, bool with_keys, bool clear_marks) {
  bson_doc doc;
  if (with_keys) append_keys(doc);
  for (const auto& f : fields_) {
    if (!all && !f->is_changed()) continue;
    if (clear_marks) f->set_changed(false);
    const std::string& name = f->get_name();
    switch (f->get_type()) {
      case e_field_int8: append_number(doc, name, boost::static_pointer_cast<Tfield<signed char>>(f)->get()); break;
      case e_field_int16: append_number(doc, name, boost::static_pointer_cast<Tfield<short>>(f)->get()); break;
      case e_field_int32: append_number(doc, name, boost::static_pointer_cast<Tfield<int>>(f)->get()); break;
      case e_field_int64: doc.add(name, boost::static_pointer_cast<Tfield<long long>>(f)->get()); break;
      case e_field_bool: doc.add(name, boost::static_pointer_cast<Tfield<bool>>(f)->get()); break;
      case e_field_double: doc.add(name, boost::static_pointer_cast<Tfield<double>>(f)->get()); break;
      case e_field_time:
        doc.add(name, bson_date{boost::static_pointer_cast<Tfield<long long>>(f)->get() * 1000});
        break;
      case e_field_string: doc.add(name, boost::static_pointer_cast<field_string>(f)->get()); break;
      case e_field_array: {
        auto& array = *boost::static_pointer_cast<field_array>(f)->get();
        doc.add_array(name, clear_marks ? array.to_bson(true) : array.peek_bson(true));
        break;
      }
      case e_field_map: {
        auto& map = *boost::static_pointer_cast<field_map>(f)->get();
        doc.add_array(name, clear_marks ? map.to_bson(true) : map.peek_bson(true));
        break;
      }
      case e_field_obj: {
        auto& obj = *boost::static_pointer_cast<field_obj>(f)->get();
        doc.add(name, obj.build(true, false, clear_marks));
        break;
      }
      case e_field_oid: doc.add(name, boost::static_pointer_cast<field_oid>(f)->get()); break;
      case e_field_intlist: {
        bson_array_builder array;
        for (int32_t v : boost::static_pointer_cast<field_intlist>(f)->get_list()) array.push(static_cast<int>(v));
        doc.add_array(name, array.doc());
        break;
      }
      case e_field_strlist: {
        bson_array_builder array;
        for (const std::string& v : boost::static_pointer_cast<field_strlist>(f)->get_list()) array.push(v);
        doc.add_array(name, array.doc());
        break;
      }
      default: break;
    }
  }
  if (clear_marks) changed_ = false;
  return doc;
}

bson_doc game_object::to_bson(bool all, bool with_keys) { return build(all, with_keys, true); }

bson_doc game_object::peek_bson(bool all, bool with_keys) { return build(all, with_keys, false); }

void game_object::mark_saved(bool all) {
  for (const auto& f : fields_) {
    if (!all && !f->is_changed()) continue;
    f->set_changed(false);
    switch (f->get_type()) {
      case e_field_array: boost::static_pointer_cast<field_array>(f)->get()->mark_saved(true); break;
      case e_field_map: boost::static_pointer_cast<field_map>(f)->get()->mark_saved(true); break;
      case e_field_obj: boost::static_pointer_cast<field_obj>(f)->get()->mark_saved(true); break;
      default: break;
    }
  }
  changed_ = false;
}

bool game_object::save_set(db_base& db, const std::string& collection, const bson_doc& query, bool all) {
  const bson_doc fields = peek_bson(all);
  if (fields.empty()) {
    changed_ = false;
    return true;
  }
  if (!db.update(collection, query, bson_doc().add("$set", fields), true, false).empty()) return false;
  mark_saved(all);
  return true;
}
