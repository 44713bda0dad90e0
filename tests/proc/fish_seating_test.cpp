// The seating road through the registry and the in-process host: the room list, entering
// a table (the lobby's refusals and the roomid bounds), changing tables and leaving.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fish_protocol.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/proc/proc_fish_seating.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/systems/ticket_grade/ticket_grade_sys.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "proc_requests.h"
#include "proc_test_logs.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_vipprofitcfg.h"
#include "seating_fixture.h"
#include "sshare/module/packet_manager.h"
#include "host/host_records.h"

namespace seating_test {
namespace {

constexpr int kOpenRoom = 3;       // six tables, no entry conditions
constexpr int kConditionRoom = 5;  // gold 1000, VIP 2, diamonds 5, rates 10 to 100, one table

using proc_test::replies;
using proc_test::request;

// Builds an entry request with only the room id set. The id goes in unchecked, which lets the
// cases below send negative and oversized values.
boost::shared_ptr<fish_protocols::packetc2l_enter_table> enter(int32_t room_id) {
  auto msg = boost::make_shared<fish_protocols::packetc2l_enter_table>();
  msg->set_roomid(room_id);
  return msg;
}

using SeatingRoad = SeatingTest;

// The condition-room cases each miss a single requirement and meet the others, so the code in the
// reply names the check that refused: 10 for gold, 13 for VIP, 11 for diamonds and 15 for the
// rate. A room that does not exist gives 2. In every case the handler returns true, since a
// refusal is an answer and not a failure.
TEST_F(SeatingRoad, EnterAnswersTheLobbysCodeAndEchoesTheRoom) {
  struct Case {
    const char* name;
    player_setup setup;
    int32_t room;
    int expected;
  } cases[] = {
      {"room 99", {}, 99, 2},
      {"gold 999 of 1000", {999, 2, 10, 3, false}, kConditionRoom, 10},
      {"VIP 1 of 2", {1000, 1, 10, 3, false}, kConditionRoom, 13},
      {"diamonds 4 of 5", {1000, 2, 4, 3, false}, kConditionRoom, 11},
      {"open rate 5", {1000, 2, 5, 1, false}, kConditionRoom, 15},
      {"roomid 65536 + 3", {}, 65536 + kOpenRoom, 2},
      {"roomid -1", {}, -1, 2},
      {"roomid int max", {}, std::numeric_limits<int32_t>::max(), 2},
  };
  int64_t id = 7000;
  // A new player per case, 7001 to 7008, keeps the replies apart: replies() gathers what a host
  // player has been sent so far, so a reused player would carry the earlier answers along.
  for (const Case& c : cases) {
    auto host_player = add(++id, c.setup);
    EXPECT_TRUE(request(host_player, enter(c.room))) << c.name;
    const auto got = replies<fish_protocols::packetl2c_enter_table_result>(*host_player);
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_EQ(got[0].result(), c.expected) << c.name;
    // The echoed id must be the full value from the request. For 65536 + 3 a cut to 16 bits would
    // give 3, the open room, and the player would be seated instead of refused with 2.
    EXPECT_EQ(got[0].roomid(), c.room) << c.name;
    EXPECT_TRUE(host_player->room_calls().empty()) << c.name;
    EXPECT_EQ(player(id)->get_table(), nullptr) << c.name;
  }

  // Full: the condition room's one table holds four.
  const player_setup fits{1000, 2, 5, 2, false};
  // The four seats are filled through the lobby directly. Only the fifth player goes through the
  // registry, since only that answer, 12 for a full room, is under test.
  for (int i = 0; i < 4; ++i) {
    add(++id, fits);
    ASSERT_EQ(lobby->join_room(static_cast<int32_t>(id), kConditionRoom, 0), 1);
  }
  auto fifth = add(++id, fits);
  EXPECT_TRUE(request(fifth, enter(kConditionRoom)));
  ASSERT_EQ(replies<fish_protocols::packetl2c_enter_table_result>(*fifth).size(), 1u);
  EXPECT_EQ(replies<fish_protocols::packetl2c_enter_table_result>(*fifth)[0].result(), 12);
}

TEST_F(SeatingRoad, ASeatIsAnsweredThenToldToTheHostAndASecondEntryIsRefused) {
  auto host_player = add(7100);
  std::vector<std::size_t> room_calls_at_reply;
  // The sink runs while packets are being sent and notes how many room calls the host had received
  // when the entry reply passed. A recorded 0 proves that the reply went out first, which the
  // final state alone could not show.
  host_player->set_sink([&](const host::shared_packet* packets, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
      if (packets[i]->packet_id == fish_protocols::e_mst_l2c_enter_table_result)
        room_calls_at_reply.push_back(host_player->room_calls().size());
  });
  EXPECT_TRUE(request(host_player, enter(kOpenRoom)));
  // Checked before the second request, whose reply would append another value to this vector.
  EXPECT_EQ(room_calls_at_reply, std::vector<std::size_t>{0}) << "the reply goes before the host hears";
  auto got = replies<fish_protocols::packetl2c_enter_table_result>(*host_player);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].result(), 1);
  EXPECT_EQ(got[0].roomid(), kOpenRoom);
  // The field has to be present and false. Reading the value alone would not tell an explicit
  // false from a field left unset.
  EXPECT_TRUE(got[0].has_isrecvgemreward());
  EXPECT_FALSE(got[0].isrecvgemreward());
  EXPECT_EQ(host_player->room_calls(), std::vector<std::string>{"enter 3"});
  ASSERT_NE(player(7100)->get_table(), nullptr);
  EXPECT_EQ(seats(table(kOpenRoom, 1))[0], 7100);

  // Being seated already gives result 2, and the host gets no second enter call. The earlier reply
  // is still in the list, so the new one is at index 1.
  EXPECT_TRUE(request(host_player, enter(kOpenRoom)));
  got = replies<fish_protocols::packetl2c_enter_table_result>(*host_player);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].result(), 2) << "already seated";
  EXPECT_EQ(host_player->room_calls().size(), 1u);
  EXPECT_EQ(seats(table(kOpenRoom, 1)), (std::vector<int32_t>{7100, 0, 0, 0})) << "seated once";
  // The lambda refers to local variables of this test, so the sink is cleared before they go out
  // of scope.
  host_player->set_sink({});
}

TEST_F(SeatingRoad, ChangeMovesOnlyWhereTheRoomAllowsIt) {
  auto host_player = add(7200);
  // The row belongs to the shared configuration table, and the lobby's rooms are governed by it.
  // It is edited in place to switch the permission, so the old value is kept and put back for the
  // tests that follow.
  auto* cfg = const_cast<Fish_RoomCFGData*>(Fish_RoomCFG::instance()->getData(kOpenRoom));
  ASSERT_NE(cfg, nullptr);
  const bool kept = cfg->mChangeTable;
  auto change = boost::make_shared<fish_protocols::packetc2l_change_table>();

  EXPECT_TRUE(request(host_player, change));
  auto got = replies<fish_protocols::packetl2c_change_table_result>(*host_player);
  ASSERT_EQ(got.size(), 1u);
  // An unseated player still gets a reply, but with the result field unset, which differs from the
  // explicit 2 of a refused change.
  EXPECT_FALSE(got[0].has_result()) << "unseated";

  // One player goes through the three outcomes in turn: unseated, refused by the flag and moved.
  // Each request adds one reply, so the sizes 1, 2 and 3 also show that no request is answered
  // twice.
  ASSERT_EQ(lobby->join_room(7200, kOpenRoom, 0), 1);
  cfg->mChangeTable = false;
  EXPECT_TRUE(request(host_player, change));
  got = replies<fish_protocols::packetl2c_change_table_result>(*host_player);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].result(), 2);
  EXPECT_EQ(seats(table(kOpenRoom, 1))[0], 7200) << "the seat is kept";

  cfg->mChangeTable = true;
  EXPECT_TRUE(request(host_player, change));
  got = replies<fish_protocols::packetl2c_change_table_result>(*host_player);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].result(), 1);
  // The old seat must read 0 and the new one must hold the id. Checking only the new table would
  // miss a player who was left behind in both.
  EXPECT_EQ(seats(table(kOpenRoom, 1))[0], 0);
  EXPECT_EQ(seats(table(kOpenRoom, 2))[0], 7200);

  // The condition room has one table: nowhere else to go.
  auto alone = add(7201, {1000, 2, 5, 2, false});
  ASSERT_EQ(lobby->join_room(7201, kConditionRoom, 0), 1);
  auto* one_table = const_cast<Fish_RoomCFGData*>(Fish_RoomCFG::instance()->getData(kConditionRoom));
  const bool kept_one = one_table->mChangeTable;
  // The flag is switched on here so that the refusal can only come from the lack of a second
  // table. The answer is the same 2 as for a room that forbids changing.
  one_table->mChangeTable = true;
  EXPECT_TRUE(request(alone, change));
  one_table->mChangeTable = kept_one;
  // Both flags go back before the next ASSERT, which would return from the function on failure and
  // skip the restore.
  cfg->mChangeTable = kept;
  ASSERT_EQ(replies<fish_protocols::packetl2c_change_table_result>(*alone).size(), 1u);
  EXPECT_EQ(replies<fish_protocols::packetl2c_change_table_result>(*alone)[0].result(), 2);
  EXPECT_EQ(seats(table(kConditionRoom, 1))[0], 7201);
}

TEST_F(SeatingRoad, LeaveAnswersTheBalancesAfterTheLeaveThenTellsTheHostOnce) {
  auto host_player = add(7300, {123456, 0, 10, 3, false});
  ASSERT_TRUE(request(host_player, enter(kOpenRoom)));
  auto leave = boost::make_shared<fish_protocols::packetc2l_leave_table>();
  EXPECT_TRUE(request(host_player, leave));
  auto got = replies<fish_protocols::packetl2c_leave_table_result>(*host_player);
  ASSERT_EQ(got.size(), 1u);
  // The expected values are read from the player after the request has finished, so the reply has
  // to carry the balances as they stand once the seat is given up.
  EXPECT_EQ(got[0].sync_gold(), player(7300)->get_gold_value());
  EXPECT_EQ(got[0].syncdbchip(), static_cast<int32_t>(player(7300)->get_chip()));
  EXPECT_EQ(got[0].playerexp(), player(7300)->Exp().get());
  EXPECT_EQ(player(7300)->get_table(), nullptr);
  EXPECT_EQ(host_player->room_calls(), (std::vector<std::string>{"enter 3", "leave 3"}));

  // Leaving without a seat returns true but sends no second reply and no second call to the host,
  // so a repeated request from a client does no harm to the room calls.
  EXPECT_TRUE(request(host_player, leave));
  EXPECT_EQ(replies<fish_protocols::packetl2c_leave_table_result>(*host_player).size(), 1u) << "again: nothing";
  EXPECT_EQ(host_player->room_calls().size(), 2u);
}

TEST_F(SeatingRoad, RoomListShowsEveryRoomWithItsScaledCount) {
  // Read once per module life: the rows are in place before the first list.
  auto& rows = Fish_BaseInfo::instance()->getMapData();
  // Equal minimum and maximum take the randomness out of the shown count. Each room must then show
  // 3 times its players plus 5, which is 3 * 2 + 5 = 11 for the open room with two seated and 5
  // for an empty one.
  rows["RoomOnlineMultiple"] = {"RoomOnlineMultiple", 3};
  rows["RoomOnlineMin"] = {"RoomOnlineMin", 5};
  rows["RoomOnlineMax"] = {"RoomOnlineMax", 5};
  auto host_player = add(7400);
  add(7401);
  ASSERT_EQ(lobby->join_room(7400, kOpenRoom, 0), 1);
  ASSERT_EQ(lobby->join_room(7401, kOpenRoom, 0), 1);
  EXPECT_TRUE(request(host_player, boost::make_shared<fish_protocols::packetc2l_get_room_info>()));
  const auto got = replies<fish_protocols::packetl2c_get_room_info_result>(*host_player);
  ASSERT_EQ(got.size(), 1u);
  std::vector<int32_t> ids;
  for (const auto& room : got[0].rooms()) {
    ids.push_back(room.roomid());
    const int32_t count = lobby->get_room(room.roomid())->get_player_count();
    EXPECT_EQ(room.player_count(), 3 * count + 5) << room.roomid();
    EXPECT_FALSE(room.has_leftsecond()) << room.roomid();
  }
  std::vector<int32_t> open;
  // The ids are compared as ordered lists, so the reply must name each of the lobby's rooms once
  // and in the lobby's own order.
  for (const auto& [id, room] : lobby->get_rooms()) open.push_back(id);
  EXPECT_EQ(ids, open);
  // Makes sure that a room with players took part. With empty rooms only, a wrong multiplier would
  // go unnoticed.
  EXPECT_EQ(lobby->get_room(kOpenRoom)->get_player_count(), 2);
}

TEST_F(SeatingRoad, RepliesGoUnderTheirHeldIdAndTableNoticesWithTheFlush) {
  auto first = add(7500);
  add(7501);
  ASSERT_EQ(lobby->join_room(7500, kOpenRoom, 1), 1);
  ASSERT_EQ(lobby->join_room(7501, kOpenRoom, 1), 1);
  tick(0.05);  // the seats' own notices leave first
  const std::size_t batches = host.table_batches().size();

  // The message type and the id disagree on purpose: a change-table reply is given the id of a
  // leave-table reply. send_msg has to go by the id held in the message and not by its type.
  auto reply = boost::make_shared<fish_protocols::packetl2c_change_table_result>();
  reply->set_packet_id(fish_protocols::e_mst_l2c_leave_table_result);
  EXPECT_EQ(first->send_msg(reply), first->send_packet(fish_protocols::e_mst_l2c_leave_table_result, reply));
  EXPECT_EQ(first->sent()[first->sent().size() - 2].packet_id, fish_protocols::e_mst_l2c_leave_table_result);

  logic_table& t = table(kOpenRoom, 1);
  t.broadcast(boost::make_shared<fish_protocols::packetl2c_change_headid_result>());
  t.broadcast(boost::make_shared<fish_protocols::packetl2c_goldfish_lottery_result>());
  t.broadcast(boost::make_shared<fish_protocols::packetl2c_use_item_result>());
  // 0.04 and 0.01 add up to the 0.05 that ends a flush period. The tick above finished the
  // previous period, so the notices wait through the first step and leave with the second.
  tick(0.04);
  EXPECT_EQ(host.table_batches().size(), batches) << "nobody before the flush";
  tick(0.01);
  // Three broadcasts make a single batch, addressed to both seated players and keeping the order
  // in which they were issued.
  ASSERT_EQ(host.table_batches().size(), batches + 1);
  EXPECT_EQ(host.table_batches().back().first, (std::vector<int32_t>{7500, 7501}));
  EXPECT_EQ(packet_ids(host.table_batches().back().second), (std::vector<int32_t>{16231, 16161, 15211}));
}

// Seeded random requests of the seating road and the state check (mutated bytes that still
// parse, random room ids, any order, seated or not): every answer is true, no player ever
// holds two seats, and every state check tells the seat the lobby holds.
TEST_F(SeatingRoad, RandomRequestsNeverSeatAPlayerTwice) {
  // The fixed seed makes a failing step repeatable. Each draw depends on the ones before it, so
  // adding or removing a call to rng() changes the whole run after that point.
  std::mt19937 rng(20261216);
  const int32_t kinds[] = {10001, 10002, 10003, 10004, 10113};
  // The list mixes rooms that exist with ids that do not, negative values, 65536 + 3 and the int32
  // minimum, so that both seating and refusals come up often.
  const int32_t rooms[] = {-1, 0, 1, 3, 5, 7, 8, 9, 99, 65536 + 3, std::numeric_limits<int32_t>::min()};
  std::vector<boost::shared_ptr<host::host_player>> players;
  for (int64_t id = 7600; id < 7604; ++id) players.push_back(add(id, {100000, 3, 10, 3, false}));
  auto* open_cfg = const_cast<Fish_RoomCFGData*>(Fish_RoomCFG::instance()->getData(kOpenRoom));
  const bool kept = open_cfg->mChangeTable;
  // Changing tables is allowed for the run, otherwise the change requests in the open room would
  // all be refused and would never move anybody.
  open_cfg->mChangeTable = true;
  int state_checks = 0;
  for (int step = 0; step < 600; ++step) {
    const auto& host_player = players[rng() % players.size()];
    const int32_t kind = kinds[rng() % std::size(kinds)];
    boost::shared_ptr<factory_base> factory = packet_manager::get_instance()->find_factory(kind);
    ASSERT_TRUE(factory);
    auto msg = boost::static_pointer_cast<google::protobuf::Message>(factory->create());
    if (auto* entry = dynamic_cast<fish_protocols::packetc2l_enter_table*>(msg.get())) {
      // About one entry in four gets a fully random 32-bit id. The rest draw from the list, since
      // random ids would almost never hit a real room.
      entry->set_roomid(rng() % 4 == 0 ? static_cast<int32_t>(rng()) : rooms[rng() % std::size(rooms)]);
    }
    std::string bytes = msg->SerializeAsString();
    // About a third of the non-empty messages get one byte overwritten. If the result no longer
    // parses, the unchanged message is sent instead, so the handler is called in every step and
    // always with a parsed message.
    if (!bytes.empty() && rng() % 3 == 0) {
      bytes[rng() % bytes.size()] = static_cast<char>(rng());
      auto mutated = boost::static_pointer_cast<google::protobuf::Message>(factory->create());
      if (mutated->ParseFromString(bytes)) msg = mutated;
    }
    EXPECT_TRUE(factory->dispatch(boost::shared_ptr<void>(), host_player, msg)) << step;
    if (kind == fish_protocols::e_mst_c2l_check_state) {
      // The snapshot tells the seat the lobby holds.
      const auto states = replies<fish_protocols::packetl2c_check_state_result>(*host_player);
      ASSERT_FALSE(states.empty()) << step;
      // The reply is compared with the player's own table: the in-table flag and the presence of a
      // room id must both agree with it, and the id must match when there is one.
      const auto* seat = player(host_player->get_player_id())->get_table();
      ASSERT_EQ(states.back().is_intable(), seat != nullptr) << step;
      ASSERT_EQ(states.back().has_roomid(), seat != nullptr) << step;
      if (seat) {
        ASSERT_EQ(states.back().roomid(), seat->get_room_cfg()->mRoomID) << step;
      }
      ++state_checks;
    }
    // The clock moves in roughly one step out of eight, so requests land both between flushes and
    // right after one.
    if (rng() % 8 == 0) tick(0.05);

    // The whole lobby is scanned after each step, for all four players and not just the one who
    // acted, since a wrong move could disturb somebody else's seat.
    for (const auto& p : players) {
      int held = 0;
      for (const auto& [room_id, room] : lobby->get_rooms())
        for (const auto& [table_id, table_ptr] : room->get_tables()) {
          const auto& seated = static_cast<const logic_table&>(*table_ptr);
          for (int seat = 0; seat < fish_space::i_player_table::kSeatCount; ++seat)
            held += seated.get_seat_player_id(seat) == p->get_player_id() ? 1 : 0;
        }
      ASSERT_LE(held, 1) << "step " << step << " player " << p->get_player_id();
      // The seat list and the player's table pointer are two records of the same fact. The check
      // fails in both directions: a seat without a pointer, and a pointer without a seat.
      ASSERT_EQ(held == 1, player(p->get_player_id())->get_table() != nullptr) << "step " << step;
    }
  }
  open_cfg->mChangeTable = kept;
}

// The ticket room: a copy of the open room filed as RoomID 10, and a VIP level whose
// ticket-room time is 600 s.
class TicketRoomList : public SeatingTest {
 protected:
  // The order matters. The configuration is loaded first, then the two rows are added, and only
  // then does the base fixture bring up the lobby, which builds its rooms from those rows. The
  // system manager starts last.
  void SetUp() override {
    // The first lobby of the process loads the tables; the rows must be there before it.
    if (!Fish_RoomCFG::instance()->getData(kOpenRoom)) (void)Fish_RoomCFG::instance()->load();
    ASSERT_NE(Fish_RoomCFG::instance()->getData(kOpenRoom), nullptr);
    // Taken as a copy, so changing the room id and the table count leaves the open room's row as
    // it was.
    Fish_RoomCFGData ticket = *Fish_RoomCFG::instance()->getData(kOpenRoom);
    ticket.mRoomID = fish_space::kTicketRoomId;
    ticket.mTableCount = 1;
    Fish_RoomCFG::instance()->getMapData()[fish_space::kTicketRoomId] = ticket;
    M_VIPProfitCFGData vip{};
    vip.mVipLv = 2;
    vip.mGoldenTurtleTime = 600;
    M_VIPProfitCFG::instance()->getMapData()[2] = vip;
    SeatingTest::SetUp();
    GlobalSysMgr::get_instance()->init();  // the engine's start creates the ticket room's system
  }
  // Runs in the reverse order of the set-up: the base fixture is torn down while the added rows
  // are still in the tables, and then both rows are erased so that later tests do not see a ticket
  // room.
  void TearDown() override {
    SeatingTest::TearDown();
    Fish_RoomCFG::instance()->getMapData().erase(fish_space::kTicketRoomId);
    M_VIPProfitCFG::instance()->getMapData().erase(2);
  }
};

// Without a cached record the time comes from item 244 while it is still running, and otherwise
// from the VIP row: an end 90 s ahead shows 90, while an end 5 s past falls back to 600. A VIP
// level without a row shows 0, and the field is still present. A cached record wins and is cut to
// whole seconds, 12.9 to 12, or held at the int32 maximum for 1e300.
TEST_F(TicketRoomList, OnlyTheTicketRoomShowsTheRequestersPlayTime) {
  auto tickets = GlobalSysMgr::get_instance()->get_sys<fish_ticket_grade::TicketGradeSys>();
  ASSERT_TRUE(tickets);
  const time_t now = ToolHelper::get_instance()->getTime();
  struct Case {
    const char* name;
    int64_t id;
    int32_t vip;
    int64_t item_end;   // item 244's end; 0: none held
    double cached;      // a record already held; negative: none
    int32_t shown;
  } cases[] = {
      {"new, VIP with a time", 7700, 2, 0, -1, 600},
      {"new, VIP without a row", 7701, 1, 0, -1, 0},
      {"new, item 244 ends in 90 s", 7702, 2, now + 90, -1, 90},
      {"new, item 244 ended", 7703, 2, now - 5, -1, 600},
      {"cached 12.9 s", 7704, 2, 0, 12.9, 12},
      {"cached beyond 32 bits", 7705, 2, 0, 1e300, std::numeric_limits<int32_t>::max()},
  };
  for (const Case& c : cases) {
    auto host_player = add(c.id, {100000, c.vip, 10, 3, false});
    if (c.item_end) {
      boost::shared_ptr<fish_space::logic_item> item = fish_space::logic_item::create();
      item->set_int(fish_space::logic_item::item_id, 244);
      item->set_int(fish_space::logic_item::item_count, 1);
      item->set_int(fish_space::logic_item::end_time, c.item_end);
      ASSERT_TRUE(player(c.id)->get_item_bag()->add_obj(item));
    }
    // The record is placed before the request, so the list must use its time instead of working
    // out a new one.
    if (c.cached >= 0) tickets->addPlayer(static_cast<int32_t>(c.id))->setRemainTime(c.cached);
    EXPECT_TRUE(request(host_player, boost::make_shared<fish_protocols::packetc2l_get_room_info>())) << c.name;
    const auto got = replies<fish_protocols::packetl2c_get_room_info_result>(*host_player);
    ASSERT_EQ(got.size(), 1u) << c.name;
    int with_seconds = 0;
    for (const auto& room : got[0].rooms()) {
      if (!room.has_leftsecond()) continue;
      ++with_seconds;
      EXPECT_EQ(room.roomid(), fish_space::kTicketRoomId) << c.name;
      // One second of tolerance covers the clock moving on between reading now and answering the
      // request.
      EXPECT_NEAR(room.leftsecond(), c.shown, 1) << c.name;
    }
    EXPECT_EQ(with_seconds, 1) << c.name;

    // A new record is kept for the player, made for today.
    auto record = tickets->findPlayer(static_cast<int32_t>(c.id));
    ASSERT_TRUE(record) << c.name;
    // A cached record was made by the test through addPlayer, so the checks on how a new record is
    // filled in do not apply to it.
    if (c.cached >= 0) continue;
    EXPECT_EQ(record->playerId->get(), static_cast<int32_t>(c.id)) << c.name;
    EXPECT_EQ(record->nickName->get(), "p" + std::to_string(c.id)) << c.name;
    const time_t today = ToolHelper::get_instance()->getTodayZeroTime();
    EXPECT_EQ(record->genTime->get(), today) << c.name;
    EXPECT_EQ(record->curRechargeTime->get(), today) << c.name;
    // The two earlier recharge marks lie one and two days of 86400 s before today's zero hour.
    EXPECT_EQ(record->lastRechargeRecordTime->get(), today - 86400) << c.name;
    EXPECT_EQ(record->lastlastRechargeRecordTime->get(), today - 2 * 86400) << c.name;
    // Compares the pointers: a later lookup must return the record made by the room list and not
    // build another one.
    EXPECT_EQ(tickets->getPlayer(player(c.id).get()), record) << "cached: " << c.name;
  }
  EXPECT_FALSE(tickets->getPlayer(nullptr));
}

TEST(SeatingConstants, AMissingRowIsLoggedOnceAndReadsItsFallback) {
  ErrorLines log;
  set_logger(&log);
  fish_space::kept_base_info multiple{"NoSuchOnlineRow", 1};
  EXPECT_EQ(multiple.get(), 1);
  // The row now exists with 9, yet the value stays 1. The fallback is kept like a value that was
  // read, and the single log line checked below shows that the table is not searched again.
  Fish_BaseInfo::instance()->getMapData()["NoSuchOnlineRow"] = {"NoSuchOnlineRow", 9};
  EXPECT_EQ(multiple.get(), 1) << "kept from the first read";
  set_logger(nullptr);
  Fish_BaseInfo::instance()->getMapData().erase("NoSuchOnlineRow");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("NoSuchOnlineRow"), std::string::npos) << log.lines[0];

  // Created before its row is added and still reads 42, so the lookup happens at the first get()
  // and not in the constructor. The change to 43 afterwards has no effect.
  fish_space::kept_base_info present{"RoomOnlineProbe", 0};
  Fish_BaseInfo::instance()->getMapData()["RoomOnlineProbe"] = {"RoomOnlineProbe", 42};
  EXPECT_EQ(present.get(), 42);
  Fish_BaseInfo::instance()->getMapData()["RoomOnlineProbe"] = {"RoomOnlineProbe", 43};
  EXPECT_EQ(present.get(), 42);
  Fish_BaseInfo::instance()->getMapData().erase("RoomOnlineProbe");
}

TEST(SeatingArithmetic, SwappedBoundsStillDrawWithinThem) {
  bool low_seen = false;
  bool high_seen = false;
  for (int i = 0; i < 400; ++i) {
    // The minimum 10 is larger than the maximum 5. The result must still lie between 3 * 2 + 5 =
    // 11 and 3 * 2 + 10 = 16, both included.
    const int32_t shown = fish_space::draw_shown_count(2, 3, 10, 5);
    ASSERT_GE(shown, 3 * 2 + 5);
    ASSERT_LE(shown, 3 * 2 + 10);
    // Seeing both ends shows that the range is closed. If the six values are equally likely, 400
    // draws miss a given one with a chance of about 1 in 10 to the 31st.
    low_seen = low_seen || shown == 11;
    high_seen = high_seen || shown == 16;
  }
  EXPECT_TRUE(low_seen && high_seen);
  // Equal bounds leave one possible value, 3 * 2 + 5 = 11.
  EXPECT_EQ(fish_space::draw_shown_count(2, 3, 5, 5), 11);
}

TEST(SeatingArithmetic, CountsWrapAndSecondsSaturate) {
  EXPECT_EQ(fish_space::shown_count(2, 3, 5), 11);
  // The product does not fit in 32 bits. Written with unsigned operands it wraps modulo 2 to the
  // 32nd, which is well defined and gives 2147418113, while the same signed multiplication would
  // be undefined behaviour.
  EXPECT_EQ(fish_space::shown_count(65535, std::numeric_limits<int32_t>::max(), 0),
            static_cast<int32_t>(65535u * 2147483647u));
  EXPECT_EQ(fish_space::shown_count(0, 7, -4), -4);
  // Fractions are cut towards zero on both sides, so -12.9 gives -12 and not -13. Values beyond
  // int32 stop at its limits and NaN becomes 0, because converting any of these to int32_t
  // directly is undefined in C++.
  const struct {
    double in;
    int32_t out;
  } seconds[] = {{12.9, 12}, {-12.9, -12}, {1e300, std::numeric_limits<int32_t>::max()},
                 {-1e300, std::numeric_limits<int32_t>::min()}, {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const auto& s : seconds) EXPECT_EQ(fish_space::saturated_seconds(s.in), s.out) << s.in;
}

}  // namespace
}  // namespace seating_test
