// The game systems the registries create, each with its type id. A system's own issue
// replaces its line here by the class with its behaviour; until then a system is the
// bare class: its type id and the default hooks of game_sys_base.
#pragma once

#include "game_brinemor/player/player_systems.h"
#include "game_brinemor/player/turret_mgr.h"
#include "sshare/frame/enable_obj_pool.h"
#include "sshare/module/game_sys_base.h"

#define GAME_SYSTEM(name, id)                  \
  class name : public game_sys_base {          \
    GAME_SYS_TYPE(id)                          \
  };
// Per-player systems come from their class's pool; the two spellings keep each class's
// order of bases.
#define GAME_PLAYER_SYSTEM_SYS_FIRST(name, id)                          \
  class name : public game_sys_base, public EnableObjPool<name> {      \
    GAME_SYS_TYPE(id)                                                   \
  };
#define GAME_PLAYER_SYSTEM_POOL_FIRST(name, id)                         \
  class name : public EnableObjPool<name>, public game_sys_base {      \
    GAME_SYS_TYPE(id)                                                   \
  };

// Server-wide systems.
namespace fish_medium_grade { GAME_SYSTEM(MediumGradeSys, 29) }
namespace fish_high_grade { GAME_SYSTEM(HighGradeSys, 31) }
namespace fish_armedshark_grade { GAME_SYSTEM(ArmedSharkGradeSys, 32) }
namespace fish_legendaryfish_grade { GAME_SYSTEM(LegendaryFishGradeSys, 33) }
namespace fish_dragon_grade { GAME_SYSTEM(DragonGradeSys, 20) }
namespace fish_mythical_grade { GAME_SYSTEM(MythicalGradeSys, 34) }
namespace fish_ticket_grade { GAME_SYSTEM(TicketGradeSys, 30) }
GAME_SYSTEM(QualifyingSys, 24)
GAME_SYSTEM(FishPumpSys, 9)
GAME_SYSTEM(TorpedoSys, 12)
GAME_SYSTEM(DataSys, 14)
GAME_SYSTEM(ChipPalaceSys, 21)
GAME_SYSTEM(TorpedoActivitySys, 18)
GAME_SYSTEM(SouthSeaTreasureHuntSys, 37)
GAME_SYSTEM(NationalDayActivitySys, 22)
GAME_SYSTEM(KillCrabActivitySys, 39)
GAME_SYSTEM(GameRankSys, 13)
GAME_SYSTEM(LuckyLotterySys, 41)
GAME_SYSTEM(GrandPrixSys, 2)
GAME_SYSTEM(FishDropSys, 50)
GAME_SYSTEM(RankRobotSys, 47)
GAME_SYSTEM(OperationActivitySys, 1)
GAME_SYSTEM(ArenaMatchSys, 3)
GAME_SYSTEM(FreedomMatchSys, 4)
GAME_SYSTEM(ServerToolSys, 54)

// Per-player systems; those that keep fields in the player document are in
// game_brinemor/player/player_systems.h and turret_mgr.h.
GAME_PLAYER_SYSTEM_SYS_FIRST(PlayerStatMgr, 5)
GAME_PLAYER_SYSTEM_SYS_FIRST(DropRateMgr, 6)
GAME_PLAYER_SYSTEM_POOL_FIRST(KillAndSendScoreMgr, 11)
GAME_PLAYER_SYSTEM_POOL_FIRST(MysteriousShellMgr, 44)
GAME_PLAYER_SYSTEM_POOL_FIRST(DiceGameMgr, 45)
GAME_PLAYER_SYSTEM_POOL_FIRST(EggTreasureMgr, 46)
GAME_PLAYER_SYSTEM_POOL_FIRST(TreasureBowlMgr, 52)
GAME_PLAYER_SYSTEM_POOL_FIRST(FloodDragonFlyMgr, 51)
