// The play suites' world: the seating lobby with room 3 playing as RoomType 1 with
// experience, and rooms 2 (the medium grade room) and 4 (a room that keeps power and room
// rate) beside it; bag items for the starter gift and the item shot; bullet power 2 needs
// VIP 3 and power 3 VIP 5. A player is seated through the lobby with the table's queue
// and its host records emptied. Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "fish_logic.pb.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/player_proxy.h"
#include "proc_requests.h"
#include "seating_fixture.h"
#include "host/host_records.h"

namespace play_test {

inline constexpr int kPlayRoom = 3;
inline constexpr int kMediumRoom = 2;
inline constexpr int kFixedRoom = 4;
inline constexpr int32_t kBagItem = 801;
inline constexpr int32_t kTripleWing = 91;
inline constexpr int32_t kAttrCreateTime = 37;
// The fish kinds, each of score 10.
inline constexpr int32_t kCertainKill = 201;
inline constexpr int32_t kNeverKilled = 202;
inline constexpr int32_t kBombFish = 203;  // "Type" 11: its kill caps the bullet for a bomb settlement
inline constexpr int32_t kFishScore = 10;

// The default proxy's money rules, counting the settled shots.
class counting_proxy final : public fish_space::FishPlayerProxyBase {
 public:
  bool changeGold(fish_space::logic_player* player, int64_t delta, int32_t reason, bool notify) override {
    return player->change_gold(delta, reason, notify);
  }
  int64_t getGold(fish_space::logic_player* player) override { return player->get_gold(); }
  void onBulletUsed(fish_space::logic_player*) override { ++used; }
  int used = 0;
};

class PlayTest : public seating_test::SeatingTest {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Player `id` entered with `gold` and `vip`, turret level 4 (open rate 100), created at
  // `created`, seated in `room` (not seated for room 0), the table's queue and the host
  // player's records emptied.
  boost::shared_ptr<host::host_player> seat(int64_t id, int room = kPlayRoom, int64_t gold = 10000, int32_t vip = 0,
                                            int64_t created = 1598925600);
  // The ids of the packets sent to the host player since `seat` (or since mark_sent).
  std::vector<int32_t> sent_since_seat(const host::host_player& p) const;
  void mark_sent(const host::host_player& p) { sent_marks_[&p] = p.sent().size(); }
  // A fish of `kind` on a 30 s route in the scene of `room`'s table 1: its id.
  int32_t make_fish(int32_t kind, int room = kPlayRoom);
  bool fish_alive(int32_t fish_id, int room = kPlayRoom);
  // Installs a counting proxy in the player; it lives as long as the player keeps it.
  counting_proxy& count_shots(int64_t id);
  // The packets the table has queued since the last flush, of type R.
  template <class R>
  std::vector<R> queued(int room) {
    std::vector<R> out;
    for (const msg_packet_one& q : table(room, 1).queued()) {
      if (q.packet_id != R::default_instance().packet_id()) continue;
      out.emplace_back();
      out.back().CopyFrom(*q.msg);
    }
    return out;
  }
  // Every event payload of `id` (its ints) since SetUp.
  const std::vector<std::vector<int>>& events(int id) { return events_[id]; }
  void clear_events() { events_.clear(); }
  static boost::shared_ptr<fish_protocols::packetc2l_manual_fire> shot(int32_t bullet_id, int32_t rate = 10,
                                                                       int32_t room_rate = 1, int32_t power = 1);
  static void give_triple_violence(fish_space::logic_player& p);

 private:
  std::map<int, std::vector<std::vector<int>>> events_;
  std::vector<std::pair<int, int>> handles_;
  std::map<const host::host_player*, std::size_t> sent_marks_;
};

}  // namespace play_test
