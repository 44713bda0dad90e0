/*
 * Builds the server-wide systems and one player's systems from two fixed tables of maker
 * functions. Both paths work alike: every system of the table is made and registered in table
 * order, and init_all_sys runs only once the registry is full.
 */
#include "game_brinemor/engine/global_sys_mgr.h"

#include <boost/make_shared.hpp>

#include "game_brinemor/systems/game_systems.h"

namespace {

using make_sys = boost::shared_ptr<game_sys_base> (*)();

// Makes a new object on each call and returns it as the base type, so that all makers share one
// signature.
template <class T>
boost::shared_ptr<game_sys_base> make_global() {
  return boost::make_shared<T>();
}

// Leaves the making to the class's own create(), which is how a player's systems come from their
// pools.
template <class T>
boost::shared_ptr<game_sys_base> make_pooled() {
  return T::create();
}

// Creation order; hooks run in type-id order regardless.
const make_sys kGlobalSystems[] = {
    make_global<fish_medium_grade::MediumGradeSys>,
    make_global<fish_high_grade::HighGradeSys>,
    make_global<fish_armedshark_grade::ArmedSharkGradeSys>,
    make_global<fish_legendaryfish_grade::LegendaryFishGradeSys>,
    make_global<fish_dragon_grade::DragonGradeSys>,
    make_global<fish_mythical_grade::MythicalGradeSys>,
    make_global<fish_ticket_grade::TicketGradeSys>,
    make_global<QualifyingSys>,
    make_global<FishPumpSys>,
    make_global<TorpedoSys>,
    make_global<DataSys>,
    make_global<ChipPalaceSys>,
    make_global<TorpedoActivitySys>,
    make_global<SouthSeaTreasureHuntSys>,
    make_global<NationalDayActivitySys>,
    make_global<KillCrabActivitySys>,
    make_global<GameRankSys>,
    make_global<LuckyLotterySys>,
    make_global<GrandPrixSys>,
    make_global<FishDropSys>,
    make_global<RankRobotSys>,
    make_global<OperationActivitySys>,
    make_global<ArenaMatchSys>,
    make_global<FreedomMatchSys>,
    make_global<ServerToolSys>,
};

// Read row by row, left to right: PlayerStatMgr is created first and RoomWeightMgr last. A class
// missing here is not created for players.
const make_sys kPlayerSystems[] = {
    make_pooled<PlayerStatMgr>,      make_pooled<DropRateMgr>,       make_pooled<BenefitsMgr>,
    make_pooled<KillAndSendScoreMgr>, make_pooled<PlayerLottery>,    make_pooled<RedEnvelopeMgr>,
    make_pooled<MysteriousShellMgr>, make_pooled<DiceGameMgr>,       make_pooled<EggTreasureMgr>,
    make_pooled<LegendaryShopMgr>,   make_pooled<TreasureBowlMgr>,   make_pooled<FloodDragonFlyMgr>,
    make_pooled<fish_space::TurretMgr>, make_pooled<RoomWeightMgr>,
};

}  // namespace

// The constructor calls this, so the first use of the singleton already creates the whole set.
void GlobalSysMgr::init() {
  for (make_sys make : kGlobalSystems) regedit_sys(make());
  init_all_sys();
}

void create_player_systems(game_sys_mgr& registry) {
  for (make_sys make : kPlayerSystems) registry.regedit_sys(make());
  registry.init_all_sys();
}
