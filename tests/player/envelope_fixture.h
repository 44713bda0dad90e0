// The red envelopes' and the weight gears' world: the seating lobby over
// tests/fixtures/envelope/ (rooms 2 and 5 hold red envelopes of targets 500 and 1000, room
// 3 none; 6 and 9 are the giant-shark and mythical rooms of the weight gears; the envelope
// lottery pays row 2, 777 gold; the gear parameters of Fish_BaseInfo), with the red
// envelopes' table-left subscription made. Test thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <vector>

#include "game_brinemor/systems/red_envelope/red_envelope_mgr.h"
#include "host/host_records.h"
#include "seating_fixture.h"
#include "sshare/db/bson_doc.h"

namespace envelope_test {

inline constexpr int kEnvelopeRoom = 2;
inline constexpr int kOtherEnvelopeRoom = 5;
inline constexpr int kPlainRoom = 3;
inline constexpr int kSharkRoom = 6;
inline constexpr int kMythicalRoom = 9;
inline constexpr int32_t kAttrCreateTime = 37;
inline constexpr int64_t kCreated = 1598925600;  // 2020-09-01 10:00 at UTC+8
inline constexpr int32_t kDrawnRow = 2;
inline constexpr int32_t kDrawnGold = 777;

class EnvelopeTest : public seating_test::SeatingTest {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;

  // Player `id` entered with gold and turret level 4 (rate 100), created at kCreated,
  // seated at table 1 of `room` (not seated for room 0) with room rate `room_rate`, its
  // host records emptied.
  boost::shared_ptr<host::host_player> seat(int64_t id, int room, int32_t room_rate = 1);
  RedEnvelopeMgr& envelopes(int64_t id);
  RedEnvelopeMap& map(int64_t id);
  // One ordinary shot of rate 10 at the player's room rate through the registry.
  void fire(const boost::shared_ptr<host::host_player>& host, int32_t bullet_id);
  // The player's stored "redpacketCheck" as {roomid, geer, acc} lists.
  std::vector<std::vector<int32_t>> stored_envelopes(int64_t id);
  // The player's stored document.
  bson_doc stored_player(int64_t id);
};

}  // namespace envelope_test
