/*
 * Keeps message factories by packet id until closed; creating a message goes through the same
 * lookup that hands out factories, so both obey the closed flag.
 */
#include "sshare/module/packet_manager.h"

void enable_object_factory::regedit_object(int32_t packet_id, const boost::shared_ptr<factory_base>& factory) {
  if (!factories_.emplace(packet_id, factory).second) {
    get_logger()->errorFmt("enable_object_factory.regedit_object, %d 已经存在", packet_id);
  }
}

boost::shared_ptr<void> enable_object_factory::create_object(int32_t packet_id) {
  boost::shared_ptr<factory_base> factory = find_factory(packet_id);
  return factory ? factory->create() : boost::shared_ptr<void>();
}

boost::shared_ptr<factory_base> enable_object_factory::find_factory(int32_t packet_id) const {
  // Registration does not test this flag, so a factory filed after close still stays unfound.
  if (closed_) return boost::shared_ptr<factory_base>();
  auto found = factories_.find(packet_id);
  return found == factories_.end() ? boost::shared_ptr<factory_base>() : found->second;
}

void enable_object_factory::close() {
  factories_.clear();
  closed_ = true;
}
