/*
 * Declares an object's persisted fields, fills them from a BSON document and writes them back
 * whole or as changes. Each regedit call gives a field its name, code and owner and appends it to
 * fields_, and loading, building and mark clearing all walk that list in declaration order. A load
 * checks the whole document before it reads any of it. A save builds its document without touching
 * marks, then clears them once the database has answered or as the write goes to the worker.
 * Scalar fields live in shared blocks that must outlast the pointers into them, so those pointers
 * own the block.
 */
#include "sshare/db/game_object.h"

#include <boost/core/demangle.hpp>

#include <algorithm>
#include <new>
#include <optional>
#include <typeinfo>

#include "sshare/db/db_base.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/logger.h"

namespace {

// Ends the life of a field in a slot without freeing its memory, which belongs to the block.
template <class F>
void destroy_field(void* at) {
  std::launder(static_cast<F*>(at))->~F();
}

// The slot kinds of a block, by the kind byte: the field class each destroys.
void (*const kDestroyKind[])(void*) = {&destroy_field<Tfield<signed char>>, &destroy_field<Tfield<short>>,
                                       &destroy_field<Tfield<int>>,         &destroy_field<Tfield<long long>>,
                                       &destroy_field<Tfield<bool>>,        &destroy_field<Tfield<double>>};

constexpr std::size_t kSlotAlign = std::max({alignof(Tfield<signed char>), alignof(Tfield<short>), alignof(Tfield<int>),
                                             alignof(Tfield<long long>), alignof(Tfield<bool>), alignof(Tfield<double>)});
// Rounds up to a multiple of the slot alignment: with an alignment of 8, 41 bytes become (41 + 7)
// / 8 * 8 = 48.
constexpr std::size_t round_up(std::size_t bytes) { return (bytes + kSlotAlign - 1) / kSlotAlign * kSlotAlign; }
// Wide enough for the largest of the six classes and a multiple of their strictest alignment, so a
// slot fits whichever kind comes next.
constexpr std::size_t kSlotBytes =
    round_up(std::max({sizeof(Tfield<signed char>), sizeof(Tfield<short>), sizeof(Tfield<int>),
                       sizeof(Tfield<long long>), sizeof(Tfield<bool>), sizeof(Tfield<double>)}));
// The capacity of a block no reservation sized: the fields declared so far, within these.
constexpr std::size_t kFewestSlots = 4;
constexpr std::size_t kMostSlots = 64;

}  // namespace

// Scalar fields built in place, one allocation for many: the block's header, its slots,
// then one kind byte a slot. The fields' pointers share the block's count; the block
// destroys its fields and frees itself once the last of them goes.
class game_object::scalar_block {
 public:
  static boost::shared_ptr<scalar_block> make(std::size_t capacity) {
    static_assert(sizeof(scalar_block) <= kSlotsAt);
    // The kind bytes need no alignment, so they go last and cost one byte each: ten slots take ten
    // times kSlotBytes plus 10 bytes after the header.
    void* raw = ::operator new(kSlotsAt + capacity * (kSlotBytes + 1));
    // The memory is larger than the class and came from a raw allocation, so the pointer needs
    // release in place of a plain delete.
    return boost::shared_ptr<scalar_block>(new (raw) scalar_block(capacity), &release);
  }
  // A copy would hold the header alone, without the slots behind it.
  scalar_block(const scalar_block&) = delete;
  scalar_block& operator=(const scalar_block&) = delete;

  std::size_t room() const { return capacity_ - used_; }
  // A new field of the type code (1 to 7) in the next slot; requires room.
  field_base* place(int type) {
    // In a full block this address would be that of the kind bytes, hence the need for room.
    void* at = slot(used_);
    field_base* field = nullptr;
    unsigned char kind = 0;
    // The kind numbers index kDestroyKind, so a change here needs the same change in that table.
    // Codes 4 and 7 share one class and one kind; default serves code 6, as regedit_tfield has
    // turned away codes outside the range.
    switch (type) {
      case e_field_int8: field = new (at) Tfield<signed char>(); kind = 0; break;
      case e_field_int16: field = new (at) Tfield<short>(); kind = 1; break;
      case e_field_int32: field = new (at) Tfield<int>(); kind = 2; break;
      case e_field_int64:
      case e_field_time: field = new (at) Tfield<long long>(); kind = 3; break;
      case e_field_bool: field = new (at) Tfield<bool>(); kind = 4; break;
      default: field = new (at) Tfield<double>(); kind = 5; break;
    }
    // Counted only after the field is built, so the destructor does not visit a slot without one.
    kinds()[used_++] = kind;
    return field;
  }

 private:
  static constexpr std::size_t kSlotsAt = round_up(sizeof(std::size_t) * 2);

  explicit scalar_block(std::size_t capacity) : capacity_(capacity) {}
  ~scalar_block() {
    // Last built, first destroyed: with used_ at 3 it visits slots 2, 1 and 0, and with 0 it
    // visits none.
    for (std::size_t i = used_; i-- > 0;) kDestroyKind[kinds()[i]](slot(i));
  }
  static void release(scalar_block* block) {
    block->~scalar_block();
    ::operator delete(static_cast<void*>(block));
  }

  unsigned char* base() { return reinterpret_cast<unsigned char*>(this); }
  void* slot(std::size_t i) { return base() + kSlotsAt + i * kSlotBytes; }
  // Placed by capacity_, not used_, so the bytes stay put while the block fills.
  unsigned char* kinds() { return base() + kSlotsAt + capacity_ * kSlotBytes; }

  std::size_t capacity_;
  std::size_t used_ = 0;
};

// The fields go while the object's other members still stand; a scalar field whose pointer is held
// elsewhere keeps its block alive.
game_object::~game_object() { fields_.clear(); }

void game_object::reserve_scalar_fields(std::size_t count) {
  // A block with 3 free slots asked for 5 is replaced by a new one of 5, and its free slots are
  // not used again.
  if (count != 0 && (!block_ || block_->room() < count)) block_ = scalar_block::make(count);
}

bool game_object::store_game_object(bool /*all*/) {
  return handler_ ? handler_->set_object(this) : false;
}

template <class F>
boost::shared_ptr<F> game_object::declare(boost::shared_ptr<F> field, bool ok) {
  // A refused field does not enter the list, so no load or save meets it.
  if (!field || !ok) return boost::shared_ptr<F>();
  fields_.push_back(field);
  return field;
}

boost::shared_ptr<field_base> game_object::regedit_field(const boost::shared_ptr<field_base>& field, int type,
                                                       const std::string& name) {
  return declare(field, field && field->init(type, name, this));
}

boost::shared_ptr<field_base> game_object::regedit_tfield(int type, const std::string& name) {
  // Tested before a slot is taken, because place would build a double for an unknown code and a
  // slot cannot be given back.
  if (!is_tfield_type(type)) return boost::shared_ptr<field_base>();
  if (!block_ || block_->room() == 0) {
    // Grows with the object: the first block has 4 slots, one made after 10 declared fields has
    // 10, and one made after 200 has 64.
    block_ = scalar_block::make(std::clamp(fields_.size(), kFewestSlots, kMostSlots));
  }
  // Points at the field but shares the block's count, so one surviving field pointer keeps the
  // whole block.
  const boost::shared_ptr<field_base> field(block_, block_->place(type));
  return declare(field, field->init(type, name, this));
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
    // An element missing from the document is no failure; the field keeps the value it has.
    if (!e) continue;
    std::string inner;
    if (!f->check(doc, *e, &inner)) {
      // The path grows outward through the nesting: field bag with an inner 3.count is reported as
      // bag.3.count.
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
  // Comes after the loop because a field that marks itself while reading also marks this object.
  changed_ = false;
}

bool game_object::from_bson(const bson_doc& doc) {
  std::string bad_field;
  if (!check_bson(doc, &bad_field)) {
    // Nothing has been read yet, so the id logged is the one the object had before the load.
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
    // Tested before the mark is cleared below; the other order would leave every field out of a
    // document of changes.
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
  // Must pick the same fields as the document just built: call it with the same all and with no
  // change in between, or that change loses its mark unsaved.
  for (const auto& f : fields_) {
    if (!all && !f->is_changed()) continue;
    f->set_changed(false);
    f->mark_saved();
  }
  changed_ = false;
}

void game_object::mark_again(const bson_doc& fields) {
  for (const auto& f : fields_) {
    // The next save writes the value the field has by then, not the refused one.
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
    // Cleared now and not when the answer comes, so a change made while the write waits keeps its
    // own mark.
    mark_saved(all);
    // Made at the first save through a worker; the callback holds it weakly and so can tell that
    // the object is gone before it uses this.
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
  // An empty answer is a failure and returns with the marks still set.
  if (!db.update(collection, query, bson_doc().add("$set", fields), true, false).empty()) return false;
  mark_saved(all);
  return true;
}
