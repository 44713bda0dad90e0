// NewPlayerRecordMgr: the new-player guide record (a per-player system class of type id
// 38 that is created nowhere: its record lives in the player's saved "NewPlayerCheckMap").
// Its static steps note what a player reaches on its registration day, each once per
// player by its bit, and announce it to the statistics with event 10 {49, step}. The
// scene's fire and kill roads call the steps of the first shots and kills, the turret-level
// rewards those of the first rises, the scene-information handler, the item use, the
// next-day gift and the medium-grade exchange the others. Game thread only.
#pragma once

#include "sshare/frame/enable_obj_pool.h"
#include "sshare/module/game_sys_base.h"

namespace fish_space {
class logic_player;
}

class NewPlayerRecordMgr : public game_sys_base, public EnableObjPool<NewPlayerRecordMgr> {
  GAME_SYS_TYPE(38)

 public:
  bool load() override { return true; }
  void create_new() override { (void)load(); }

  // Step 2 (bit 0x2): the first shots. Step 3 (bit 0x4): the first kills. Nothing for a
  // null player, when the bit is set or outside the registration day (register days not
  // 0). They run on every shot and kill of a low-level player: a set bit ends them at once.
  static void newPlayerRecordStep2(fish_space::logic_player* player);
  static void newPlayerRecordStep3(fish_space::logic_player* player);
  // Whether step 2's bit is set, so the step records nothing: a field of the player.
  static bool firstShotsRecorded(const fish_space::logic_player& player);
  // Step 10 (bit 0x80): the first scene shown at a table.
  static void newPlayerRecordStep10(fish_space::logic_player* player);
  // Step 11 (bit 0x100): the first lock card used.
  static void newPlayerRecordStep11(fish_space::logic_player* player);
  // Step 7: the next-day gift received; announced on every call (no bit, no day test).
  static void newPlayerRecordStep7(fish_space::logic_player* player);
  // Step 15 (bit 0x200): the first medium-grade exchange.
  static void newPlayerRecordStep15(fish_space::logic_player* player);
  // The turret's rises of the registration day: the first is step 4 (bit 0x8), the second
  // step 5 (bit 0x10), later ones record nothing.
  static void newPlayerRecordStep16(fish_space::logic_player* player);
};
