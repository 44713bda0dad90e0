// The event manager shared between the host and the module: numbered events, each with
// plain and answering subscribers that run synchronously in subscription order, and the
// payload buffer they read. The manager belongs to the host; the module reaches it through
// the module-wide functions at the end, which return neutral values while none is set.
// Game thread only: nothing here takes a lock.
#pragma once

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CEvent;

// Payload of an event: 4-byte little-endian integers, single bytes and length-prefixed
// texts at a moving position. Reads never go past the written part (the high-water mark):
// an integer or byte there reads 0 and a text reads empty, leaving the position alone.
class CMemoryBuffer {
 public:
  static constexpr int32_t kDefaultInitCapacity = 80;

  CMemoryBuffer() = default;
  virtual ~CMemoryBuffer();

  // Initial capacity = n when n is not 0.
  void setInitCapacity(int n);
  // Back to the initial capacity, releasing larger storage; position and mark 0.
  void clear();
  // Releases the storage; position and mark 0.
  void reset();
  // Grows so that len bytes fit at the position: doubling the capacity, or straight to
  // what is needed from a capacity of 0. Returns true.
  bool ensureCapacity(int len);

  void write(const void* data, int len);
  void writeInt(int value);
  void write_byte(int value);
  int readInt();
  int readByte();
  std::string readString();

  void rewind() { position_ = 0; }
  // whence 0: absolute (a negative offset is ignored); 1: relative; 2: from the mark.
  void seek(int offset, int whence);

  int getPosition() const { return position_; }
  int getSize() const { return high_water_; }
  int getCapacity() const { return capacity_; }
  int getInitCapacity() const { return init_capacity_; }
  // Bytes of storage held (released by clear after growth and by reset).
  std::size_t storageBytes() const { return data_.capacity(); }

 private:
  bool readable(int64_t len) const {
    return position_ >= 0 && len >= 0 && len <= static_cast<int64_t>(high_water_) - position_;
  }

  std::vector<uint8_t> data_;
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

using EventCallback = boost::function<void(CMemoryBuffer*, CEvent*, void*, void*, void*)>;
using EventRetCallback =
    boost::function<void(CMemoryBuffer*, CEvent*, void*, void*, void*, CEventRetValue*)>;

// One event id with its subscribers. Handles of one event count up from 1 across both
// lists, so map order is subscription order.
class CEvent {
 public:
  CEvent() = default;
  CEvent(int id, const std::string& name) : id_(id), name_(name) {}

  int add(const EventCallback& callback);
  int addRet(const EventRetCallback& callback);
  void remove(int handle);
  // Runs the plain subscribers in handle order, each reading the payload from its start.
  // A subscriber added during the walk runs in the same walk.
  void dispatch(CMemoryBuffer* buffer, void* a, void* b, void* c);
  // Clears ret->stop, then runs the answering subscribers until one sets it.
  void dispatchRet(CMemoryBuffer* buffer, CEventRetValue* ret, void* a, void* b, void* c);

  int getId() const { return id_; }
  const std::string& getName() const { return name_; }

 private:
  std::map<int32_t, EventCallback> callbacks_;
  std::map<int32_t, EventRetCallback> ret_callbacks_;
  int32_t id_ = -1;
  std::string name_;
  boost::shared_ptr<CMemoryBuffer> buffer_;
  int32_t counter_ = 0;
};

class CEventManager {
 public:
  static constexpr int kSpareBufferCapacity = 256;

  CEventManager();
  ~CEventManager();
  CEventManager(const CEventManager&) = delete;
  CEventManager& operator=(const CEventManager&) = delete;

  // False when the id is already registered (the existing event stays).
  bool registerEvent(int id, const std::string& name);
  CEvent* getEvent(int id) const;
  // Handle of the new subscription; 0 when the id is not registered.
  int subscribe(int id, const EventCallback& callback);
  int subscribeRet(int id, const EventRetCallback& callback);
  // 0 after removal (also for a handle not subscribed); -1 when the id is not registered.
  int unsubscribe(int id, int handle);
  // False when the id is not registered.
  bool fire(int id, CMemoryBuffer* buffer, void* a, void* b, void* c);
  bool fireRet(int id, CMemoryBuffer* buffer, CEventRetValue* ret, void* a, void* b, void* c);
  CEventRetValue* getRetValue() { return &ret_value_; }

 private:
  std::map<int32_t, boost::shared_ptr<CEvent>> events_;
  boost::shared_ptr<CMemoryBuffer> spare_buffer_;
  CEventRetValue ret_value_;
  std::unique_ptr<CMemoryBuffer> spare_buffer2_;
};

// Module-wide access to the current manager (not owned; null at load).
void set_event_manager(CEventManager* manager);
CEventManager* getEventManager();
// When no manager is set: creates one, stores it and calls `created` if it is not empty.
void ensure_event_manager(const boost::function<void()>& created);
bool registerEvent(int id, const std::string& name);
int subscribeEvent(int id, EventCallback callback);
int subscribeEventRet(int id, EventRetCallback callback);
int unsubscribeEvent(int id, int handle);
bool fireEvent(int id, CMemoryBuffer* buffer, void* a, void* b, void* c);
bool fireEventRet(int id, CMemoryBuffer* buffer, CEventRetValue* ret, void* a, void* b, void* c);
CEventRetValue* getEventRetValue();
// A new buffer whose initial capacity is `capacity` (80 when it is 0); needs no manager.
boost::shared_ptr<CMemoryBuffer> createEventBuffer(int capacity);
