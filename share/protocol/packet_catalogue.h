// The client protocol as data: the seventeen schema files and every packet
// message they declare, with its packet id, its direction and whether the
// module's packet registry files a factory for it. packet_manager registers
// its factories from this list; tests check the schema against it.
// Built once, on first use, from protobuf's generated pool and read-only
// afterwards; any thread may call these functions.
#pragma once

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <cstddef>
#include <string_view>
#include <vector>

#include "fish_def.pb.h"

namespace fish_protocols {

// Direction by name: "packetc2l_" / "packet_c2l_" is sent by the client and has
// a handler; "packetl2c_" / "packet_l2c_" is sent by the module.
enum class packet_direction { client_to_logic, logic_to_client };

struct packet_entry {
  const google::protobuf::Descriptor* descriptor;  // the message type
  const google::protobuf::Message* prototype;      // generated default instance
  e_server_msg_type id;                            // the default of field 1 `packet_id`
  packet_direction direction;
  bool registered;  // packet_manager holds a factory for it
};

// Packets that packet_manager files no factory for: the host finds no factory
// for their id and the module cannot create them by id.
struct unregistered_packet {
  std::string_view message;
  e_server_msg_type id;
};
inline constexpr unregistered_packet kUnregisteredPackets[] = {
    {"packetl2c_get_airdrop_list_result", e_mst_l2c_get_airdrop_list_result},
    {"packetc2l_req_cur_loop_act", e_mst_c2l_req_cur_loop_act},
    {"packetl2c_req_cur_loop_act_result", e_mst_l2c_req_cur_loop_act_result},
};

inline constexpr std::size_t kSchemaFileCount = 17;

// The seventeen schema files, in alphabetical order of their names ("fish_def.proto", ...).
// Never null entries: the files are linked into this library and registered at load.
[[nodiscard]] const std::vector<const google::protobuf::FileDescriptor*>& schema_files();

// Every packet of the schema (a message whose field 1 is `packet_id` of type
// `e_server_msg_type`), ordered by id. Records (messages without that field) are not listed.
[[nodiscard]] const std::vector<packet_entry>& packet_catalogue();

// The packet carrying `id`, or nullptr when no message carries it (also for
// declared ids without a message and for numbers outside the enumeration).
[[nodiscard]] const packet_entry* find_packet(int id);

// True when `message` is a packet, i.e. its first field is field 1 `packet_id`
// of type `e_server_msg_type`.
[[nodiscard]] bool is_packet(const google::protobuf::Descriptor& message);

}  // namespace fish_protocols
