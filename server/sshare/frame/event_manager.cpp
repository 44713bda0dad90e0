#include "sshare/frame/event_manager.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstring>

namespace {
CEventManager* g_event_manager = nullptr;
// A manager made by ensure_event_manager; a host's manager is never owned.
std::unique_ptr<CEventManager> g_own_event_manager;
}  // namespace

CMemoryBuffer::~CMemoryBuffer() { reset(); }

void CMemoryBuffer::setInitCapacity(int n) {
  if (n != 0) init_capacity_ = n;
}

void CMemoryBuffer::clear() {
  capacity_ = init_capacity_;
  if (data_.size() > static_cast<std::size_t>(std::max(capacity_, 0))) {
    reset();
  } else {
    position_ = 0;
    high_water_ = 0;
  }
  data_.resize(static_cast<std::size_t>(std::max(capacity_, 0)), 0);
}

void CMemoryBuffer::reset() {
  std::vector<uint8_t>().swap(data_);
  position_ = 0;
  high_water_ = 0;
}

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
    data_.resize(static_cast<std::size_t>(capacity_), 0);
  }
  return true;
}

void CMemoryBuffer::write(const void* data, int len) {
  if (!data || len <= 0 || position_ < 0) return;
  ensureCapacity(len);
  std::memcpy(data_.data() + position_, data, static_cast<std::size_t>(len));
  position_ += len;
  high_water_ = std::max(high_water_, position_);
}

void CMemoryBuffer::writeInt(int value) {
  int32_t le = static_cast<int32_t>(value);
  write(&le, sizeof le);
}

void CMemoryBuffer::write_byte(int value) {
  uint8_t low = static_cast<uint8_t>(value & 0xff);
  write(&low, 1);
}

int CMemoryBuffer::readInt() {
  if (!readable(4)) return 0;
  int32_t value;
  std::memcpy(&value, data_.data() + position_, sizeof value);
  position_ += 4;
  return value;
}

int CMemoryBuffer::readByte() {
  if (!readable(1)) return 0;
  return data_[position_++];
}

std::string CMemoryBuffer::readString() {
  if (!readable(4)) return std::string();
  int32_t length;
  std::memcpy(&length, data_.data() + position_, sizeof length);
  if (length < 0 || !readable(4 + static_cast<int64_t>(length))) return std::string();
  position_ += 4;
  std::string text(reinterpret_cast<const char*>(data_.data() + position_), static_cast<std::size_t>(length));
  position_ += length;
  return text;
}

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

int CEvent::add(const EventCallback& callback) {
  callbacks_.emplace(++counter_, callback);
  return counter_;
}

int CEvent::addRet(const EventRetCallback& callback) {
  ret_callbacks_.emplace(++counter_, callback);
  return counter_;
}

void CEvent::remove(int handle) {
  callbacks_.erase(handle);
  ret_callbacks_.erase(handle);
}

void CEvent::dispatch(CMemoryBuffer* buffer, void* a, void* b, void* c) {
  // Map iterators survive insertions, so a subscriber added here is reached later.
  for (auto it = callbacks_.begin(); it != callbacks_.end(); ++it) {
    if (it->second.empty()) continue;
    if (buffer) buffer->rewind();
    it->second(buffer, this, a, b, c);
  }
}

void CEvent::dispatchRet(CMemoryBuffer* buffer, CEventRetValue* ret, void* a, void* b, void* c) {
  if (ret) ret->stop = false;
  for (auto it = ret_callbacks_.begin(); it != ret_callbacks_.end(); ++it) {
    if (it->second.empty()) continue;
    if (buffer) buffer->rewind();
    it->second(buffer, this, a, b, c, ret);
    if (ret && ret->stop) break;
  }
}

CEventManager::CEventManager()
    : spare_buffer_(boost::make_shared<CMemoryBuffer>()), spare_buffer2_(std::make_unique<CMemoryBuffer>()) {
  spare_buffer_->setInitCapacity(kSpareBufferCapacity);
  spare_buffer2_->setInitCapacity(kSpareBufferCapacity);
}

CEventManager::~CEventManager() = default;

bool CEventManager::registerEvent(int id, const std::string& name) {
  if (events_.count(id)) return false;
  events_.emplace(id, boost::make_shared<CEvent>(id, name));
  return true;
}

CEvent* CEventManager::getEvent(int id) const {
  auto found = events_.find(id);
  return found == events_.end() ? nullptr : found->second.get();
}

int CEventManager::subscribe(int id, const EventCallback& callback) {
  CEvent* event = getEvent(id);
  return event ? event->add(callback) : 0;
}

int CEventManager::subscribeRet(int id, const EventRetCallback& callback) {
  CEvent* event = getEvent(id);
  return event ? event->addRet(callback) : 0;
}

int CEventManager::unsubscribe(int id, int handle) {
  CEvent* event = getEvent(id);
  if (!event) return -1;
  event->remove(handle);
  return 0;
}

bool CEventManager::fire(int id, CMemoryBuffer* buffer, void* a, void* b, void* c) {
  CEvent* event = getEvent(id);
  if (!event) return false;
  event->dispatch(buffer, a, b, c);
  return true;
}

bool CEventManager::fireRet(int id, CMemoryBuffer* buffer, CEventRetValue* ret, void* a, void* b, void* c) {
  CEvent* event = getEvent(id);
  if (!event) return false;
  event->dispatchRet(buffer, ret, a, b, c);
  return true;
}

void set_event_manager(CEventManager* manager) { g_event_manager = manager; }

CEventManager* getEventManager() { return g_event_manager; }

void ensure_event_manager(const boost::function<void()>& created) {
  if (g_event_manager) return;
  g_own_event_manager = std::make_unique<CEventManager>();
  g_event_manager = g_own_event_manager.get();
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

int unsubscribeEvent(int id, int handle) {
  return g_event_manager ? g_event_manager->unsubscribe(id, handle) : -1;
}

bool fireEvent(int id, CMemoryBuffer* buffer, void* a, void* b, void* c) {
  return g_event_manager && g_event_manager->fire(id, buffer, a, b, c);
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
