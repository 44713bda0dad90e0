// The event manager shared between the host and the module: numbered events, each with
// plain and answering subscribers that run synchronously in subscription order, and the
// payload buffer they read. The manager belongs to the host; the module reaches it through
// the module-wide functions at the end, which return neutral values while none is set.
// Game thread only: nothing here takes a lock.
#pragma once

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class CEvent;

// Payload of an event: 4-byte little-endian integers, single bytes and length-prefixed
// texts at a moving position. Reads never go past the written part (the high-water mark):
// an integer or byte there reads 0 and a text reads empty, leaving the position alone.
// Up to kInlineBytes of capacity live inside the object, so a buffer on the stack of a fire
// site costs no allocation; a larger capacity moves to the heap. Not a base class: a fire
// site's buffer is made and dropped without a table of virtual functions.
class CMemoryBuffer final {
 public:
  static constexpr int32_t kDefaultInitCapacity = 80;
  static constexpr int32_t kInlineBytes = 80;

  CMemoryBuffer() = default;
  // A cleared buffer of this initial capacity (80 when it is 0): the form a fire site uses.
  explicit CMemoryBuffer(int init_capacity) {
    setInitCapacity(init_capacity);
    clear();
  }
  CMemoryBuffer(const CMemoryBuffer& other);
  CMemoryBuffer& operator=(const CMemoryBuffer& other);
  ~CMemoryBuffer() = default;

  // Initial capacity = n when n is not 0.
  void setInitCapacity(int n) {
    if (n != 0) init_capacity_ = n;
  }
  // Back to the initial capacity, releasing larger storage; position and mark 0.
  void clear() {
    if (heap_ || init_capacity_ > kInlineBytes) return clear_storage();
    capacity_ = init_capacity_;
    position_ = 0;
    high_water_ = 0;
  }
  // Releases the storage; capacity, position and mark 0.
  void reset();
  // Grows so that len bytes fit at the position: doubling the capacity, or straight to
  // what is needed from a capacity of 0. Returns true.
  bool ensureCapacity(int len);

  // A write at a position past the mark zero-fills the gap; at a negative position it is ignored.
  void write(const void* data, int len);
  void writeInt(int value) {
    const int32_t le = static_cast<int32_t>(value);
    if (!fits_in_place(sizeof le)) return write(&le, sizeof le);
    std::memcpy(bytes() + position_, &le, sizeof le);
    advance(sizeof le);
  }
  void write_byte(int value) {
    const uint8_t low = static_cast<uint8_t>(value & 0xff);
    if (!fits_in_place(1)) return write(&low, 1);
    bytes()[position_] = low;
    advance(1);
  }
  int readInt() {
    if (!readable(4)) return 0;
    int32_t value;
    std::memcpy(&value, bytes() + position_, sizeof value);
    position_ += 4;
    return value;
  }
  int readByte() {
    if (!readable(1)) return 0;
    return bytes()[position_++];
  }
  std::string readString();

  void rewind() { position_ = 0; }
  // whence 0: absolute (a negative offset is ignored); 1: relative; 2: from the mark.
  void seek(int offset, int whence);

  int getPosition() const { return position_; }
  int getSize() const { return high_water_; }
  int getCapacity() const { return capacity_; }
  int getInitCapacity() const { return init_capacity_; }
  // Bytes of heap storage held: 0 while the capacity fits inside the object; released by
  // clear after growth and by reset.
  std::size_t storageBytes() const { return heap_size_; }

 private:
  bool readable(int64_t len) const {
    return position_ >= 0 && len >= 0 && len <= static_cast<int64_t>(high_water_) - position_;
  }
  // A write of len bytes that needs neither growth nor a zero-filled gap.
  bool fits_in_place(int len) const {
    return position_ >= 0 && position_ <= high_water_ && static_cast<int64_t>(position_) + len <= capacity_;
  }
  void advance(int len) {
    position_ += len;
    if (position_ > high_water_) high_water_ = position_;
  }
  uint8_t* bytes() { return heap_ ? heap_.get() : inline_; }
  const uint8_t* bytes() const { return heap_ ? heap_.get() : inline_; }
  std::size_t storage_size() const { return heap_ ? heap_size_ : static_cast<std::size_t>(kInlineBytes); }
  // Makes the storage hold at least n bytes, keeping the written part.
  void reserve_storage(std::size_t n);
  // clear with heap storage held or wanted.
  void clear_storage();

  // Storage holds at least capacity_ bytes whenever capacity_ is positive; only the bytes
  // below the mark are ever read.
  uint8_t inline_[kInlineBytes];
  std::unique_ptr<uint8_t[]> heap_;
  std::size_t heap_size_ = 0;
  int32_t position_ = 0;
  int32_t high_water_ = 0;
  int32_t capacity_ = 0;
  int32_t init_capacity_ = kDefaultInitCapacity;
};

// The answer record of an answering dispatch.
struct CEventRetValue {
  bool stop = false;   // cleared before the first answering handler; a handler sets it to end the walk
  int32_t result = 0;  // the answer; the dispatcher never writes it
};

// A subscriber's handler, reached by one call through a function pointer. A member handler
// made by member<&T::handler>(object) is reached by that call itself; any other callable
// (a lambda, a bound member, a function) is kept (copies of the handler share it) and
// called from a small thunk. Empty when default-made or made of an empty callable.
template <class... Args>
class event_function {
 public:
  event_function() = default;
  template <class F, class Stored = std::decay_t<F>,
            class = std::enable_if_t<!std::is_same_v<Stored, event_function> && std::is_invocable_v<Stored&, Args...>>>
  event_function(F&& f) {  // NOLINT: converts like the function objects it replaces
    if constexpr (std::is_constructible_v<bool, const Stored&>) {
      if (!static_cast<bool>(f)) return;
    }
    auto held = std::make_shared<Stored>(std::forward<F>(f));
    object_ = held.get();
    held_ = std::move(held);
    call_ = [](void* object, Args... args) { (*static_cast<Stored*>(object))(args...); };
  }
  // `Handler` of `object`, which must outlive the subscription.
  template <auto Handler, class T>
  static event_function member(T* object) {
    event_function f;
    f.object_ = object;
    f.call_ = [](void* o, Args... args) { (static_cast<T*>(o)->*Handler)(args...); };
    return f;
  }
  // `call` with `object` as its first argument (a handler whose thunk is made elsewhere).
  static event_function of(void (*call)(void*, Args...), void* object) {
    event_function f;
    f.object_ = object;
    f.call_ = call;
    return f;
  }
  bool empty() const { return call_ == nullptr; }
  explicit operator bool() const { return call_ != nullptr; }
  void operator()(Args... args) const { call_(object_, args...); }

 private:
  friend class CEvent;
  // Calls nothing from now on; what it keeps stays alive until the function is dropped.
  void mute() {
    call_ = [](void*, Args...) {};
  }

  void (*call_)(void*, Args...) = nullptr;
  void* object_ = nullptr;
  std::shared_ptr<void> held_;
};

using EventCallback = event_function<CMemoryBuffer*, CEvent*, void*, void*, void*>;
using EventRetCallback = event_function<CMemoryBuffer*, CEvent*, void*, void*, void*, CEventRetValue*>;

// One event id with its subscribers. Handles of one event count up from 1 across both
// lists; each list is in handle order, which is subscription order. A subscriber may
// subscribe and unsubscribe (itself too) while the event fires.
class CEvent {
 public:
  CEvent() = default;
  CEvent(int id, const std::string& name) : id_(id), name_(name) {}
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  // An empty callback takes a handle but is never called.
  int add(const EventCallback& callback);
  int addRet(const EventRetCallback& callback);
  // During a fire the subscriber is skipped from then on and released when the fire ends.
  void remove(int handle);
  // Runs the plain subscribers in handle order, each reading the payload from its start.
  // A subscriber added during the walk runs in the same walk. A subscriber's exception
  // ends the walk and goes to the fire site; the changes made meanwhile are settled first.
  void dispatch(CMemoryBuffer* buffer, void* a, void* b, void* c) {
    state_ += kFiring;
    // The held list does not change while the event fires: an add goes to the late list
    // and a removal only mutes the subscriber.
    try {
      for (const subscriber<EventCallback>& s : callbacks_.held) {
        if (buffer) buffer->rewind();
        s.callback(buffer, this, a, b, c);
      }
    } catch (...) {
      end_fire();
      throw;
    }
    // The usual end: the outermost fire, nothing added or removed meanwhile.
    if (state_ == kFiring) [[likely]] {
      state_ = 0;
      return;
    }
    finish_fire(buffer, a, b, c);
  }
  // Whether a dispatch would reach anyone: false when it would do nothing at all, so that
  // a fire site may skip making its payload.
  bool heard() const { return !callbacks_.held.empty() || !callbacks_.late.empty(); }
  // Clears ret->stop, then runs the answering subscribers until one sets it.
  void dispatchRet(CMemoryBuffer* buffer, CEventRetValue* ret, void* a, void* b, void* c);

  int getId() const { return id_; }
  const std::string& getName() const { return name_; }

 private:
  template <class Callback>
  struct subscriber {
    int32_t handle;     // 0 once removed during a fire
    Callback callback;  // muted once removed during a fire
  };
  // Subscribers held in place, walked without indirection; those added while the event
  // fires wait behind their own pointers (so a walk never moves a running callback) and
  // join the held ones, still in handle order, when the outermost fire ends.
  template <class Callback>
  struct subscriber_list {
    std::vector<subscriber<Callback>> held;
    std::vector<std::unique_ptr<subscriber<Callback>>> late;
  };
  // state_: kFiring for each fire under way (nested fires add up), plus kChanged once a
  // subscriber was added or removed during them.
  static constexpr int32_t kChanged = 1;
  static constexpr int32_t kFiring = 2;
  bool firing() const { return state_ >= kFiring; }
  template <class Callback>
  int add_to(subscriber_list<Callback>& list, const Callback& callback);
  template <class Callback>
  bool remove_from(subscriber_list<Callback>& list, int handle);
  // The end of a fire that is nested or saw a change: the late subscribers' walk, then end_fire.
  void finish_fire(CMemoryBuffer* buffer, void* a, void* b, void* c);
  void dispatch_late(CMemoryBuffer* buffer, void* a, void* b, void* c);
  // One fire fewer under way; the last one to end settles the changes made meanwhile.
  void end_fire();
  // Drops the subscribers removed during the fire and moves the late ones into place.
  void settle();

  subscriber_list<EventCallback> callbacks_;
  subscriber_list<EventRetCallback> ret_callbacks_;
  int32_t id_ = -1;
  std::string name_;
  int32_t counter_ = 0;
  int32_t state_ = 0;
};

// Owns the registered events: ids from 0 to kMaxTableId - 1 in a table indexed by id, any
// other id in a sorted list beside it. A manager that ends while it is the current one
// stops being it.
class CEventManager {
 public:
  static constexpr int kSpareBufferCapacity = 256;
  static constexpr int kMaxTableId = 4096;

  CEventManager();
  ~CEventManager();
  CEventManager(const CEventManager&) = delete;
  CEventManager& operator=(const CEventManager&) = delete;

  // False when the id is already registered (the existing event stays).
  bool registerEvent(int id, const std::string& name);
  CEvent* getEvent(int id) const {
    if (static_cast<unsigned>(id) < kMaxTableId) return by_id_[static_cast<unsigned>(id)];
    return find_other(id);
  }
  // Handle of the new subscription; 0 when the id is not registered.
  int subscribe(int id, const EventCallback& callback);
  int subscribeRet(int id, const EventRetCallback& callback);
  // 0 after removal (also for a handle not subscribed); -1 when the id is not registered.
  int unsubscribe(int id, int handle);
  // False when the id is not registered.
  bool fire(int id, CMemoryBuffer* buffer, void* a, void* b, void* c) {
    CEvent* event = getEvent(id);
    if (!event) return false;
    event->dispatch(buffer, a, b, c);
    return true;
  }
  bool fireRet(int id, CMemoryBuffer* buffer, CEventRetValue* ret, void* a, void* b, void* c);
  CEventRetValue* getRetValue() { return &ret_value_; }

 private:
  friend void set_event_manager(CEventManager* manager);
  CEvent* find_other(int id) const;

  std::vector<std::unique_ptr<CEvent>> events_;  // every registered event, owned
  std::vector<CEvent*> by_id_;                   // kMaxTableId entries, null where none
  std::vector<CEvent*> others_;                  // ids outside the table, by id
  CEventRetValue ret_value_;
};

namespace event_detail {
// The current manager; set only through set_event_manager.
extern CEventManager* current_manager;
// The current manager's events by id (null where none; all null while no manager is set),
// copied here so that a fire of a fixed id reaches its event in one read; kept by
// set_event_manager and by the current manager's registerEvent.
extern CEvent* current_table[CEventManager::kMaxTableId];
// fireEvent for an id outside the current table.
bool fire_other(int id, CMemoryBuffer* buffer, void* a, void* b, void* c);
}  // namespace event_detail

// Module-wide access to the current manager (not owned; null at load).
void set_event_manager(CEventManager* manager);
inline CEventManager* getEventManager() { return event_detail::current_manager; }
// When no manager is set: creates one, stores it and calls `created` if it is not empty.
void ensure_event_manager(const boost::function<void()>& created);
bool registerEvent(int id, const std::string& name);
int subscribeEvent(int id, EventCallback callback);
int subscribeEventRet(int id, EventRetCallback callback);
int unsubscribeEvent(int id, int handle);
inline bool fireEvent(int id, CMemoryBuffer* buffer, void* a, void* b, void* c) {
  if (static_cast<unsigned>(id) < CEventManager::kMaxTableId) {
    CEvent* event = event_detail::current_table[static_cast<unsigned>(id)];
    if (!event) return false;
    event->dispatch(buffer, a, b, c);
    return true;
  }
  return event_detail::fire_other(id, buffer, a, b, c);
}
// Whether fireEvent(id, ...) would reach a subscriber of the current manager.
inline bool eventHeard(int id) {
  if (static_cast<unsigned>(id) < CEventManager::kMaxTableId) {
    const CEvent* event = event_detail::current_table[static_cast<unsigned>(id)];
    return event && event->heard();
  }
  const CEventManager* manager = event_detail::current_manager;
  const CEvent* event = manager ? manager->getEvent(id) : nullptr;
  return event && event->heard();
}
bool fireEventRet(int id, CMemoryBuffer* buffer, CEventRetValue* ret, void* a, void* b, void* c);
CEventRetValue* getEventRetValue();
// A new buffer whose initial capacity is `capacity` (80 when it is 0); needs no manager.
boost::shared_ptr<CMemoryBuffer> createEventBuffer(int capacity);
