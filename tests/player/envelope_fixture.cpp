/*
 * Builds the world in which the red envelope tests run and gives them short ways to act on a
 * player and read the result. The suite loads the fixture data and connects the envelopes' player
 * subscription once, and each test then starts with an empty log table. A test calls seat first,
 * since the other helpers look up a player that has entered. Results can be read live through
 * envelopes and map, or from the database through stored_player and stored_envelopes.
 */
#include "envelope_fixture.h"

#include <boost/make_shared.hpp>

#include <string>

#include "fish_logic.pb.h"
#include "game_brinemor/base/feature.h"
#include "proc_requests.h"
#include "services.h"
#include "sshare/db/db_names.h"

namespace envelope_test {

void EnvelopeTest::SetUpTestSuite() {
  module_test::ModuleWorld::get(testsupport::source_dir() + "/tests/fixtures/envelope/");
  for (const feature* f : module_features()) {
    // A feature may come without this hook, so the pointer is tested before the call.
    if (std::string(f->name) == "red_envelope" && f->subscribe_players) f->subscribe_players();
  }
}

void EnvelopeTest::SetUp() {
  SeatingTest::SetUp();
  // The log outlives a single test, so rows of the previous one would otherwise be counted again.
  world.clear_log(tbl_pumpNewPlayerRedPacket);
}

boost::shared_ptr<host::host_player> EnvelopeTest::seat(int64_t id, int room, int32_t room_rate) {
  auto p = boost::make_shared<host::host_player>(id, "p" + std::to_string(id));
  // The attributes are set before player_enter, so that the player is built from them.
  p->set_attribute(host::attr_gold, 1000000);
  p->set_attribute(host::attr_diamond, 10);
  p->set_attribute(host::attr_turret_level, 4);
  p->set_attribute(kAttrCreateTime, kCreated);
  host.add_player(p);
  EXPECT_TRUE(lobby->player_enter(p)) << id;
  if (room != 0) {
    EXPECT_EQ(lobby->join_room(static_cast<int32_t>(id), room, 1), 1) << id;
    // RoomRate holds a signed char, so a room_rate above 127 would not fit.
    player(id)->RoomRate().set(static_cast<signed char>(room_rate));
    table(room, 1).flush_msgs();
  }
  p->clear_changes();
  // Entering and joining leave changes and messages behind; emptying them last lets a test count
  // from zero.
  host.clear_records();
  return p;
}

RedEnvelopeMgr& EnvelopeTest::envelopes(int64_t id) { return *player(id)->get_sys<RedEnvelopeMgr>(); }

RedEnvelopeMap& EnvelopeTest::map(int64_t id) {
  return *static_cast<RedEnvelopeMap*>(fish_space::field_container(envelopes(id).field(RedEnvelopeMgr::redpacketCheck)));
}

void EnvelopeTest::fire(const boost::shared_ptr<host::host_player>& host_player, int32_t bullet_id) {
  auto msg = boost::make_shared<fish_protocols::packetc2l_manual_fire>();
  msg->set_bullet_id(bullet_id);
  msg->set_bullet_angle(45);
  msg->set_bullet_type(1);
  msg->set_bullet_rate(10);
  // Read from the player at the moment of the shot, so a test may change RoomRate between two
  // shots.
  msg->set_room_rate(player(host_player->get_player_id())->RoomRate().get());
  msg->set_bullet_power(1);
  EXPECT_TRUE(proc_test::request(host_player, msg));
}

bson_doc EnvelopeTest::stored_player(int64_t id) {
  const auto docs = world.game_docs(tbl_brinemor_player, bson_doc().add(fld_player_id, static_cast<int32_t>(id)));
  // A player without a stored document yields an empty one, which stored_envelopes then turns into
  // an empty list.
  return docs.empty() ? bson_doc() : docs[0];
}

std::vector<std::vector<int32_t>> EnvelopeTest::stored_envelopes(int64_t id) {
  std::vector<std::vector<int32_t>> out;
  const bson_doc player = stored_player(id);  // the element reads into this document
  const std::optional<bson_elem> array = player.get("redpacketCheck");
  if (!array) return out;
  const bson_doc list = array->sub_doc();
  for (const bson_elem& e : list.elements()) {
    const bson_doc room = e.sub_doc();
    out.push_back({static_cast<int32_t>(module_test::number_of(room, "roomid")),
                   static_cast<int32_t>(module_test::number_of(room, "geer")),
                   static_cast<int32_t>(module_test::number_of(room, "acc"))});
  }
  return out;
}

}  // namespace envelope_test
