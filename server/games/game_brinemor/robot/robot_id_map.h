// robot_id_map: the robot side's ordered maps by 32-bit id, whose nodes come from a pool
// (game thread only), so that fish, bullets and scenes come and go without general-heap
// allocation in the steady state.
#pragma once

#include <boost/pool/pool_alloc.hpp>
#include <boost/thread/null_mutex.hpp>

#include <functional>
#include <map>
#include <utility>

namespace fish_space {

template <class Key, class Value>
using robot_id_map = std::map<Key, Value, std::less<Key>,
                              boost::fast_pool_allocator<std::pair<const Key, Value>,
                                                         boost::default_user_allocator_new_delete, boost::null_mutex>>;

}  // namespace fish_space
