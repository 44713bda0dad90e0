// EnableObjPool<T, Mutex>: makes T poolable. Objects come from a per-class pool of
// fixed-size chunks (first block 32 chunks, each later block twice the one before up to
// 1,024 chunks, never released) and are handed out as shared pointers whose deleter destroys the object and
// pushes its chunk to the front of the free list, so it is the next one handed out.
// With boost::null_mutex the pool is for the game thread only; with boost::mutex any
// thread may create and release. The pool and its lock are never destroyed, so an object
// may still be released during static destruction (a log writer draining at exit).
#pragma once

#include <boost/pool/pool.hpp>
#include <boost/pool/pool_alloc.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/null_mutex.hpp>

#include <cstddef>
#include <new>

template <class T, class Mutex = boost::null_mutex>
class EnableObjPool {
 public:
  static constexpr std::size_t kFirstBlockChunks = 32;
  // A new block is threaded through all its chunks at once, so all of it is resident: the
  // cap keeps what a large pool holds unused to one block.
  static constexpr std::size_t kLargestBlockChunks = 1024;

  virtual ~EnableObjPool() = default;

  // A new default-constructed T; empty when the pool can give no memory.
  static boost::shared_ptr<T> create() {
    boost::lock_guard<Mutex> guard(lock());
    if (!pool_) pool_ = new boost::pool<>(chunk_size(), kFirstBlockChunks, kLargestBlockChunks);
    void* chunk = pool_->malloc();
    if (!chunk) return boost::shared_ptr<T>();
    T* object = nullptr;
    try {
      object = new (chunk) T();
    } catch (...) {
      pool_->free(chunk);
      throw;
    }
    // The shared pointer's count block comes from a pool as well, so a create costs
    // two free-list pops and no general-heap allocation.
    return boost::shared_ptr<T>(object, &EnableObjPool::release, control_allocator());
  }

  // The deleter of the handed-out pointers; never called directly.
  static void release(T* object) {
    boost::lock_guard<Mutex> guard(lock());
    object->~T();
    pool_->free(object);
  }

 private:
  using control_allocator = boost::fast_pool_allocator<char, boost::default_user_allocator_new_delete, Mutex,
                                                       kFirstBlockChunks, kLargestBlockChunks>;

  // Chunks start on multiples of T's alignment inside the pool's blocks.
  static constexpr std::size_t chunk_size() {
    return (sizeof(T) + alignof(T) - 1) / alignof(T) * alignof(T);
  }

  static Mutex& lock() {
    static Mutex* const kept = new Mutex();
    return *kept;
  }

  inline static boost::pool<>* pool_ = nullptr;
};
