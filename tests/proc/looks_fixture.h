// The look suites' world: the play suites' rooms with heads and frames (item categories 5
// and 6), a turret and a wing with additions, a turret whose candidates are used up, and
// the addition items; requests go through the packet registry as the host sends them.
// Test thread only.
#pragma once

#include <boost/make_shared.hpp>

#include <cstdint>
#include <map>
#include <vector>

#include "fish_protocol.pb.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "play_fixture.h"
#include "proc_requests.h"
#include "host/host_records.h"

namespace looks_test {

inline constexpr int32_t kHead = 1301;
inline constexpr int32_t kOtherHead = 1302;
inline constexpr int32_t kFrame = 1401;
// Turrets: one whose additions draw from rows 51 and 52, one whose only row is used up.
inline constexpr int32_t kAdditionTurret = 5;
inline constexpr int32_t kSpentTurret = 6;
// A wing whose additions draw from rows 71 and 72, three draws a level.
inline constexpr int32_t kAdditionWing = 2;
inline constexpr int32_t kLevelItem = 50;  // a turret draw costs 2, a wing's first 1
inline constexpr int32_t kRollItem = 51;   // a wing's further draws cost 1
inline constexpr int32_t kTurretCost = 2;
inline constexpr int32_t kWingResetValue = 3;
inline constexpr int32_t kTurretKind = 1;
inline constexpr int32_t kWingKind = 2;

// What a player holds: each bag item's count, gold, diamonds and tickets.
struct holdings {
  std::map<int32_t, int64_t> items;
  int64_t gold = 0, diamonds = 0, tickets = 0;
  bool operator==(const holdings& o) const {
    return items == o.items && gold == o.gold && diamonds == o.diamonds && tickets == o.tickets;
  }
};

class LooksTest : public play_test::PlayTest {
 protected:
  void SetUp() override;

  static holdings holdings_of(fish_space::logic_player& p);
  static boost::shared_ptr<fish_space::TurretMgr> turrets(int64_t id, const LooksTest& t) {
    return t.player(id)->get_turret_mgr();
  }
  // The replies of type R the host player received since the last mark_sent.
  template <class R>
  std::vector<R> replies_since(const host::host_player& p) const {
    std::vector<R> out;
    const std::vector<int32_t> ids = sent_since_seat(p);
    const std::size_t first = p.sent().size() - ids.size();
    for (std::size_t i = first; i < p.sent().size(); ++i) {
      if (p.sent()[i].packet_id != R::default_instance().packet_id()) continue;
      out.emplace_back();
      EXPECT_TRUE(out.back().ParseFromString(p.sent()[i].body));
    }
    return out;
  }
};

}  // namespace looks_test
