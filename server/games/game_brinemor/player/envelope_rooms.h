// envelope_rooms: what the core asks of the player's red envelopes, a per-player system of
// type id 43 that the red-envelope feature implements: the state check
// and the envelope reward (proc/) read the rooms, the fire road (scene/scene_fire) adds a
// shot's gold. Looked up with get_sys<envelope_rooms> on the player. Host's calling thread
// only.
#pragma once

#include <cstdint>
#include <vector>

#include "sshare/module/game_sys_base.h"

class envelope_rooms : public game_sys_base {
 public:
  static constexpr uint16_t kSysType = 43;
  static uint16_t sys_type() { return kSysType; }

  // One room's progress as the client is shown it.
  struct envelope_info {
    int32_t roomid = 0;
    int32_t gear = 0;
    int32_t acc = 0;
  };
  // 2, out untouched, without a player. Else every envelope room whose gear lies beyond its
  // RedQuantity list is set to gear 0 (finished; "redpacketCheck" marked changed), then one
  // {room, gear, acc} per envelope room is appended in ascending room id; 1.
  virtual int fillRedEnvelopeInfo(std::vector<envelope_info>& out) = 0;
  // Opens the envelope of the current room's reached gear: 1 with rewardIndex the drawn
  // row's Id, 2 with rewardIndex untouched and nothing changed.
  virtual int receiveReward(int32_t& rewardIndex) = 0;
  // Whether the current room's gear is reached; while it is not, the fire road adds each
  // gold-charged shot's cost to the pending gold. May make the room's element (gear 1).
  virtual bool isGearReached() = 0;
  // Gold spent at the current table, not yet added to the room's "acc".
  virtual int32_t getPendingAcc() const = 0;
  // A shot's gold toward the current room's gear (wraps as signed 32-bit).
  virtual void addPendingAcc(int32_t gold) = 0;
};
