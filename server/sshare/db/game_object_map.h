// Saved collections: game objects kept as an array of embedded documents inside their
// owner's document. game_object_collection reads, writes and checks that array once;
// game_object_map is keyed by the elements' unsigned id (ascending), game_object_array
// keeps insertion order, and game_object_container also writes single element changes
// into the stored owner document ("$push", positional "$set", "$pull").
// Threads: the game thread only; the partial updates are synchronous unless the game
// database has a worker (db_worker).
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sshare/db/bson_doc.h"
#include "sshare/db/game_object.h"

class db_base;

// What the map and the array share: their elements stored as an array of embedded
// documents, named get_array_name, in the owner's document.
class game_object_collection : public game_object_handler {
 public:
  virtual ~game_object_collection() = default;
  // The array's name in the owner document.
  virtual std::string get_array_name() = 0;
  // The id field inside each element document.
  virtual std::string get_id_name() = 0;
  // A new element with its id field set; empty when none can be made.
  virtual boost::shared_ptr<game_object> create_game_object(int32_t id) = 0;
  // True when the array always carries complete element documents.
  virtual bool always_full() { return false; }
  // Drops every element, in memory only.
  virtual void clear() = 0;
  virtual size_t size() const = 0;

  // Rebuilds the elements from the owner document's array; false (collection kept) when
  // the array is missing or not an array of documents, or when an element fails to load.
  [[nodiscard]] bool from_bson(const bson_doc& owner);
  // The array of element documents; clears the marks of what it wrote.
  bson_doc to_bson(bool all);
  // The same without touching marks, and the mark clearing of a successful save.
  bson_doc peek_bson(bool all);
  void mark_saved(bool all);
  // Checks the shape of the owner document's array (an array of documents).
  bool check_bson(const bson_doc& owner, std::string* problem);

 protected:
  // Every element, in stored order.
  virtual void for_each_element(const std::function<void(game_object&)>& visit) = 0;
  // One loaded element, read and bound; obj is empty where create_game_object made none.
  virtual void keep_loaded(int32_t id, const boost::shared_ptr<game_object>& obj) = 0;

 private:
  bson_doc build(bool all, bool clear_marks);
};

// Keyed by the elements' unsigned id, in ascending order; the first entry of an id wins.
class game_object_map : public game_object_collection {
 public:
  using element_map = std::map<uint32_t, boost::shared_ptr<game_object>>;

  ~game_object_map() override;

  // Inserts under the element's get_id and becomes its handler; false (nothing changed)
  // when the id is present.
  bool add_obj(const boost::shared_ptr<game_object>& obj);
  boost::shared_ptr<game_object> find_obj(uint32_t id) const;
  // The element under id without a share of its ownership, for a read that keeps no
  // pointer; null when absent.
  game_object* peek_obj(uint32_t id) const {
    const auto it = elements_.find(id);
    return it == elements_.end() ? nullptr : it->second.get();
  }
  bool has_obj(uint32_t id) const { return elements_.count(id) != 0; }
  // Removes in memory only; false when absent.
  bool del_obj(uint32_t id) {
    if (elements_.erase(id) == 0) return false;
    changed();
    return true;
  }
  void clear() override {
    elements_.clear();
    changed();
  }
  size_t size() const override { return elements_.size(); }
  const element_map& get_elements() const { return elements_; }
  // A stamp that differs from every stamp this map or any other map had before, taken anew
  // at each insertion, removal and clear: a reader that keeps an element's pointer with
  // the map's stamp looks the element up again when the stamp moved.
  uint64_t stamp() const { return stamp_; }

 protected:
  void for_each_element(const std::function<void(game_object&)>& visit) override;
  // An element that could not be made is logged with its id.
  void keep_loaded(int32_t id, const boost::shared_ptr<game_object>& obj) override;

 private:
  void changed() { stamp_ = next_stamp(); }
  static uint64_t next_stamp();

  element_map elements_;
  uint64_t stamp_ = next_stamp();
};

// Keeps insertion order; ids are not compared.
class game_object_array : public game_object_collection {
 public:
  ~game_object_array() override;

  // Appends and becomes the element's handler. True.
  bool add_obj(const boost::shared_ptr<game_object>& obj);
  // The first element whose get_id equals id.
  boost::shared_ptr<game_object> find_obj(int32_t id) const;
  boost::shared_ptr<game_object> at(uint32_t index) const;
  bool erase_at(uint32_t index);
  bool pop_front();
  void clear() override { elements_.clear(); }
  size_t size() const override { return elements_.size(); }

 protected:
  void for_each_element(const std::function<void(game_object&)>& visit) override;
  // An element that could not be made is skipped.
  void keep_loaded(int32_t id, const boost::shared_ptr<game_object>& obj) override;

 private:
  std::vector<boost::shared_ptr<game_object>> elements_;
};

// A map whose element changes go straight into the stored owner document. Every write is
// db_base::update (upsert, not multi) on get_db; true exactly when it reports no error, or,
// with a worker installed on get_db, when the worker took it (it keeps the order of the
// owner document's writes; a refusal is logged by the worker).
// While unbound (key value 0) nothing is sent and every write answers false.
class game_object_container : public game_object_map {
 public:
  // Sends {"$push": {array: element document}} under the owner query.
  bool push_object(game_object* obj) override;
  bool push_object(boost::shared_ptr<game_object> obj) override { return push_object(obj.get()); }
  // Replaces the element by the positional operator; its marks are cleared only on success.
  bool set_object(game_object* obj) override;
  bool set_object(boost::shared_ptr<game_object> obj) override { return set_object(obj.get()); }
  // Sends {"$pull": {array: {id name: element id}}} under the owner query.
  bool pull_object(game_object* obj) override;
  bool pull_object(boost::shared_ptr<game_object> obj) override { return pull_object(obj.get()); }
  bool pull_by_id(int32_t id);

  std::string get_array_name() override { return array_name_; }
  virtual std::string get_collection() { return collection_; }
  virtual bool is_bound() { return key_value_ != 0; }
  virtual int32_t get_key_value() { return key_value_; }
  virtual std::string get_key_name() { return key_name_; }
  // {key name: value} once the value is set; empty before.
  virtual bson_doc get_owner_query();
  // The game database.
  virtual db_base& get_db();

  void set_array_name(const std::string& name) { array_name_ = name; }
  void set_collection(const std::string& name) { collection_ = name; }
  void set_key_name(const std::string& name) { key_name_ = name; }
  // Stores the value, which the owner query holds under the key name from now on; set the
  // key name first.
  void set_key_value(int32_t value);

 private:
  [[nodiscard]] bool send(const bson_doc& query, const bson_doc& update);

  int32_t key_value_ = 0;
  bool keyed_ = false;  // set_key_value was called
  std::string key_name_;
  std::string collection_;
  std::string array_name_;
};
