// RedEnvelopeMgr: the per-player system of the player's red envelopes (type id 43), taken
// from its pool by create_player_systems. In every room whose Fish_RoomCFG row has a
// non-zero "RedPackage", the gold of the player's shots is progress toward the gear targets
// of the row's "RedQuantity"; a reached gear opens one envelope (a weighted draw over
// Fish_RedPackagelotteryCFG, paid with reason 126), and after the last gear the room is
// finished (gear 0) for good. Its init declares "redpacketCheck" (one {"roomid", "geer",
// "acc"} per room, written with the player's store: the map's owner key is never set),
// "CurRedEnvelopeRoomIndex" and "CurRedEnvelopeGeer" on the player document. The core
// reaches it through its door (player/envelope_rooms.h); the feature's table-left
// subscriber calls onLeaveTable. Host's calling thread only.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "game_brinemor/base/player_document_fields.h"
#include "game_brinemor/player/envelope_rooms.h"
#include "sshare/frame/enable_obj_pool.h"

struct Fish_RoomCFGData;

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
  // "acc" += amount (wraps as signed 32-bit); a room without an element gets {room, 1, amount}.
  void addAcc(uint8_t room, int32_t amount);
  // "geer" += 1 and "acc" := 0; a room without an element gets {room, 2, 0}.
  void nextGear(uint8_t room);
  // "geer" := gear and "acc" := 0; a room without an element gets {room, gear, 0}.
  void setGear(uint8_t room, int32_t gear);

 private:
  // The room's element, made as {room, gear, acc} when absent; null when it cannot be made.
  RedEnvelopeItem* element(uint8_t room, int32_t gear, int32_t acc);
};

class RedEnvelopeMgr : public EnableObjPool<RedEnvelopeMgr>, public envelope_rooms, public fish_space::player_document_fields {
  GAME_SYS_TYPE(kSysType)
 public:
  enum : std::size_t { redpacketCheck, CurRedEnvelopeRoomIndex, CurRedEnvelopeGeer };
  // Seconds of heartbeat after which pending gold reaches "acc".
  static constexpr double kFlushSeconds = 120.0;
  static constexpr int32_t kRewardReason = 126;

  void init() override;
  // Pending gold reaches the room's "acc" on the first tick after more than 120 s, and the
  // opened envelopes are written to the log database.
  void heartbeat(double elapsed) override;
  // Midnight: pending gold (also none, which makes the room's element) reaches "acc".
  void on_new_day() override;
  // The player leaves its table (still seated): pending gold reaches "acc" and the opened
  // envelopes are written. Virtual so tests can register a recording manager.
  virtual void onLeaveTable();

  // As the door says. Virtual so tests can register a recording manager.
  int fillRedEnvelopeInfo(std::vector<envelope_info>& out) override;
  // Opens the envelope of the current room's reached gear: 1 with rewardIndex the drawn
  // row's Id, the row's item paid and the room at its next gear (0 after the last one).
  // 2 with rewardIndex untouched and nothing paid when the player is not seated, the room
  // is finished or its gear lies beyond its list, the target is not reached, or the
  // lottery table has no positive weight.
  int receiveReward(int32_t& rewardIndex) override;
  // Not seated: false. Otherwise true outside an envelope room, in a finished room or at a
  // gear beyond the room's list; else whether acc + pending gold reaches the gear's target.
  bool isGearReached() override;

  int32_t getPendingAcc() const override { return pendingAcc; }
  // A shot's gold toward the current room's gear (wraps as signed 32-bit).
  void addPendingAcc(int32_t gold) override {
    const bool was_empty = pendingAcc == 0;
    pendingAcc = static_cast<int32_t>(static_cast<uint32_t>(pendingAcc) + static_cast<uint32_t>(gold));
    if (was_empty) wake_tick();
  }

  // The opened envelopes not yet written, as one "$inc" upsert of "index_<room>gear_<gear>"
  // by 1 each into "pumpNewPlayerRedPacket" under {"time": the local midnight of the
  // player's creation day, "channel": "%06d"}; nothing when none was opened.
  void writeReceiveLog();

 private:
  // The RoomIDs (low byte) whose Fish_RoomCFG row has a non-zero RedPackage, taken at init.
  void takeEnvelopeRooms();
  RedEnvelopeMap* envelopeMap();
  // The Fish_RoomCFG row of the seated player's room; null when there is no player or no table.
  const Fish_RoomCFGData* seatedRow() const;
  // The seated player's room (low byte); false when there is no player or no table.
  bool seatedRoom(uint8_t& room) const;
  // Pending gold into the seated room's "acc"; false (nothing done) when not seated.
  bool flush();

  int32_t pendingAcc = 0;
  double flushTimer = 0.0;
  std::set<uint8_t> envelopeRooms;
  std::map<uint8_t, std::vector<uint8_t>> receivedGears;
};
