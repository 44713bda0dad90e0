// The client packet registry's one way in: a handler family declares its packets as a
// list of lines (packet id, message, when it may run, its factory), and
// regedit_packet_lines files each line's factory in the registry. The lines of a family
// come from BRINE_PACKET_LIST (proc_fish_logic.h), so a family (a feature's folder among
// them) declares its packets in one place and the lists are read before anything is
// filed. Packets the catalogue marks registered that no list serves are then filed by
// fill_packet_registry, so that code can still create them by id.
// Host's calling thread only.
#pragma once

#include <google/protobuf/message.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <span>

#include "sshare/module/packet_manager.h"

// When a packet may run. The handler frame (proc_fish_logic.h) checks it once, before
// the body: a packet that may not run now answers true and changes nothing.
enum class packet_when : uint8_t {
  never,     // a message the module sends: no handler
  in_lobby,  // any player bound to the lobby, seated or not
  seated,    // only a player at a table
  any_host,  // any host player, bound to a logic_player or not: the body gets the host player
};

// One packet of a family's list.
struct packet_line {
  int32_t packet_id;
  const char* message;
  packet_when when;
  boost::shared_ptr<factory_base> (*make_factory)();
};
using packet_lines = std::span<const packet_line>;

// The packet id message T carries by default (its schema's default of `packet_id`).
template <class T>
int32_t default_packet_id() {
  const T probe;
  return static_cast<int32_t>(probe.packet_id());
}
template <class F>
boost::shared_ptr<factory_base> make_packet_factory() {
  return boost::make_shared<F>();
}

// Files every line's factory under its packet id, in list order. A taken id keeps the
// factory filed first and is logged by enable_object_factory::regedit_object.
void regedit_packet_lines(packet_lines lines, enable_object_factory& registry);

// The factory of a catalogue message that no list serves: it creates the message from
// the catalogue's prototype and has no handler.
class catalogue_factory final : public factory_base {
 public:
  explicit catalogue_factory(const google::protobuf::Message& prototype) : prototype_(prototype) {}
  boost::shared_ptr<void> create() override;

 private:
  const google::protobuf::Message& prototype_;
};

// Files a catalogue_factory for every packet the catalogue marks registered and the
// registry holds no factory for yet (the lists' own factories, filed first, stay).
// Returns the number of factories filed.
std::size_t fill_packet_registry(enable_object_factory& registry);
