/*
 * Delivers numbered events to subscribers, with a byte buffer as optional payload. The free
 * functions forward to the current manager, which finds the CEvent for an id and lets it add,
 * remove or call subscribers. While an event fires, its held list keeps its size: new subscribers
 * wait in the late list and removed ones are only muted. When the outermost fire ends, settle()
 * brings the lists up to date, so callbacks may subscribe, unsubscribe or fire the same event
 * again.
 */
#include "sshare/frame/event_manager.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstring>

CEventManager* event_detail::current_manager = nullptr;
// Mirrors by_id_ of the current manager, so set_event_manager and registerEvent must both keep it
// in step.
CEvent* event_detail::current_table[CEventManager::kMaxTableId] = {};

namespace {
CEventManager*& g_event_manager = event_detail::current_manager;
// A manager made by ensure_event_manager; a host's manager is never owned.
std::unique_ptr<CEventManager> g_own_event_manager;
}  // namespace

CMemoryBuffer::CMemoryBuffer(const CMemoryBuffer& other) { *this = other; }

CMemoryBuffer& CMemoryBuffer::operator=(const CMemoryBuffer& other) {
  if (this == &other) return *this;
  reset();
  init_capacity_ = other.init_capacity_;
  capacity_ = other.capacity_;
  if (other.heap_) {
    heap_ = std::make_unique<uint8_t[]>(other.heap_size_);
    heap_size_ = other.heap_size_;
  }
  // Only the bytes up to high_water_ are copied. The heap block, if the source has one, must be in
  // place first, since bytes() is the destination.
  std::memcpy(bytes(), other.bytes(), static_cast<std::size_t>(std::max(other.high_water_, 0)));
  position_ = other.position_;
  high_water_ = other.high_water_;
  return *this;
}

void CMemoryBuffer::clear_storage() {
  const std::size_t wanted = static_cast<std::size_t>(std::max(init_capacity_, 0));
  // A heap block is kept for reuse unless it is larger than both the initial capacity and the
  // inline storage.
  if (heap_ && heap_size_ > std::max(wanted, static_cast<std::size_t>(kInlineBytes))) reset();
  capacity_ = init_capacity_;
  position_ = 0;
  // Set before reserve_storage, which would otherwise carry the old content into a new block.
  high_water_ = 0;
  reserve_storage(wanted);
}

// init_capacity_ is kept, so a later clear_storage still returns to the configured size.
void CMemoryBuffer::reset() {
  heap_.reset();
  heap_size_ = 0;
  capacity_ = 0;
  position_ = 0;
  high_water_ = 0;
}

// Storage only grows here. The old bytes are copied before heap_ is replaced, because they may lie
// in the block that this frees.
void CMemoryBuffer::reserve_storage(std::size_t n) {
  if (n <= storage_size()) return;
  auto larger = std::make_unique<uint8_t[]>(n);
  std::memcpy(larger.get(), bytes(), static_cast<std::size_t>(std::max(high_water_, 0)));
  heap_ = std::move(larger);
  heap_size_ = n;
}

// Doubles the capacity until it fits: with capacity 64, position 60 and 100 more bytes, 160 are
// needed and 64 becomes 128, then 256. A capacity of 0 becomes exactly what is needed. The sum is
// made in 64 bits so that it can't overflow.
bool CMemoryBuffer::ensureCapacity(int len) {
  const int64_t needed = static_cast<int64_t>(position_) + len;
  int64_t capacity = capacity_;
  if (capacity <= 0) {
    capacity = needed;
  } else {
    while (capacity < needed) capacity *= 2;
  }
  if (capacity != capacity_) {
    capacity_ = static_cast<int32_t>(capacity);
    reserve_storage(static_cast<std::size_t>(std::max(capacity_, 0)));
  }
  return true;
}

void CMemoryBuffer::write(const void* data, int len) {
  if (!data || len <= 0 || position_ < 0) return;
  ensureCapacity(len);
  // A seek past the end leaves a gap, which is zeroed because reused storage may still hold old
  // bytes: with high_water_ 4 and position_ 10, bytes 4 to 9 are cleared.
  if (position_ > high_water_) std::memset(bytes() + high_water_, 0, static_cast<std::size_t>(position_ - high_water_));
  std::memcpy(bytes() + position_, data, static_cast<std::size_t>(len));
  advance(len);
}

// Reads a 4-byte length in the machine's byte order, then that many bytes; a length of 3 moves the
// position by 7. If either part is missing, or the length is negative, the result is empty and the
// position stays, whereas a stored empty string moves it by 4.
std::string CMemoryBuffer::readString() {
  if (!readable(4)) return std::string();
  int32_t length;
  std::memcpy(&length, bytes() + position_, sizeof length);
  if (length < 0 || !readable(4 + static_cast<int64_t>(length))) return std::string();
  position_ += 4;
  std::string text(reinterpret_cast<const char*>(bytes() + position_), static_cast<std::size_t>(length));
  position_ += length;
  return text;
}

// whence counts as in fseek: 0 from the start, 1 from the current position, 2 from the end of the
// written bytes, so offset -4 with 20 bytes written gives 16. A negative offset from the start, or
// another whence, changes nothing.
void CMemoryBuffer::seek(int offset, int whence) {
  switch (whence) {
    case 0:
      if (offset >= 0) position_ = offset;
      break;
    case 1:
      position_ += offset;
      break;
    case 2:
      position_ = high_water_ + offset;
      break;
    default:
      break;
  }
}

template <class Callback>
int CEvent::add_to(subscriber_list<Callback>& list, const Callback& callback) {
  // Both lists draw on this one counter, so a handle names one subscriber of the event whichever
  // list holds it. An empty callback uses up a number but is not stored.
  ++counter_;
  if (callback.empty()) return counter_;
  if (firing()) {
    // Held by pointer, so a late subscriber that is running stays where it is when the list grows.
    list.late.push_back(std::make_unique<subscriber<Callback>>(subscriber<Callback>{counter_, callback}));
    state_ |= kChanged;
  } else {
    list.held.push_back({counter_, callback});
  }
  return counter_;
}

template <class Callback>
bool CEvent::remove_from(subscriber_list<Callback>& list, int handle) {
  auto held = std::find_if(list.held.begin(), list.held.end(),
                           [handle](const subscriber<Callback>& s) { return s.handle == handle; });
  if (held != list.held.end()) {
    if (!firing()) {
      list.held.erase(held);
    } else {
      // A walk under way calls it no more; it is released when the fire ends.
      held->handle = 0;
      // The callback may be the one running now, so it is muted rather than destroyed.
      held->callback.mute();
      state_ |= kChanged;
    }
    return true;
  }
  // Late subscribers exist only while the event fires.
  for (const std::unique_ptr<subscriber<Callback>>& s : list.late) {
    if (s->handle != handle) continue;
    // kChanged needs no setting here: adding the late subscriber set it, and it stays until
    // settle().
    s->handle = 0;
    s->callback.mute();
    return true;
  }
  return false;
}

int CEvent::add(const EventCallback& callback) { return add_to(callbacks_, callback); }

int CEvent::addRet(const EventRetCallback& callback) { return add_to(ret_callbacks_, callback); }

void CEvent::remove(int handle) {
  // 0 marks a removed subscriber and is also what a failed subscription returns, so it must never
  // match.
  if (handle <= 0) return;
  if (!remove_from(callbacks_, handle)) (void)remove_from(ret_callbacks_, handle);
}

void CEvent::dispatch_late(CMemoryBuffer* buffer, void* a, void* b, void* c) {
  // By index: a late subscriber may add another, which runs in this walk too.
  for (std::size_t i = 0; i < callbacks_.late.size(); ++i) {
    const subscriber<EventCallback>& s = *callbacks_.late[i];
    // Each subscriber reads the payload from its start, wherever the one before stopped.
    if (buffer) buffer->rewind();
    s.callback(buffer, this, a, b, c);
  }
}

void CEvent::finish_fire(CMemoryBuffer* buffer, void* a, void* b, void* c) {
  try {
    // Late subscribers exist only after a change.
    if (state_ & kChanged) dispatch_late(buffer, a, b, c);
  } catch (...) {
    // Without this an exception would leave the event firing for good, and later subscribers would
    // stay in the late list.
    end_fire();
    throw;
  }
  end_fire();
}

// state_ adds one kFiring for each nested fire, beside the kChanged flag. It equals kChanged only
// when the last fire has ended and something changed, so an inner fire never settles lists that an
// outer one is walking.
void CEvent::end_fire() {
  state_ -= kFiring;
  if (state_ == kChanged) settle();
}

namespace {
template <class List>
void settle_list(List& list) {
  auto removed = [](const auto& s) { return s.handle == 0; };
  // Removed entries go first, then the late ones are appended, which keeps the order of
  // subscription.
  list.held.erase(std::remove_if(list.held.begin(), list.held.end(), removed), list.held.end());
  for (auto& s : list.late)
    if (s->handle != 0) list.held.push_back(std::move(*s));
  list.late.clear();
}
}  // namespace

void CEvent::settle() {
  state_ &= ~kChanged;
  settle_list(callbacks_);
  settle_list(ret_callbacks_);
}

void CEvent::dispatchRet(CMemoryBuffer* buffer, CEventRetValue* ret, void* a, void* b, void* c) {
  state_ += kFiring;
  // Clears a stop left by an earlier fire; nothing else in ret is reset.
  if (ret) ret->stop = false;
  auto run = [&](const subscriber<EventRetCallback>& s) {
    if (buffer) buffer->rewind();
    s.callback(buffer, this, a, b, c, ret);
    return ret && ret->stop;
  };
  // A stop leaves only this lambda, skipping the remaining held and late subscribers, so end_fire
  // below still runs. With a null ret nothing can stop the walk.
  auto walk = [&] {
    for (const subscriber<EventRetCallback>& s : ret_callbacks_.held)
      if (run(s)) return;
    for (std::size_t i = 0; i < ret_callbacks_.late.size(); ++i)
      if (run(*ret_callbacks_.late[i])) return;
  };
  try {
    walk();
  } catch (...) {
    end_fire();
    throw;
  }
  end_fire();
}

CEventManager::CEventManager() : by_id_(kMaxTableId, nullptr) {}

CEventManager::~CEventManager() {
  // Clears the static table too, which would otherwise point to events destroyed with this
  // manager.
  if (g_event_manager == this) set_event_manager(nullptr);
}

bool CEventManager::registerEvent(int id, const std::string& name) {
  if (getEvent(id)) return false;
  // Held by pointer, so the tables' raw pointers stay valid as events_ grows.
  events_.push_back(std::make_unique<CEvent>(id, name));
  CEvent* event = events_.back().get();
  // The cast turns a negative id into a large number, so it goes to others_, kept sorted for the
  // binary search in find_other.
  if (static_cast<unsigned>(id) < kMaxTableId) {
    by_id_[static_cast<unsigned>(id)] = event;
    if (g_event_manager == this) event_detail::current_table[static_cast<unsigned>(id)] = event;
  } else {
    auto at = std::lower_bound(others_.begin(), others_.end(), id, [](CEvent* e, int i) { return e->getId() < i; });
    others_.insert(at, event);
  }
  return true;
}

CEvent* CEventManager::find_other(int id) const {
  auto at = std::lower_bound(others_.begin(), others_.end(), id, [](CEvent* e, int i) { return e->getId() < i; });
  return at != others_.end() && (*at)->getId() == id ? *at : nullptr;
}

int CEventManager::subscribe(int id, const EventCallback& callback) {
  CEvent* event = getEvent(id);
  return event ? event->add(callback) : 0;
}

int CEventManager::subscribeRet(int id, const EventRetCallback& callback) {
  CEvent* event = getEvent(id);
  return event ? event->addRet(callback) : 0;
}

// Returns 0 for a registered event even when the handle matches no subscriber; -1 means that the
// id is unknown.
int CEventManager::unsubscribe(int id, int handle) {
  CEvent* event = getEvent(id);
  if (!event) return -1;
  event->remove(handle);
  return 0;
}

// True means that the event exists, not that a subscriber was called.
bool CEventManager::fireRet(int id, CMemoryBuffer* buffer, CEventRetValue* ret, void* a, void* b, void* c) {
  CEvent* event = getEvent(id);
  if (!event) return false;
  event->dispatchRet(buffer, ret, a, b, c);
  return true;
}

bool event_detail::fire_other(int id, CMemoryBuffer* buffer, void* a, void* b, void* c) {
  return g_event_manager && g_event_manager->fire(id, buffer, a, b, c);
}

// The pointer and the table change together, and null empties the table. The manager is not owned.
void set_event_manager(CEventManager* manager) {
  g_event_manager = manager;
  if (manager)
    std::copy(manager->by_id_.begin(), manager->by_id_.end(), event_detail::current_table);
  else
    std::fill(std::begin(event_detail::current_table), std::end(event_detail::current_table), nullptr);
}

void ensure_event_manager(const boost::function<void()>& created) {
  if (g_event_manager) return;
  g_own_event_manager = std::make_unique<CEventManager>();
  set_event_manager(g_own_event_manager.get());
  // Called once the manager is current, so it can already register and subscribe through the free
  // functions. It is not called when a manager was already set.
  if (created) created();
}

bool registerEvent(int id, const std::string& name) {
  return g_event_manager && g_event_manager->registerEvent(id, name);
}

int subscribeEvent(int id, EventCallback callback) {
  return g_event_manager ? g_event_manager->subscribe(id, callback) : 0;
}

int subscribeEventRet(int id, EventRetCallback callback) {
  return g_event_manager ? g_event_manager->subscribeRet(id, callback) : 0;
}

// Without a manager the result is the same -1 as for an unknown event.
int unsubscribeEvent(int id, int handle) {
  return g_event_manager ? g_event_manager->unsubscribe(id, handle) : -1;
}

bool fireEventRet(int id, CMemoryBuffer* buffer, CEventRetValue* ret, void* a, void* b, void* c) {
  return g_event_manager && g_event_manager->fireRet(id, buffer, ret, a, b, c);
}

CEventRetValue* getEventRetValue() { return g_event_manager ? g_event_manager->getRetValue() : nullptr; }

boost::shared_ptr<CMemoryBuffer> createEventBuffer(int capacity) {
  auto buffer = boost::make_shared<CMemoryBuffer>();
  buffer->setInitCapacity(capacity);
  return buffer;
}
