// enable_singleton<T>: one process-wide T, made with T's default constructor on the first
// get_instance() under a call-once guard and deleted once when the module is unloaded.
// get_instance() is safe from any thread; the instance's own members are not locked.
#pragma once

#include <boost/noncopyable.hpp>
#include <boost/scoped_ptr.hpp>
#include <boost/thread/once.hpp>

template <class T>
class enable_singleton : private boost::noncopyable {
 public:
  // The instance; never null. Callers never delete it.
  static T* get_instance() {
    boost::call_once(once_, &enable_singleton::create);
    return instance_.get();
  }

 protected:
  enable_singleton() = default;
  ~enable_singleton() = default;

 private:
  static void create() { instance_.reset(new T()); }

  inline static boost::once_flag once_ = BOOST_ONCE_INIT;
  inline static boost::scoped_ptr<T> instance_{static_cast<T*>(nullptr)};
};
