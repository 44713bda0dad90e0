// enable_singleton<T>: one process-wide T, made with T's default constructor on the first
// get_instance() under a call-once guard and deleted once when the module is unloaded.
// get_instance() is safe from any thread; the instance's own members are not locked.
// Once made, the instance is read through a plain atomic pointer, so the hot path pays one
// load and no guard.
#pragma once

#include <boost/noncopyable.hpp>
#include <boost/thread/once.hpp>

#include <atomic>

namespace singleton_detail {

// Owns the instance and deletes it at unload. The pointer is left as it was, as the
// scoped pointer this replaces left it.
template <class T>
struct holder {
  std::atomic<T*> ptr{nullptr};
  ~holder() { delete ptr.load(std::memory_order_acquire); }
};

}  // namespace singleton_detail

template <class T>
class enable_singleton : private boost::noncopyable {
 public:
  // The instance; never null. Callers never delete it.
  static T* get_instance() {
    if (T* made = holder_.ptr.load(std::memory_order_acquire)) return made;
    boost::call_once(once_, &enable_singleton::create);
    return holder_.ptr.load(std::memory_order_acquire);
  }

 protected:
  enable_singleton() = default;
  ~enable_singleton() = default;

 private:
  static void create() { holder_.ptr.store(new T(), std::memory_order_release); }

  inline static boost::once_flag once_ = BOOST_ONCE_INIT;
  inline static singleton_detail::holder<T> holder_;
};
