// RedEnvelopeMgr: the per-player system of the player's red envelopes (type id 43), taken
// from its pool by create_player_systems. Its init declares "redpacketCheck" (one
// {"roomid", "geer", "acc"} per room, written with the player's store: the map's owner key
// is never set), "CurRedEnvelopeRoomIndex" and "CurRedEnvelopeGeer" on the player
// document. Host's calling thread only.
#pragma once

#include "game_brinemor/player/player_document_fields.h"
#include "sshare/frame/enable_obj_pool.h"

class RedEnvelopeItem : public fish_space::row_object, public EnableObjPool<RedEnvelopeItem> {
 public:
  enum : std::size_t { roomid, geer, acc };
  RedEnvelopeItem();
};

class RedEnvelopeMap : public fish_space::row_container<RedEnvelopeItem>, public EnableObjPool<RedEnvelopeMap> {
 public:
  RedEnvelopeMap() : fish_space::row_container<RedEnvelopeItem>("redpacketCheck", "roomid") {}
};

class RedEnvelopeMgr : public EnableObjPool<RedEnvelopeMgr>, public game_sys_base, public fish_space::player_document_fields {
  GAME_SYS_TYPE(43)
 public:
  enum : std::size_t { redpacketCheck, CurRedEnvelopeRoomIndex, CurRedEnvelopeGeer };
  void init() override;

  // The gold this player has fired since the envelope gear was last reached; the scene
  // adds each ordinary shot's cost while isGearReached is false. In memory only.
  bool isGearReached() const { return false; }
  void addFiredGold(int64_t gold) { fired_gold_ += gold; }
  int64_t getFiredGold() const { return fired_gold_; }

 private:
  int64_t fired_gold_ = 0;
};
