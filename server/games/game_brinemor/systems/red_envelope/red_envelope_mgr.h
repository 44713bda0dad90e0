// RedEnvelopeMgr: the per-player system of the player's red envelopes (type id 43), taken
// from its pool by create_player_systems. Its init declares "redpacketCheck" (one
// {"roomid", "geer", "acc"} per room, written with the player's store: the map's owner key
// is never set), "CurRedEnvelopeRoomIndex" and "CurRedEnvelopeGeer" on the player
// document. The core reaches it through its door (player/envelope_rooms.h). Host's calling
// thread only.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "game_brinemor/base/player_document_fields.h"
#include "game_brinemor/player/envelope_rooms.h"
#include "sshare/frame/enable_obj_pool.h"

class RedEnvelopeItem : public fish_space::row_object, public EnableObjPool<RedEnvelopeItem> {
 public:
  enum : std::size_t { roomid, geer, acc };
  RedEnvelopeItem();
};

class RedEnvelopeMap : public fish_space::row_container<RedEnvelopeItem>, public EnableObjPool<RedEnvelopeMap> {
 public:
  RedEnvelopeMap() : fish_space::row_container<RedEnvelopeItem>("redpacketCheck", "roomid") {}

  // The room's "geer"; a room without an element first gets {room, 1, 0}.
  int32_t getGear(uint8_t room);
  // The room's "acc"; 0 without an element.
  int32_t getAcc(uint8_t room) const;
  // "geer" := gear and "acc" := 0; a room without an element gets {room, gear, 0}.
  void setGear(uint8_t room, int32_t gear);
};

class RedEnvelopeMgr : public EnableObjPool<RedEnvelopeMgr>, public envelope_rooms, public fish_space::player_document_fields {
  GAME_SYS_TYPE(kSysType)
 public:
  enum : std::size_t { redpacketCheck, CurRedEnvelopeRoomIndex, CurRedEnvelopeGeer };
  void init() override;

  // As the door says. Virtual so tests can register a recording manager.
  int fillRedEnvelopeInfo(std::vector<envelope_info>& out) override;
  // Opens the envelope of the current room's reached gear: 1 with rewardIndex the drawn
  // row's Id, 2 with rewardIndex untouched and nothing changed. No gear is ever reached
  // here (isGearReached): 2.
  int receiveReward(int32_t& /*rewardIndex*/) override { return 2; }
  // Whether the current room's gear is reached; while it is not, the scene's fire step
  // adds each gold-charged shot's cost to the pending gold. Not built yet: never.
  bool isGearReached() const override { return false; }

  int32_t getPendingAcc() const override { return pendingAcc; }
  // A shot's gold toward the current room's gear (wraps as signed 32-bit).
  void addPendingAcc(int32_t gold) override {
    pendingAcc = static_cast<int32_t>(static_cast<uint32_t>(pendingAcc) + static_cast<uint32_t>(gold));
  }

 private:
  // The RoomIDs (low byte) whose Fish_RoomCFG row has a non-zero RedPackage, taken at init.
  void takeEnvelopeRooms();
  RedEnvelopeMap* envelopeMap();

  int32_t pendingAcc = 0;
  std::set<uint8_t> envelopeRooms;
};
