#include "sshare/db/game_object.h"

#include <boost/core/demangle.hpp>

#include <optional>
#include <typeinfo>

#include "sshare/db/db_base.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/logger.h"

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

boost::shared_ptr<field_base> game_object::regedit_field(const boost::shared_ptr<field_base>& field, int type,
                                                       const std::string& name) {
  return declare(field, field && field->init(type, name, this));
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
    std::string inner;
    if (!f->check(doc, *e, &inner)) {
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
    f->read(doc, *e);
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
    f->write(doc, clear_marks);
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
    f->mark_saved();
  }
  changed_ = false;
}

void game_object::mark_again(const bson_doc& fields) {
  for (const auto& f : fields_) {
    if (fields.has_field(f->get_name())) f->set_changed(true);
  }
}

bool game_object::save_set(db_base& db, const std::string& collection, const bson_doc& query, bool all) {
  const bson_doc fields = peek_bson(all);
  if (fields.empty()) {
    changed_ = false;
    return true;
  }
  if (db_worker* worker = db.get_worker(); worker && worker->is_running()) {
    mark_saved(all);
    if (!alive_) alive_ = std::make_shared<char>();
    auto refused = [this, alive = std::weak_ptr<char>(alive_)](const bson_doc& update) {
      if (alive.expired()) return;
      if (std::optional<bson_elem> set = update.get("$set"); set && set->type() == BSON_TYPE_DOCUMENT) {
        mark_again(set->sub_doc());
      }
    };
    worker->post(db_worker::document_key(collection, query),
                 db_worker::write{db_worker::write::kind::update, collection, query,
                                  bson_doc().add("$set", fields), true, true},
                 std::move(refused));
    return true;
  }
  if (!db.update(collection, query, bson_doc().add("$set", fields), true, false).empty()) return false;
  mark_saved(all);
  return true;
}
