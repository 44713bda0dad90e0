// A seeded random-request run over the nineteen play requests of a seated player (shot,
// hit, lock, rates, scene, gold sync, rewards and lotteries): each round mutates one valid
// request (a field set to an edge value, or bytes flipped, inserted or cut before the
// parse) and dispatches it as the host does, with the lobby ticking in between. Every
// handler must answer true; the sanitizer build reports any fault.
// BRINE_PLAY_FUZZ_SEED and BRINE_PLAY_FUZZ_ROUNDS override the short default run.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/reflection.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "fish_logic.pb.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "play_fixture.h"
#include "request_mutator.h"
#include "sshare/module/packet_manager.h"

namespace play_test {
namespace play_fuzz_test {

// One valid request of each handled message.
std::vector<boost::shared_ptr<google::protobuf::Message>> seed_requests() {
  std::vector<boost::shared_ptr<google::protobuf::Message>> out;
  auto fire = boost::make_shared<fish_protocols::packetc2l_manual_fire>();
  fire->set_bullet_id(1);
  fire->set_bullet_angle(45);
  fire->set_bullet_rate(10);
  fire->set_room_rate(1);
  fire->set_bullet_power(1);
  fire->mutable_exparam()->set_fishid(0);
  out.push_back(fire);
  auto hit = boost::make_shared<fish_protocols::packetc2l_hit_fish>();
  hit->set_bullet_id(1);
  hit->set_fish_id(1);
  out.push_back(hit);
  auto hits = boost::make_shared<fish_protocols::packetc2l_hit_fishs>();
  hits->set_bullet_id(1);
  hits->set_hit_type(1);
  hits->add_fish_ids(1);
  hits->set_hit_param(0);
  out.push_back(hits);
  auto lock = boost::make_shared<fish_protocols::packetc2l_lock_fish>();
  lock->set_fish_id(1);
  out.push_back(lock);
  auto rate = boost::make_shared<fish_protocols::packetc2l_change_rate>();
  rate->set_turret_rate(10);
  out.push_back(rate);
  auto room_rate = boost::make_shared<fish_protocols::packetc2l_change_room_rate>();
  room_rate->set_rate(1);
  out.push_back(room_rate);
  auto power = boost::make_shared<fish_protocols::packetc2l_change_bullet_power>();
  power->set_rate(1);
  out.push_back(power);
  out.push_back(boost::make_shared<fish_protocols::packetc2l_get_scene_info>());
  out.push_back(boost::make_shared<fish_protocols::packetc2l_sync_gold>());
  auto alms = boost::make_shared<fish_protocols::packet_c2l_benefits>();
  alms->set_double_(true);
  out.push_back(alms);
  auto ad = boost::make_shared<fish_protocols::packetc2l_play_ad_reward>();
  ad->set_double_(false);
  out.push_back(ad);
  out.push_back(boost::make_shared<fish_protocols::packetc2l_receive_redpacket_reward>());
  out.push_back(boost::make_shared<fish_protocols::packetc2l_receive_tommorrow_reward>());
  out.push_back(boost::make_shared<fish_protocols::packetc2l_req_drop_rate>());
  auto shell = boost::make_shared<fish_protocols::packetc2l_req_lottery_mysterous_shell>();
  shell->set_index(0);
  out.push_back(shell);
  auto dice = boost::make_shared<fish_protocols::packetc2l_req_lottery_dice_game>();
  dice->set_optype(1);
  out.push_back(dice);
  auto egg = boost::make_shared<fish_protocols::packetc2l_egg_treasure_lottery>();
  egg->set_index(1);
  out.push_back(egg);
  auto bowl = boost::make_shared<fish_protocols::packetc2l_treasure_bowl_lottery>();
  bowl->set_index(1);
  out.push_back(bowl);
  out.push_back(boost::make_shared<fish_protocols::packetc2l_flood_dragon_fly_lottery>());
  return out;
}


TEST_F(PlayTest, RandomPlayRequestsOfASeatedPlayerAreAllAnswered) {
  const uint64_t seed = proc_test::env_or("BRINE_PLAY_FUZZ_SEED", 20261216);
  const uint64_t rounds = proc_test::env_or("BRINE_PLAY_FUZZ_ROUNDS", 6500);
  SCOPED_TRACE("seed " + std::to_string(seed));
  auto shooter = seat(1001, kPlayRoom, 1000000, 5);
  seat(1002, kPlayRoom, 1000000, 0);
  const std::vector<boost::shared_ptr<google::protobuf::Message>> seeds = seed_requests();
  // Edge values of the shots' ids, rates and counts.
  proc_test::request_mutator m(seed,
                               {0, 1, 2, 3, 4, 5, 10, 30, 100, 127, 128, 255, 256, 1000, -1, -128,
                                std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(),
                                std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()},
                               1000000, 5);
  packet_manager* registry = packet_manager::get_instance();
  uint64_t parsed = 0;
  for (uint64_t round = 0; round < rounds; ++round) {
    const google::protobuf::Message& base = *seeds[static_cast<std::size_t>(m.pick(static_cast<int>(seeds.size())))];
    const std::string bytes = m.mutate(base);
    const int32_t packet_id = proc_test::packet_id_of(base);
    boost::shared_ptr<factory_base> factory = registry->find_factory(packet_id);
    ASSERT_TRUE(factory) << packet_id;
    auto msg = boost::static_pointer_cast<google::protobuf::Message>(factory->create());
    // The host drops a frame whose body does not parse.
    if (!msg->ParseFromString(bytes)) continue;
    ++parsed;
    ASSERT_TRUE(factory->dispatch(boost::shared_ptr<void>(), shooter, msg))
        << "round " << round << " packet " << packet_id << ": " << msg->ShortDebugString();
    if (round % 50 == 49) tick(0.1);
  }
  EXPECT_GT(parsed, rounds / 2);
  if (auto p = player(1001)) {
    EXPECT_GE(p->get_gold(), 0);
  }
}

}  // namespace play_fuzz_test
}  // namespace play_test
