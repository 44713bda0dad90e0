/*
 * Holds the registry of XML tables, through which code can load, reload or count the rows of a
 * table without naming its class. The entry template wraps the singleton calls of a table class in
 * function values, and kTables collects one such record per class. game_tables hands out the whole
 * list, find_table picks one record by name, and table_entry::load builds the file path from that
 * name and passes it to the record's loader. The records are constants; the rows live in each
 * class's singleton, so a load through a record changes what readers of Table::instance() see.
 */
#include "game_brinemor/tables/table_list.h"

#include "game_brinemor/tables/odds2_buff.h"
#include "game_brinemor/tables/odds2_daybuff.h"
#include "game_brinemor/tables/odds2_hitcoefficient.h"
#include "game_brinemor/tables/odds2_info.h"
#include "game_brinemor/tables/odds2_profit.h"
#include "game_brinemor/tables/odds2_room.h"
#include "game_brinemor/tables/odds2_vip.h"
#include "game_brinemor/tables/fish_activitykillcrablifevaluecfg.h"
#include "game_brinemor/tables/fish_activitykillcrablotterycfg.h"
#include "game_brinemor/tables/fish_activitykillcrabrankrewardcfg.h"
#include "game_brinemor/tables/fish_arenafreerankingcfg.h"
#include "game_brinemor/tables/fish_arenarankingcfg.h"
#include "game_brinemor/tables/fish_arenataskcfg.h"
#include "game_brinemor/tables/fish_arenaturretcfg.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_buffcfg.h"
#include "game_brinemor/tables/fish_bulletcfg.h"
#include "game_brinemor/tables/fish_bulletheadcfg.h"
#include "game_brinemor/tables/fish_dicefishcfg.h"
#include "game_brinemor/tables/fish_fieldparameter.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/tables/fish_fishchubaocfg.h"
#include "game_brinemor/tables/fish_fishrankcfg.h"
#include "game_brinemor/tables/fish_fishrankrankingcfg.h"
#include "game_brinemor/tables/fish_freelotterycfg.h"
#include "game_brinemor/tables/fish_generatorcfg.h"
#include "game_brinemor/tables/fish_giantsharkbomber.h"
#include "game_brinemor/tables/fish_giantsharkcardreward.h"
#include "game_brinemor/tables/fish_giantsharkimmediatedecapitation.h"
#include "game_brinemor/tables/fish_giantsharkintegral.h"
#include "game_brinemor/tables/fish_giantsharklevel.h"
#include "game_brinemor/tables/fish_giantsharkranking.h"
#include "game_brinemor/tables/fish_giftcfg.h"
#include "game_brinemor/tables/fish_goldenturtlefishcfg.h"
#include "game_brinemor/tables/fish_goldenturtlehitcfg.h"
#include "game_brinemor/tables/fish_goldenturtletaskcfg.h"
#include "game_brinemor/tables/fish_grandprixrankingcfg.h"
#include "game_brinemor/tables/fish_intermediateexchange.h"
#include "game_brinemor/tables/fish_intermediateranking.h"
#include "game_brinemor/tables/fish_intermediatevipexchange.h"
#include "game_brinemor/tables/fish_jukuncardcfg.h"
#include "game_brinemor/tables/fish_jukuneggcfg.h"
#include "game_brinemor/tables/fish_jukunfuhuajifencfg.h"
#include "game_brinemor/tables/fish_jukunpaihangcfg.h"
#include "game_brinemor/tables/fish_jukunshopcfg.h"
#include "game_brinemor/tables/fish_largefishcfg.h"
#include "game_brinemor/tables/fish_luckydrawcfg.h"
#include "game_brinemor/tables/fish_normaloutfishactivitycfg.h"
#include "game_brinemor/tables/fish_normaloutfishcfg.h"
#include "game_brinemor/tables/fish_oddscfg.h"
#include "game_brinemor/tables/fish_pirateoutfishcfg.h"
#include "game_brinemor/tables/fish_rankpointparam.h"
#include "game_brinemor/tables/fish_redpackagelotterycfg.h"
#include "game_brinemor/tables/fish_robotcfg.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/tables/fish_routegroupcfg.h"
#include "game_brinemor/tables/fish_scenecfg.h"
#include "game_brinemor/tables/fish_seniordividejackpotcfg.h"
#include "game_brinemor/tables/fish_seniordrawcfg.h"
#include "game_brinemor/tables/fish_senioritemdropcfg.h"
#include "game_brinemor/tables/fish_senioritemexchangecfg.h"
#include "game_brinemor/tables/fish_seniormonkeyfishcfg.h"
#include "game_brinemor/tables/fish_seniorprizeweight.h"
#include "game_brinemor/tables/fish_seniorrankingcfg.h"
#include "game_brinemor/tables/fish_shellcfg.h"
#include "game_brinemor/tables/fish_shellitemcfg.h"
#include "game_brinemor/tables/fish_shopcfg.h"
#include "game_brinemor/tables/fish_southseatreasurehuntentercfg.h"
#include "game_brinemor/tables/fish_southseatreasurehuntrewardcfg.h"
#include "game_brinemor/tables/fish_squamadragonarrowcfg.h"
#include "game_brinemor/tables/fish_squamadragonslayercfg.h"
#include "game_brinemor/tables/fish_squamaexchangecfg.h"
#include "game_brinemor/tables/fish_squamarankrewardcfg.h"
#include "game_brinemor/tables/fish_telephonebilldropcfg.h"
#include "game_brinemor/tables/fish_therioneventweightcfg.h"
#include "game_brinemor/tables/fish_therionintegralcfg.h"
#include "game_brinemor/tables/fish_therionlevelcfg.h"
#include "game_brinemor/tables/fish_therionrankingcfg.h"
#include "game_brinemor/tables/fish_theriontreasurecfg.h"
#include "game_brinemor/tables/fish_torpedorankrewardcfg.h"
#include "game_brinemor/tables/fish_torpedorankshortlistedcfg.h"
#include "game_brinemor/tables/fish_torpedoranktype.h"
#include "game_brinemor/tables/fish_turretcfg.h"
#include "game_brinemor/tables/fish_turretlevelcfg.h"
#include "game_brinemor/tables/fish_turretsetcfg.h"
#include "game_brinemor/tables/fish_turretskillcfg.h"
#include "game_brinemor/tables/fish_turretskillwing.h"
#include "game_brinemor/tables/fish_turretwingcfg.h"
#include "sshare/tables/m_activexchange.h"
#include "sshare/tables/m_activitycfg.h"
#include "sshare/tables/m_activitydrawlottery.h"
#include "sshare/tables/m_activitynationaldaydrawlottery.h"
#include "sshare/tables/m_activitysetword.h"
#include "sshare/tables/m_bankgiftcfg.h"
#include "sshare/tables/m_baseinfocfg.h"
#include "sshare/tables/m_dropcfg.h"
#include "sshare/tables/m_giftrewardcfg.h"
#include "sshare/tables/m_insideid.h"
#include "sshare/tables/m_itemcfg.h"
#include "sshare/tables/m_levelcfg.h"
#include "sshare/tables/m_lotterychipcfg.h"
#include "sshare/tables/m_luckturncfg.h"
#include "sshare/tables/m_multilanguagecfg.h"
#include "sshare/tables/m_rechangecfg.h"
#include "sshare/tables/m_robotnamecfg.h"
#include "sshare/tables/m_robotscfg.h"
#include "sshare/tables/m_starlotteryvipchipeachdaylimitcfg.h"
#include "sshare/tables/m_synthesis.h"
#include "sshare/tables/m_vipprofitcfg.h"

namespace {

// Builds the record of one table class. Table must offer a constant kName and the calls instance,
// loadFile, reload and getSize; a class that lacks one stops the build. Each instantiation has its
// own lambdas, which is how a record without a type parameter stays bound to its class:
// entry<Fish_ShopCFG> yields functions that reach Fish_ShopCFG::instance() and no other table. The
// family is only stored, and nothing here acts on it.
template <class Table>
constexpr table_entry entry(table_family family) {
  // The values fill table_entry by position, so they must follow the order of its members: name,
  // family, load from a path, reload, row count. The lambdas capture nothing, because Table is a
  // template argument and not a variable, and this lets them be constants inside the constexpr
  // kTables. instance() runs when a lambda is called, not when the record is built, so building
  // the list neither creates nor loads a table.
  return {Table::kName, family, [](const std::string& path) { return Table::instance()->loadFile(path); },
          [] { return Table::instance()->reload(); }, [] { return Table::instance()->getSize(); }};
}

// One line per table: the shared tables, the feature tables, then the game's own.
constexpr table_entry kTables[] = {
    entry<M_ItemCFG>(table_family::shared),
    entry<M_LevelCFG>(table_family::shared),
    entry<M_VIPProfitCFG>(table_family::shared),
    entry<M_DropCFG>(table_family::shared),
    entry<M_Synthesis>(table_family::shared),
    entry<M_GiftRewardCFG>(table_family::shared),
    entry<M_BankGiftCFG>(table_family::shared),
    entry<M_RechangeCFG>(table_family::shared),
    entry<M_BaseInfoCFG>(table_family::shared),
    entry<M_MultiLanguageCFG>(table_family::shared),
    entry<M_InsideId>(table_family::shared),
    entry<M_RobotsCFG>(table_family::shared),
    entry<M_RobotNameCFG>(table_family::shared),
    entry<M_ActivityNationalDayDrawLottery>(table_family::shared),
    entry<M_ActivitySetWord>(table_family::shared),
    entry<M_LuckTurnCFG>(table_family::shared),
    entry<M_ActivExchange>(table_family::shared),
    entry<M_ActivityCFG>(table_family::shared),
    entry<M_ActivityDrawLottery>(table_family::shared),
    entry<M_LotteryChipCFG>(table_family::shared),
    entry<M_StarLotteryVIPChipEachDayLimitCFG>(table_family::shared),
    entry<Fish_ArenaRankingCFG>(table_family::feature),
    entry<Fish_ArenaFreeRankingCFG>(table_family::feature),
    entry<Fish_ArenaTaskCFG>(table_family::feature),
    entry<Fish_ArenaTurretCFG>(table_family::feature),
    entry<Fish_ActivityKillCrabLifeValueCFG>(table_family::feature),
    entry<Fish_ActivityKillCrabLotteryCFG>(table_family::feature),
    entry<Fish_ActivityKillCrabRankRewardCFG>(table_family::feature),
    entry<Fish_DiceFishCFG>(table_family::feature),
    entry<Fish_FishChuBaoCFG>(table_family::feature),
    entry<Fish_FishRankCFG>(table_family::feature),
    entry<Fish_FishRankRankingCFG>(table_family::feature),
    entry<Fish_FreeLotteryCFG>(table_family::feature),
    entry<Fish_LuckyDrawCFG>(table_family::feature),
    entry<Fish_GrandPrixRankingCFG>(table_family::feature),
    entry<Fish_RedPackagelotteryCFG>(table_family::feature),
    entry<Fish_GiantSharkBomber>(table_family::feature),
    entry<Fish_GiantSharkCardReward>(table_family::feature),
    entry<Fish_GiantSharkImmediateDecapitation>(table_family::feature),
    entry<Fish_GiantSharkIntegral>(table_family::feature),
    entry<Fish_GiantSharkLevel>(table_family::feature),
    entry<Fish_GiantSharkRanking>(table_family::feature),
    entry<Fish_GoldenTurtleFishCFG>(table_family::feature),
    entry<Fish_GoldenTurtleHitCFG>(table_family::feature),
    entry<Fish_GoldenTurtleTaskCFG>(table_family::feature),
    entry<Fish_JuKunCardCFG>(table_family::feature),
    entry<Fish_JuKunEggCFG>(table_family::feature),
    entry<Fish_JuKunFuHuaJiFenCFG>(table_family::feature),
    entry<Fish_JuKunPaiHangCFG>(table_family::feature),
    entry<Fish_JuKunShopCFG>(table_family::feature),
    entry<Fish_SeniorDivideJackpotCFG>(table_family::feature),
    entry<Fish_SeniorDrawCFG>(table_family::feature),
    entry<Fish_SeniorItemDropCFG>(table_family::feature),
    entry<Fish_SeniorItemExchangeCFG>(table_family::feature),
    entry<Fish_IntermediateVipExchange>(table_family::feature),
    entry<Fish_RankPointParam>(table_family::feature),
    entry<Fish_FishCFG>(table_family::game),
    entry<Fish_OddsCFG>(table_family::game),
    entry<Fish_BaseInfo>(table_family::game),
    entry<Fish_FieldParameter>(table_family::game),
    entry<Fish_BuffCFG>(table_family::game),
    entry<Fish_LargeFishCFG>(table_family::game),
    entry<Fish_RoomCFG>(table_family::game),
    entry<Fish_SceneCFG>(table_family::game),
    entry<Fish_RouteGroupCFG>(table_family::game),
    entry<Fish_GeneratorCFG>(table_family::game),
    entry<Fish_NormalOutFishCFG>(table_family::game),
    entry<Fish_NormalOutFishActivityCFG>(table_family::game),
    entry<Fish_PirateOutFishCFG>(table_family::game),
    entry<Fish_RobotCFG>(table_family::game),
    entry<Fish_TurretLevelCFG>(table_family::game),
    entry<Fish_TurretCFG>(table_family::game),
    entry<Fish_TurretSetCFG>(table_family::game),
    entry<Fish_TurretSkillCFG>(table_family::game),
    entry<Fish_TurretSkillWing>(table_family::game),
    entry<Fish_TurretWingCFG>(table_family::game),
    entry<Fish_SeniorMonkeyFishCFG>(table_family::game),
    entry<Fish_SeniorPrizeWeight>(table_family::game),
    entry<Fish_SeniorRankingCFG>(table_family::game),
    entry<Fish_IntermediateExchange>(table_family::game),
    entry<Fish_IntermediateRanking>(table_family::game),
    entry<Fish_ShellCFG>(table_family::game),
    entry<Fish_ShellItemCFG>(table_family::game),
    entry<Fish_SouthSeaTreasureHuntEnterCFG>(table_family::game),
    entry<Fish_SouthSeaTreasureHuntRewardCFG>(table_family::game),
    entry<Fish_TelephoneBillDropCFG>(table_family::game),
    entry<Fish_TorpedoRankType>(table_family::game),
    entry<Fish_TorpedoRankRewardCFG>(table_family::game),
    entry<Fish_TorpedoRankShortlistedCFG>(table_family::game),
    entry<Fish_ShopCFG>(table_family::game),
    entry<Fish_BulletCFG>(table_family::game),
    entry<Fish_GiftCFG>(table_family::game),
    entry<Fish_BulletHeadCFG>(table_family::game),
    entry<Fish_SquamaDragonArrowCFG>(table_family::game),
    entry<Fish_SquamaDragonSlayerCFG>(table_family::game),
    entry<Fish_SquamaExchangeCFG>(table_family::game),
    entry<Fish_SquamaRankRewardCFG>(table_family::game),
    entry<Fish_TherionEventWeightCFG>(table_family::game),
    entry<Fish_TherionIntegralCFG>(table_family::game),
    entry<Fish_TherionLevelCFG>(table_family::game),
    entry<Fish_TherionRankingCFG>(table_family::game),
    entry<Fish_TherionTreasureCFG>(table_family::game),
    entry<Odds2_Info>(table_family::game),
    entry<Odds2_Buff>(table_family::game),
    entry<Odds2_DayBuff>(table_family::game),
    entry<Odds2_HitCoefficient>(table_family::game),
    entry<Odds2_Profit>(table_family::game),
    entry<Odds2_Room>(table_family::game),
    entry<Odds2_VIP>(table_family::game),
};

}  // namespace

// The span takes its length from the array, so a line added to kTables shows up here with no count
// to update. Nothing is copied: kTables has static storage, and the span and the addresses of its
// entries stay valid until the program ends. Entries come in list order, shared, feature, then
// game, so a caller that walks the span meets M_ItemCFG first and Odds2_VIP last.
std::span<const table_entry> game_tables() { return kTables; }

// Gives the record with this name, or null if there is none. The result points into kTables, so
// the caller does not own it, and it stays valid after the text behind the name is gone. Finding a
// record does not mean that the table has been loaded: the record exists from the start, with or
// without rows.
const table_entry* find_table(std::string_view name) {
  // The scan follows list order, so if two entries had the same name the first would win and the
  // second could be reached only through game_tables. The entry of M_ItemCFG is found after one
  // comparison, while an unknown name is compared with the whole list. The loop variable must stay
  // a reference: the address of a copy would dangle once the function returns.
  for (const table_entry& table : kTables) {
    // With a string_view on the left this compares the characters and not the pointers, so a name
    // typed or read at run time matches as well as a literal. The match is exact: a different
    // case, a trailing space or an added file extension finds nothing.
    if (name == table.name) return &table;
  }
  // An unknown name is not logged here, so the caller must test for null before it calls load on
  // the result.
  return nullptr;
}

// The record's name is both the key for find_table and the source of the file path, so changing a
// class's kName changes both. load_file is the one lambda from entry that takes a path; it ends in
// the loadFile of the class's singleton, and its result comes back as it is. Nothing is logged
// here on failure, so the caller has to look at that result. The const covers only the record: the
// table behind it does change, so the game-thread rule of the tables applies to this call too. A
// caller that wants another path can call load_file directly.
bool table_entry::load() const { return load_file(xml_table::tablePath(name)); }
