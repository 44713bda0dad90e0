// A seeded random-request run over the look, addition, auto-fire, lottery, rank, exchange
// and record requests of a player seated in the medium grade room and of one standing:
// each round mutates one valid request (fields set to edge values, repeated records
// added, or bytes flipped, inserted or cut before the parse) and dispatches it as the host
// does. Every handler must answer true, and a request answered with a refusal (a reply
// whose `result` is not 1) must leave the player's holdings as they were. The sanitizer
// build reports any fault. BRINE_LOOKS_FUZZ_SEED and BRINE_LOOKS_FUZZ_ROUNDS override the
// short default run.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/reflection.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/lucky_lottery/lucky_lottery_sys.h"
#include "game_brinemor/systems/medium_grade/medium_grade_sys.h"
#include "looks_fixture.h"
#include "request_mutator.h"
#include "sshare/module/packet_manager.h"
#include "host/host_records.h"

namespace looks_test {
namespace looks_fuzz_test {

constexpr int64_t kFuzzSeated = 2001;
constexpr int64_t kFuzzStanding = 2002;
constexpr int32_t kSuccess = 1;

// One valid request of each of the twelve messages, and a draw with no candidate.
std::vector<boost::shared_ptr<google::protobuf::Message>> seed_requests() {
  using namespace fish_protocols;
  std::vector<boost::shared_ptr<google::protobuf::Message>> out;
  auto turret = boost::make_shared<packetc2l_change_turret>();
  turret->set_turret_id(kAdditionTurret);
  turret->set_wing_id(kAdditionWing);
  out.push_back(turret);
  auto head = boost::make_shared<packetc2l_change_headid>();
  head->set_headid(kHead);
  head->set_frameid(kFrame);
  out.push_back(head);
  for (int32_t type : {kTurretKind, kWingKind}) {
    auto draw = boost::make_shared<packetc2l_rand_turret_addition>();
    draw->set_type(type);
    draw->set_id(type == kTurretKind ? kAdditionTurret : kAdditionWing);
    out.push_back(draw);
    auto confirm = boost::make_shared<packetc2l_turret_addition_confirm>();
    confirm->set_type(type);
    confirm->set_id(draw->id());
    out.push_back(confirm);
    auto reset = boost::make_shared<packetc2l_turret_addition_reset>();
    reset->set_type(type);
    reset->set_id(draw->id());
    out.push_back(reset);
  }
  auto spent = boost::make_shared<packetc2l_rand_turret_addition>();
  spent->set_type(kTurretKind);
  spent->set_id(kSpentTurret);
  out.push_back(spent);
  auto fire = boost::make_shared<packetc2l_auto_fire>();
  fire->set_type(1);
  out.push_back(fire);
  auto goldfish = boost::make_shared<packetc2l_goldfish_lottery>();
  goldfish->set_id(1);
  out.push_back(goldfish);
  auto wheel = boost::make_shared<packetc2l_lucky_lottery>();
  wheel->set_all(false);
  out.push_back(wheel);
  auto dimensity = boost::make_shared<packetc2l_exchange_dimensity>();
  dimensity->set_exchangeid(1);
  out.push_back(dimensity);
  out.push_back(boost::make_shared<packetc2l_get_points_rank>());
  auto exchange = boost::make_shared<packetc2l_medium_grade_exchange>();
  exchange->set_exchange_id(1);
  exchange->set_ex_reward_id(0);
  out.push_back(exchange);
  auto records = boost::make_shared<packetc2l_syn_record_info>();
  fish_protocols::recordInfo* record = records->add_recordlist();
  record->set_type(3);
  record->set_param(0);
  record->set_count(1);
  out.push_back(records);
  return out;
}


// The `result` of a reply, when it has one set or defaulted.
std::optional<int64_t> result_of(int32_t packet_id, const std::string& body) {
  boost::shared_ptr<google::protobuf::Message> reply =
      boost::static_pointer_cast<google::protobuf::Message>(packet_manager::get_instance()->create_object(packet_id));
  if (!reply || !reply->ParseFromString(body)) return std::nullopt;
  const google::protobuf::FieldDescriptor* f = reply->GetDescriptor()->FindFieldByName("result");
  if (!f || f->is_repeated()) return std::nullopt;
  const google::protobuf::Reflection* r = reply->GetReflection();
  switch (f->cpp_type()) {
    case google::protobuf::FieldDescriptor::CPPTYPE_INT32: return r->GetInt32(*reply, f);
    case google::protobuf::FieldDescriptor::CPPTYPE_ENUM: return r->GetEnumValue(*reply, f);
    default: return std::nullopt;
  }
}

// Every reply that answered the round: what the requester received at once, and what its
// table queued.
std::vector<std::pair<int32_t, std::string>> answers(const host::host_player& host, std::size_t sent_before,
                                                     logic_table* table, std::size_t queued_before) {
  std::vector<std::pair<int32_t, std::string>> out;
  for (std::size_t i = sent_before; i < host.sent().size(); ++i)
    out.emplace_back(host.sent()[i].packet_id, host.sent()[i].body);
  if (table) {
    const auto& queued = table->queued();
    for (std::size_t i = queued_before; i < queued.size(); ++i)
      out.emplace_back(queued[i].packet_id, queued[i].msg->SerializeAsString());
  }
  return out;
}

// Enough of the look and addition items for the draws to go on.
void top_up(fish_space::logic_player& p) {
  for (int32_t item : {kHead, kFrame, kLevelItem, kRollItem}) {
    const int64_t held = p.get_item_count(item);
    if (held < 40) {
      ASSERT_TRUE(p.add_item(item, 40 - held, 0, std::string())) << item;
    }
  }
}

// The server-wide systems the wheel, rank and exchange requests ask for, as the engine
// creates them.
template <class S>
void ensure_global() {
  GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
  if (!systems.find_sys(S::sys_type())) systems.regedit_sys(boost::make_shared<S>());
}

TEST_F(LooksTest, RandomRequestsAreAnsweredAndRefusalsLeaveTheHoldings) {
  ensure_global<fish_medium_grade::MediumGradeSys>();
  ensure_global<LuckyLotterySys>();
  const uint64_t seed = proc_test::env_or("BRINE_LOOKS_FUZZ_SEED", 20261216);
  const uint64_t rounds = proc_test::env_or("BRINE_LOOKS_FUZZ_ROUNDS", 3000);
  SCOPED_TRACE("seed " + std::to_string(seed));
  const boost::shared_ptr<host::host_player> hosts[] = {seat(kFuzzSeated, play_test::kMediumRoom, 1000000, 5),
                                                        seat(kFuzzStanding, 0, 1000000, 5)};
  for (int64_t id : {kFuzzSeated, kFuzzStanding}) {
    fish_space::logic_player& p = *player(id);
    const auto t = p.get_turret_mgr();
    for (int32_t turret : {kAdditionTurret, kSpentTurret}) ASSERT_TRUE(t->addTurret(turret, 0, 0));
    ASSERT_TRUE(t->addWing(kAdditionWing, 0, 0));
    top_up(p);
  }
  const std::vector<boost::shared_ptr<google::protobuf::Message>> seeds = seed_requests();
  // Small ids and counts are where the tables have rows; the rest are edges.
  proc_test::request_mutator m(seed,
                               {0, 1, 2, 3, 5, 6, 7, 12, 13, 17, 50, 51, 71, 72, 255, 1000, 1301, 1401, -1,
                                std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()},
                               100000, 39);
  packet_manager* registry = packet_manager::get_instance();
  uint64_t parsed = 0;
  uint64_t refusals = 0;
  for (uint64_t round = 0; round < rounds; ++round) {
    const int who = m.pick(2);
    const boost::shared_ptr<host::host_player>& host = hosts[who];
    const boost::shared_ptr<fish_space::logic_player> p = player(who == 0 ? kFuzzSeated : kFuzzStanding);
    ASSERT_TRUE(p) << "round " << round;
    const google::protobuf::Message& base = *seeds[static_cast<std::size_t>(m.pick(static_cast<int>(seeds.size())))];
    const std::string bytes = m.mutate(base);
    const int32_t packet_id = proc_test::packet_id_of(base);
    boost::shared_ptr<factory_base> factory = registry->find_factory(packet_id);
    ASSERT_TRUE(factory) << packet_id;
    auto msg = boost::static_pointer_cast<google::protobuf::Message>(factory->create());
    // The host drops a frame whose body does not parse.
    if (!msg->ParseFromString(bytes)) continue;
    ++parsed;
    logic_table* t = dynamic_cast<logic_table*>(p->get_table());
    const std::size_t sent_before = host->sent().size();
    const std::size_t queued_before = t ? t->queued().size() : 0;
    const holdings before = holdings_of(*p);
    ASSERT_TRUE(factory->dispatch(boost::shared_ptr<void>(), host, msg))
        << "round " << round << " packet " << packet_id << ": " << msg->ShortDebugString();
    bool refused = false;
    for (const auto& [id, body] : answers(*host, sent_before, t, queued_before)) {
      const std::optional<int64_t> result = result_of(id, body);
      if (result && *result != kSuccess) refused = true;
    }
    if (refused) {
      ++refusals;
      EXPECT_TRUE(holdings_of(*p) == before)
          << "round " << round << " packet " << packet_id << ": " << msg->ShortDebugString();
    }
    if (round % 50 == 49) {
      if (t) t->flush_msgs();
      tick(0.1);
      top_up(*p);
    }
  }
  EXPECT_GT(parsed, rounds / 2);
  EXPECT_GT(refusals, 0u);
  for (int64_t id : {kFuzzSeated, kFuzzStanding}) {
    if (auto p = player(id)) {
      EXPECT_GE(p->get_gold(), 0);
    }
  }
}

}  // namespace looks_fuzz_test
}  // namespace looks_test
