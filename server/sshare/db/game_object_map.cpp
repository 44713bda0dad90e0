/*
 * Loads and builds the arrays of game objects stored inside an owner's document, and writes single
 * elements of such an array to the database. The shared load and build code reaches the elements
 * through for_each_element and keep_loaded, which the map implements by id and the array by
 * position. Loaded and added elements get their collection as handler, so an element's default
 * store comes back as set_object. The container's push, set and pull change the stored array only,
 * not the elements in memory.
 */
#include "sshare/db/game_object_map.h"

#include <atomic>
#include <limits>
#include <optional>

#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/logger.h"

namespace {

// The id of an element document: any number truncated to 32 bits, INT32_MIN when missing.
int32_t element_id(const bson_doc& entry, const std::string& id_name) {
  const std::optional<bson_elem> e = entry.get(id_name);
  // A missing id still goes to create_game_object, as INT32_MIN, so that call decides whether an
  // object is made.
  return e ? e->number_as_int32() : std::numeric_limits<int32_t>::min();
}

void log_wrong_collection(const std::string& array_name, const std::string& problem) {
  get_logger()->errorFmt("%s from_bson wrong type at %s", array_name.c_str(), problem.c_str());
}

}  // namespace

// Checks that the owner's array is an array of documents and that each element that can
// be made would read its document. A missing array passes.
bool game_object_collection::check_bson(const bson_doc& owner, std::string* problem) {
  const std::optional<bson_elem> array = owner.get(get_array_name());
  if (!array) return true;
  if (array->type() != BSON_TYPE_ARRAY) {
    // An empty problem means the array itself is wrong, not one of its elements.
    if (problem) problem->clear();
    return false;
  }
  const bson_doc entries = array->sub_doc();
  for (const bson_elem& entry : entries.elements()) {
    std::string inner;
    bool ok = entry.type() == BSON_TYPE_DOCUMENT;
    if (ok) {
      const bson_doc entry_doc = entry.sub_doc();
      // Made only to check the document against its declared fields, then dropped; from_bson
      // creates the real object later.
      const boost::shared_ptr<game_object> probe = create_game_object(element_id(entry_doc, get_id_name()));
      // An id for which no object can be made passes, because the load does not keep that element
      // either.
      ok = !probe || probe->check_bson(entry_doc, &inner);
    }
    if (!ok) {
      // The key of an array entry is its index, so a bad count in the third element reads 2.count,
      // and a third element that is no document reads 2.
      if (problem) *problem = std::string(entry.key()) + (inner.empty() ? "" : "." + inner);
      return false;
    }
  }
  return true;
}

// Replaces the elements with those of the owner's array once the whole array has passed
// check_bson; a missing or wrongly typed array leaves the collection untouched.
bool game_object_collection::from_bson(const bson_doc& owner) {
  const std::string array_name = get_array_name();
  const std::optional<bson_elem> array = owner.get(array_name);
  // A missing array answers false without a log line, unlike a wrong type.
  if (!array) return false;
  std::string problem;
  if (!check_bson(owner, &problem)) {
    log_wrong_collection(array_name, problem);
    return false;
  }
  // Only after the check, so a bad document cannot cost the elements already held.
  clear();
  const std::string id_name = get_id_name();
  const bson_doc entries = array->sub_doc();
  for (const bson_elem& entry : entries.elements()) {
    const bson_doc entry_doc = entry.sub_doc();
    const int32_t id = element_id(entry_doc, id_name);
    const boost::shared_ptr<game_object> obj = create_game_object(id);
    if (obj) {
      // The document has passed check_bson above. It is read before keep_loaded because the map
      // files the object under its own get_id, which may come from the fields read here.
      obj->read_bson(entry_doc);
      obj->set_handler(this);
    }
    // Called for an empty object too, so that the map can log the id.
    keep_loaded(id, obj);
  }
  return true;
}

bson_doc game_object_collection::build(bool all, bool clear_marks) {
  const bool full = all || always_full();
  bson_array_builder array;
  // Each element adds a document even when it has no changed field, so the array built has one
  // entry for each element held.
  for_each_element([&](game_object& obj) { array.push(clear_marks ? obj.to_bson(full) : obj.peek_bson(full)); });
  return array.doc();
}

bson_doc game_object_collection::to_bson(bool all) { return build(all, true); }

bson_doc game_object_collection::peek_bson(bool all) { return build(all, false); }

void game_object_collection::mark_saved(bool all) {
  // The same choice as in build, so the marks cleared are those of the fields it wrote.
  const bool full = all || always_full();
  for_each_element([full](game_object& obj) { obj.mark_saved(full); });
}

game_object_map::~game_object_map() { elements_.clear(); }

uint64_t game_object_map::next_stamp() {
  static std::atomic<uint64_t> last{0};
  // Starts at 1 and is shared by all maps of the process. Relaxed order is enough, as only the
  // uniqueness of the number counts and no other data is published with it.
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool game_object_map::add_obj(const boost::shared_ptr<game_object>& obj) {
  if (!obj) return false;
  const uint32_t id = obj->get_id();
  // Comes before set_handler, so an object refused for a duplicate id keeps the handler it had.
  if (elements_.count(id)) return false;
  obj->set_handler(this);
  // Filed under the id it has now; a later change of its id does not move it.
  elements_.emplace(id, obj);
  changed();
  return true;
}

boost::shared_ptr<game_object> game_object_map::find_obj(uint32_t id) const {
  const auto it = elements_.find(id);
  return it == elements_.end() ? boost::shared_ptr<game_object>() : it->second;
}

void game_object_map::for_each_element(const std::function<void(game_object&)>& visit) {
  // The visit must not add or remove elements, since that could break the walk.
  for (auto& [id, obj] : elements_) visit(*obj);
}

void game_object_map::keep_loaded(int32_t id, const boost::shared_ptr<game_object>& obj) {
  if (!obj) {
    // Ids print unsigned: -1 shows as 4294967295 and a missing id as 2147483648.
    get_logger()->errorFmt("%s game_object_map::create_game_object objid:%u", get_array_name().c_str(),
                           static_cast<uint32_t>(id));
    return;
  }
  if (elements_.emplace(obj->get_id(), obj).second) changed();  // the first entry of an id wins
}

game_object_array::~game_object_array() { elements_.clear(); }

bool game_object_array::add_obj(const boost::shared_ptr<game_object>& obj) {
  // Needs a non-empty pointer. Duplicate ids are accepted here, unlike in the map.
  obj->set_handler(this);
  elements_.push_back(obj);
  return true;
}

boost::shared_ptr<game_object> game_object_array::find_obj(int32_t id) const {
  for (const auto& obj : elements_) {
    // Compared as unsigned, so -1 finds the id 4294967295; of several equal ids the first in order
    // is returned.
    if (obj->get_id() == static_cast<uint32_t>(id)) return obj;
  }
  return boost::shared_ptr<game_object>();
}

boost::shared_ptr<game_object> game_object_array::at(uint32_t index) const {
  return index < elements_.size() ? elements_[index] : boost::shared_ptr<game_object>();
}

bool game_object_array::erase_at(uint32_t index) {
  if (index >= elements_.size()) return false;
  // Later elements move down by one, so indexes kept from before no longer fit.
  elements_.erase(elements_.begin() + index);
  return true;
}

bool game_object_array::pop_front() {
  if (elements_.empty()) return false;
  elements_.erase(elements_.begin());
  return true;
}

void game_object_array::for_each_element(const std::function<void(game_object&)>& visit) {
  for (auto& obj : elements_) visit(*obj);
}

void game_object_array::keep_loaded(int32_t, const boost::shared_ptr<game_object>& obj) {
  // An element that could not be made leaves no gap: if the second of three fails, the third is
  // found at index 1.
  if (obj) elements_.push_back(obj);
}

db_base& game_object_container::get_db() { return *db_game::get_instance(); }

void game_object_container::set_key_value(int32_t value) {
  key_value_ = value;
  // A flag of its own, so that 0 can be a key value like others.
  keyed_ = true;
}

// Built when asked: every saved collection of every player keeps no document of its own.
bson_doc game_object_container::get_owner_query() {
  return keyed_ ? bson_doc().add(key_name_, static_cast<int>(key_value_)) : bson_doc();
}

bool game_object_container::send(const bson_doc& query, const bson_doc& update) {
  // Keyed by the owner's document, so these writes keep their order with the owner's stores.
  const std::string collection = get_collection();
  // The query of set_object also names an element, so the key comes from the owner query and not
  // from the one sent.
  return write_through(get_db(), db_worker::document_key(collection, get_owner_query()),
                       db_worker::write{db_worker::write::kind::update, collection, query, update, true, true});
}

bool game_object_container::push_object(game_object* obj) {
  if (!is_bound() || !obj) return false;
  // The whole element, as the stored array has nothing of it yet.
  const bson_doc element = obj->peek_bson(true);
  if (!send(get_owner_query(), bson_doc().add("$push", bson_doc().add(get_array_name(), element)))) return false;
  obj->mark_saved(true);
  return true;
}

bool game_object_container::set_object(game_object* obj) {
  if (!is_bound() || !obj) return false;
  const std::string array_name = get_array_name();
  // Matches the owner and the element in one query, which lets the $ in the update stand for the
  // matched position. With array items, id name id and object 7, the query has items.id equal to 7
  // and the update sets items.$.
  const bson_doc query = bson_doc()
                             .add(get_key_name(), static_cast<int>(get_key_value()))
                             .add(array_name + "." + get_id_name(), static_cast<int>(obj->get_id()));
  // Built in full because the update replaces the stored element; a document of changes alone
  // would drop the other fields.
  const bson_doc element = obj->peek_bson(true);
  if (!send(query, bson_doc().add("$set", bson_doc().add(array_name + ".$", element)))) return false;
  // Reached only when send succeeded, so a failed write leaves the marks for another try.
  obj->mark_saved(true);
  return true;
}

bool game_object_container::pull_object(game_object* obj) {
  if (!is_bound() || !obj) return false;
  // Only the id is used; the object's values and marks stay as they are.
  return pull_by_id(static_cast<int32_t>(obj->get_id()));
}

bool game_object_container::pull_by_id(int32_t id) {
  if (!is_bound()) return false;
  // $pull removes every stored element that matches, so duplicates of the id go together.
  const bson_doc match = bson_doc().add(get_id_name(), static_cast<int>(id));
  return send(get_owner_query(), bson_doc().add("$pull", bson_doc().add(get_array_name(), match)));
}
