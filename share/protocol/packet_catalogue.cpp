/*
 * Builds the packet list from the protobuf descriptors compiled into the library. schema_files
 * resolves the generated tables to file descriptors; build_catalogue walks the messages of those
 * files, keeps the ones is_packet accepts and sorts them by id; find_packet searches that order.
 * Both lists are function-local statics, so the first lookup triggers the whole chain and later
 * calls only read.
 */
#include "protocol/packet_catalogue.h"

#include <algorithm>
#include <cstdlib>

#include "fish_activity.pb.h"
#include "fish_activity2.pb.h"
#include "fish_armedshark_palace.pb.h"
#include "fish_bombfairyland.pb.h"
#include "fish_def.pb.h"
#include "fish_dragon_palace.pb.h"
#include "fish_legendaryfish_palace.pb.h"
#include "fish_logic.pb.h"
#include "fish_match.pb.h"
#include "fish_monkey_palace.pb.h"
#include "fish_mythical_palace.pb.h"
#include "fish_protocol.pb.h"
#include "fish_rank.pb.h"
#include "fish_ticket_palace.pb.h"
#include "fish_turntablefish.pb.h"
#include "fish_type_def.pb.h"
#include "msg_type_def.pb.h"

namespace fish_protocols {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::internal::DescriptorTable;

// Naming each file's generated table keeps its object in the link even when no
// class of the file is used (the static library would otherwise drop it, and
// the file would be missing from the generated pool).
const DescriptorTable* const kSchemaTables[kSchemaFileCount] = {
    &descriptor_table_fish_5factivity_2eproto,
    &descriptor_table_fish_5factivity2_2eproto,
    &descriptor_table_fish_5farmedshark_5fpalace_2eproto,
    &descriptor_table_fish_5fbombfairyland_2eproto,
    &descriptor_table_fish_5fdef_2eproto,
    &descriptor_table_fish_5fdragon_5fpalace_2eproto,
    &descriptor_table_fish_5flegendaryfish_5fpalace_2eproto,
    &descriptor_table_fish_5flogic_2eproto,
    &descriptor_table_fish_5fmatch_2eproto,
    &descriptor_table_fish_5fmonkey_5fpalace_2eproto,
    &descriptor_table_fish_5fmythical_5fpalace_2eproto,
    &descriptor_table_fish_5fprotocol_2eproto,
    &descriptor_table_fish_5frank_2eproto,
    &descriptor_table_fish_5fticket_5fpalace_2eproto,
    &descriptor_table_fish_5fturntablefish_2eproto,
    &descriptor_table_fish_5ftype_5fdef_2eproto,
    &descriptor_table_msg_5ftype_5fdef_2eproto,
};

constexpr std::string_view kPacketIdField = "packet_id";
constexpr std::string_view kClientPrefixes[] = {"packetc2l_", "packet_c2l_"};

// Only the client prefixes are tested, so a name with neither of them counts as sent by the
// module, whatever it starts with.
packet_direction direction_of(std::string_view name) {
  for (std::string_view prefix : kClientPrefixes) {
    // substr clamps its length to the name, so a name shorter than the prefix simply compares
    // unequal.
    if (name.substr(0, prefix.size()) == prefix) return packet_direction::client_to_logic;
  }
  return packet_direction::logic_to_client;
}

bool is_unregistered(int id) {
  return std::any_of(std::begin(kUnregisteredPackets), std::end(kUnregisteredPackets),
                     [id](const unregistered_packet& p) { return p.id == id; });
}

std::vector<const FileDescriptor*> load_schema_files() {
  std::vector<const FileDescriptor*> files;
  for (const DescriptorTable* table : kSchemaTables) {
    // The lookup by name also makes the pool build the file's descriptors if nothing has asked for
    // them yet.
    const FileDescriptor* file = DescriptorPool::generated_pool()->FindFileByName(table->filename);
    // Only a broken build gets here: the file is compiled into this library.
    if (file == nullptr) std::abort();
    files.push_back(file);
  }
  return files;
}

std::vector<packet_entry> build_catalogue() {
  std::vector<packet_entry> packets;
  for (const FileDescriptor* file : schema_files()) {
    // message_type covers top-level messages only; a message nested in another one is not visited.
    for (int i = 0; i < file->message_type_count(); ++i) {
      const Descriptor* message = file->message_type(i);
      if (!is_packet(*message)) continue;
      const google::protobuf::Message* prototype =
          google::protobuf::MessageFactory::generated_factory()->GetPrototype(message);
      // The id is read from a default message, as packet_manager's registration does.
      const FieldDescriptor* id_field = message->field(0);
      // No field is set in the prototype, so reflection returns the default the schema declares
      // for the id.
      const int id = prototype->GetReflection()->GetEnumValue(*prototype, id_field);
      packets.push_back(packet_entry{message, prototype, static_cast<e_server_msg_type>(id),
                                     direction_of(message->name()), !is_unregistered(id)});
    }
  }
  // find_packet's binary search depends on this order.
  std::sort(packets.begin(), packets.end(),
            [](const packet_entry& a, const packet_entry& b) { return a.id < b.id; });
  return packets;
}

}  // namespace

bool is_packet(const Descriptor& message) {
  // Guards field(0) below, which needs at least one field.
  if (message.field_count() == 0) return false;
  const FieldDescriptor* first = message.field(0);
  // The order of the tests matters: enum_type() is meaningful only once the type is known to be an
  // enum. Enums are compared by descriptor address, so a message built in another descriptor pool
  // is no packet here, even with an identical schema.
  return first->number() == 1 && first->name() == kPacketIdField &&
         first->type() == FieldDescriptor::TYPE_ENUM &&
         first->enum_type() == e_server_msg_type_descriptor();
}

const std::vector<const FileDescriptor*>& schema_files() {
  static const std::vector<const FileDescriptor*> files = load_schema_files();
  return files;
}

const std::vector<packet_entry>& packet_catalogue() {
  // Initialisation of a local static runs once, and concurrent first callers wait for it to
  // finish.
  static const std::vector<packet_entry> packets = build_catalogue();
  return packets;
}

const packet_entry* find_packet(int id) {
  const std::vector<packet_entry>& packets = packet_catalogue();
  auto it = std::lower_bound(packets.begin(), packets.end(), id,
                             [](const packet_entry& p, int wanted) { return p.id < wanted; });
  // lower_bound stops at the first id not below the wanted one. With ids 5 and 9, a search for 7
  // stops at 9, which differs, so the result is nullptr. A found pointer stays valid because the
  // list never changes.
  return it != packets.end() && it->id == id ? &*it : nullptr;
}

}  // namespace fish_protocols
