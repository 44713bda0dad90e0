// The seventeen schema files: names, packages, imports, message counts and the
// length of the serialized descriptor, which pins every declaration of a file.
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "protocol/packet_catalogue.h"

namespace {

using google::protobuf::FileDescriptor;

// One row of the table and one parameter of SchemaFile. The three message counts split a file's
// top-level messages without overlap: records are those for which is_packet is false, the other
// two divide the packets by direction. For fish_activity.proto that is 3 + 8 + 10 = 21 messages.
struct schema_file_case {
  std::string name;
  std::string package;
  // Compared as a list, so the order of the import statements counts: fish_activity.proto imports
  // kType before kMsg, fish_dragon_palace.proto the other way round.
  std::vector<std::string> imports;
  int records;
  int client_to_logic;
  int logic_to_client;
  int enums;
  // The size of the FileDescriptorProto that CopyTo fills. CopyTo leaves out source locations and
  // comments, so editing a comment in a .proto does not move this number, while adding a field or
  // message does.
  std::size_t descriptor_bytes;
};

// These strings must stay above kSchemaFiles: objects in one source file are constructed from top
// to bottom, and the table copies them while it is being built.
const std::string kFish = "fish_protocols";
const std::string kDef = "fish_def.proto";
const std::string kType = "fish_type_def.proto";
const std::string kMsg = "msg_type_def.proto";

// The rows stand in the order in which schema_files() returns the files, because the catalogue
// test compares both lists position by position. A new file needs its row at the matching place.
const std::vector<schema_file_case> kSchemaFiles = {
    {"fish_activity.proto", kFish, {kDef, kType, kMsg}, 3, 8, 10, 0, 3492},
    {"fish_activity2.proto", kFish, {kDef, kType, kMsg}, 3, 9, 8, 0, 3655},
    {"fish_armedshark_palace.proto", kFish, {kDef, kType}, 4, 5, 5, 0, 2718},
    {"fish_bombfairyland.proto", kFish, {kDef, kType, kMsg}, 2, 5, 5, 0, 2126},
    {"fish_def.proto", kFish, {}, 0, 0, 0, 1, 12217},
    {"fish_dragon_palace.proto", kFish, {kDef, kMsg, kType}, 3, 5, 5, 0, 2493},
    {"fish_legendaryfish_palace.proto", kFish, {kDef, kMsg, kType}, 1, 5, 6, 0, 1962},
    {"fish_logic.proto",
     kFish,
     {kDef, kType, kMsg, "fish_armedshark_palace.proto"},
     4,
     19,
     52,
     0,
     13686},
    {"fish_match.proto", kFish, {kDef, kMsg}, 4, 8, 10, 0, 4173},
    {"fish_monkey_palace.proto",
     kFish,
     {kDef, kMsg, kType, "fish_protocol.proto"},
     2,
     5,
     7,
     0,
     2705},
    {"fish_mythical_palace.proto",
     kFish,
     {kDef, kMsg, kType, "fish_protocol.proto"},
     2,
     2,
     3,
     0,
     1594},
    {"fish_protocol.proto", kFish, {kDef, kType, kMsg}, 12, 24, 26, 0, 10845},
    {"fish_rank.proto", kFish, {kDef}, 1, 1, 1, 0, 539},
    {"fish_ticket_palace.proto", kFish, {kDef, kMsg, kType}, 0, 2, 2, 0, 716},
    {"fish_turntablefish.proto", kFish, {kDef, kType, kMsg}, 0, 0, 0, 0, 99},
    {"fish_type_def.proto", kFish, {kDef, kMsg}, 10, 0, 0, 0, 1463},
    {"msg_type_def.proto", "msg_type_def", {}, 0, 0, 0, 9, 5891},
};

// GoogleTest finds this overload through the namespace of the struct, so both must stay in the
// same one. A failure then shows the file name instead of a dump of bytes.
void PrintTo(const schema_file_case& c, std::ostream* os) { *os << c.name; }

class SchemaFile : public ::testing::TestWithParam<schema_file_case> {};

TEST_P(SchemaFile, DeclaredAsListed) {
  const schema_file_case& expected = GetParam();
  // The generated pool knows only schemas compiled and linked into this binary. A null result has
  // to end the test here, since the lines below dereference it.
  const FileDescriptor* file =
      google::protobuf::DescriptorPool::generated_pool()->FindFileByName(expected.name);
  ASSERT_NE(file, nullptr) << expected.name << " is not registered";

  google::protobuf::FileDescriptorProto proto;
  file->CopyTo(&proto);
  EXPECT_EQ(proto.SerializeAsString().size(), expected.descriptor_bytes);

  EXPECT_EQ(file->package(), expected.package);
  std::vector<std::string> imports;
  for (int i = 0; i < file->dependency_count(); ++i) imports.push_back(file->dependency(i)->name());
  EXPECT_EQ(imports, expected.imports);

  int records = 0, client_to_logic = 0, logic_to_client = 0;
  for (int i = 0; i < file->message_type_count(); ++i) {
    const auto* message = file->message_type(i);
    // Records must be sorted out before field(0) is touched: only a packet is expected to open
    // with an enum field whose default value is its number.
    if (!fish_protocols::is_packet(*message)) {
      ++records;
      continue;
    }
    const auto* entry =
        fish_protocols::find_packet(message->field(0)->default_value_enum()->number());
    ASSERT_NE(entry, nullptr) << message->full_name();
    // The pool holds one descriptor per message, so comparing pointers is enough. If two packets
    // declared the same number, the lookup could return just one of them and the other would fail
    // here.
    ASSERT_EQ(entry->descriptor, message);
    // The conditional yields one of the two counters itself, not a copy, so the increment lands in
    // the chosen one.
    ++(entry->direction == fish_protocols::packet_direction::client_to_logic ? client_to_logic
                                                                             : logic_to_client);
  }
  EXPECT_EQ(records, expected.records);
  EXPECT_EQ(client_to_logic, expected.client_to_logic);
  EXPECT_EQ(logic_to_client, expected.logic_to_client);
  EXPECT_EQ(file->enum_type_count(), expected.enums);
  EXPECT_EQ(file->service_count(), 0);
  EXPECT_EQ(file->extension_count(), 0);
}

INSTANTIATE_TEST_SUITE_P(AllFiles, SchemaFile, ::testing::ValuesIn(kSchemaFiles),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so the name
                           // is cut at the dot: "fish_rank.proto" becomes "fish_rank".
                           return info.param.name.substr(0, info.param.name.find('.'));
                         });

TEST(SchemaFiles, CatalogueListsExactlyTheSeventeenFiles) {
  std::vector<std::string> listed;
  for (const FileDescriptor* file : fish_protocols::schema_files()) listed.push_back(file->name());
  std::vector<std::string> expected;
  for (const auto& file : kSchemaFiles) expected.push_back(file.name);
  EXPECT_EQ(listed, expected);
}

// No message nests a type, no field is required or carries options, so repeated
// numbers travel unpacked.
TEST(SchemaFiles, MessagesAreFlatOptionalAndUnpacked) {
  // Counts over all files and must equal the sum of the three message columns of kSchemaFiles, so
  // a message added to a schema changes both a row there and the 289 below.
  int messages = 0;
  for (const FileDescriptor* file : fish_protocols::schema_files()) {
    for (int i = 0; i < file->message_type_count(); ++i) {
      const auto* message = file->message_type(i);
      ++messages;
      EXPECT_EQ(message->nested_type_count(), 0) << message->full_name();
      EXPECT_EQ(message->enum_type_count(), 0) << message->full_name();
      for (int f = 0; f < message->field_count(); ++f) {
        const auto* field = message->field(f);
        EXPECT_FALSE(field->is_required()) << field->full_name();
        EXPECT_FALSE(field->is_packed()) << field->full_name();
      }
    }
  }
  EXPECT_EQ(messages, 289);
}

}  // namespace
