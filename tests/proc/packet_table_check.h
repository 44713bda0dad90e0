// The check of a packet list against the registry: each line's message filed under its
// id with its own typed factory, created with that id, with or without a handler as the
// line says, and never answering a by-id or peer dispatch. Test thread only.
#pragma once

#include <cxxabi.h>
#include <google/protobuf/message.h>

#include <boost/shared_ptr.hpp>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "sshare/module/packet_manager.h"

struct expected_packet {
  const char* message;
  int id;
  bool handled;
};

inline std::string demangled(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 ? name.get() : type.name();
}

// What is wrong with the lines (empty when nothing is); `handled` counts the factories
// with a handler. A line without a handler must also refuse a plain dispatch; its refusal
// is reported with `unhandled_kind` ("a reply", ...).
template <std::size_t N>
std::vector<std::string> check_filed(const expected_packet (&lines)[N], const char* unhandled_kind, int& handled) {
  packet_manager& registry = *packet_manager::get_instance();
  std::vector<std::string> wrong;
  handled = 0;
  for (const expected_packet& line : lines) {
    boost::shared_ptr<factory_base> factory = registry.find_factory(line.id);
    if (!factory) {
      wrong.push_back(std::string("not filed: ") + line.message);
      continue;
    }
    const std::string type = demangled(typeid(*factory));
    if (type != std::string("fish_space::") + line.message + "_factory") wrong.push_back("factory " + type);
    auto msg = boost::static_pointer_cast<google::protobuf::Message>(registry.create_object(line.id));
    const google::protobuf::FieldDescriptor* id_field = msg ? msg->GetDescriptor()->FindFieldByName("packet_id") : nullptr;
    if (!msg || msg->GetDescriptor()->name() != line.message || !id_field ||
        msg->GetReflection()->GetEnumValue(*msg, id_field) != line.id)
      wrong.push_back(std::string("created wrongly: ") + line.message);
    if (factory->has_handler() != line.handled) wrong.push_back(std::string("handler: ") + line.message);
    handled += factory->has_handler() ? 1 : 0;
    if (factory->dispatch_by_id(boost::shared_ptr<void>(), 5, msg) || factory->dispatch_peer(boost::shared_ptr<void>(), msg))
      wrong.push_back(std::string("by id or peer answered: ") + line.message);
    if (!line.handled && factory->dispatch(boost::shared_ptr<void>(), boost::shared_ptr<void>(), msg))
      wrong.push_back(std::string(unhandled_kind) + " answered: " + line.message);
  }
  return wrong;
}
