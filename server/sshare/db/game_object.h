// Mapping between game objects and MongoDB documents. A game_object declares its
// persisted fields once (name and type code); it is filled from its stored document with
// from_bson and turned into a document of all or of the changed fields with to_bson.
// Elements of saved collections store themselves through their collection (the handler).
// Threads: the game thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sshare/db/bson_doc.h"
#include "sshare/db/field.h"

class db_base;
class game_object;

// What holds game objects: a saved collection. Every default answers false.
class game_object_handler {
 public:
  virtual bool push_object(game_object* /*obj*/) { return false; }
  virtual bool push_object(boost::shared_ptr<game_object> /*obj*/) { return false; }
  virtual bool set_object(game_object* /*obj*/) { return false; }
  virtual bool set_object(boost::shared_ptr<game_object> /*obj*/) { return false; }
  virtual bool pull_object(game_object* /*obj*/) { return false; }
  virtual bool pull_object(boost::shared_ptr<game_object> /*obj*/) { return false; }

 protected:
  ~game_object_handler() = default;
};

class game_object {
 public:
  game_object() = default;
  virtual ~game_object();
  game_object(const game_object&) = delete;
  game_object& operator=(const game_object&) = delete;

  // Declares every field; called once by the concrete class's constructor.
  virtual void init_game_object() = 0;
  // The base stores through the handler (set_object); false without one.
  virtual bool store_game_object(bool all);
  virtual void append_keys(bson_doc& /*builder*/) {}
  virtual uint32_t get_id() { return 0; }

  // Declarations: a new field appended to the field list; empty when refused (a code
  // outside 1 to 7, an empty collection or object pointer). A scalar field is built in the
  // object's current block of scalar fields (a new block when it is full) and its pointer
  // shares the block's one count; the other kinds come from their pools.
  boost::shared_ptr<field_base> regedit_tfield(int type, const std::string& name);
  // Room for `count` more scalar fields in the current block: an object that knows how many
  // it declares asks first, so that one block holds them all and no more.
  void reserve_scalar_fields(std::size_t count);
  boost::shared_ptr<field_string> regedit_string(const std::string& name);
  boost::shared_ptr<field_array> regedit_array(const std::string& name, const boost::shared_ptr<game_object_array>& array);
  boost::shared_ptr<field_map> regedit_map(const std::string& name, const boost::shared_ptr<game_object_map>& map);
  boost::shared_ptr<field_obj> regedit_obj(const std::string& name, const boost::shared_ptr<game_object>& obj);
  boost::shared_ptr<field_oid> regedit_oid(const std::string& name);
  boost::shared_ptr<field_intlist> regedit_intlist(const std::string& name);
  boost::shared_ptr<field_strlist> regedit_strlist(const std::string& name);
  // Declares a field made and kept elsewhere (another object's own), owned by this object
  // from now on: its changes mark this object, which writes it with its document. Empty
  // when refused (no field, or a code the field does not take).
  boost::shared_ptr<field_base> regedit_field(const boost::shared_ptr<field_base>& field, int type,
                                              const std::string& name);

  // Fills every declared field present in doc and clears every change mark. A stored
  // element of a type the field cannot take (in this object, a sub-object or a collection
  // element) is logged with the field and the object, and the load fails (false) before
  // anything is changed.
  [[nodiscard]] bool from_bson(const bson_doc& doc);
  // The document of all fields, or of the changed ones; clears the marks of what it wrote.
  bson_doc to_bson(bool all, bool with_keys = false);
  // The same document without touching any mark (for saves that clear marks on success).
  bson_doc peek_bson(bool all, bool with_keys = false);
  // Clears the marks of what peek_bson(all) writes, nested objects included.
  void mark_saved(bool all);
  // Writes {"$set": peek_bson(all)} to one document; the marks are cleared only when the
  // database reports success, so a failed save is written again by the next one. An
  // object with nothing to write succeeds without sending. With a worker installed on db
  // the write is handed to it and the marks are cleared at once (true); a refusal puts
  // them back at a later pump while the object lives (mark_again).
  [[nodiscard]] bool save_set(db_base& db, const std::string& collection, const bson_doc& query, bool all);

  // Marks again every field named in fields (a "$set" document of this object's write).
  void mark_again(const bson_doc& fields);

  void set_handler(game_object_handler* handler) { handler_ = handler; }
  game_object_handler* get_handler() const { return handler_; }
  bool is_changed() const { return changed_; }
  void set_changed(bool flag) { changed_ = flag; }
  const std::vector<boost::shared_ptr<field_base>>& get_fields() const { return fields_; }

  // Checks that every present element has a type its field can read; names the first
  // field that fails in *bad_field.
  bool check_bson(const bson_doc& doc, std::string* bad_field);
  // Reads doc; requires check_bson(doc) to have passed.
  void read_bson(const bson_doc& doc);

 private:
  class scalar_block;

  template <class F>
  boost::shared_ptr<F> declare(boost::shared_ptr<F> field, bool ok);
  bson_doc build(bool all, bool with_keys, bool clear_marks);

  game_object_handler* handler_ = nullptr;
  std::vector<boost::shared_ptr<field_base>> fields_;
  // The block the next scalar fields are built in; a full one lives on in its fields.
  boost::shared_ptr<scalar_block> block_;
  // Lives as long as the object: a refusal answered after the object is gone is dropped.
  std::shared_ptr<char> alive_;
  bool changed_ = false;
};
