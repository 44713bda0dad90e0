/*
 * Plays one dice game per player: a kill sets a prize and starts a countdown, and requests then
 * roll for the prize or take it. A countDown above 0 is what marks a game as open, for requests
 * and for the heartbeat alike. Whether the player takes the prize, loses a roll, wins three times,
 * lets the time run out or leaves, the game ends in settle, which pays prizeGold and clears the
 * state. What reads the rolls or the prize, such as the log record and the world notice, therefore
 * has to run before settle.
 */
#include "game_brinemor/systems/mini_games/dice_game_mgr.h"

#include <boost/make_shared.hpp>

#include <string>

#include "fish_logic.pb.h"
#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/palace_record.h"
#include "game_brinemor/play/player_identity.h"
#include "game_brinemor/play/player_seat.h"
#include "game_brinemor/play/player_systems.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/play/world_notice.h"
#include "game_brinemor/player/kill_and_send_score_mgr.h"
#include "game_brinemor/player/player_lobby.h"
#include "game_brinemor/player/sys_player.h"
#include "game_brinemor/systems/mini_games/mini_game_payout.h"
#include "game_brinemor/systems/mini_games/mini_games_records.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_dicefishcfg.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"

namespace {

namespace fp = fish_protocols;
using mini_games::table_of;
using mini_games::to_int32;
using mini_games::kDrawReason;

constexpr const char* kNagaScoreKey = "NagaScore";
constexpr const char* kNoticeKey = "BCDiceFish";
constexpr int32_t kPalaceGoldPerPoint = 1000;  // a dimensity point's gold in the room's books
constexpr int32_t kPalaceRoomType = 3;  // the dragon-palace rooms, with their own winner list
constexpr int kWinnerListPalace = 1;
constexpr int kWinnerListOther = 0;
// The currency of the prize in the notice, UTF-8 as sent.
constexpr const char* kCurrencyPalace = "魔石";
constexpr const char* kCurrencyGold = "金币";

// The face a roll shows: opType 2 bets on 1 to 3, opType 1 on 4 to 6; a success shows a
// face of the bet, a failure one of the other half, any other opType 0.
struct face_rule {
  int32_t op_type;
  bool success;
  int low;
  int high;
};
constexpr face_rule kFaces[] = {
    {2, true, 1, 3},
    {1, true, 4, 6},
    {2, false, 4, 6},
    {1, false, 1, 3},
};

// The outcome is already decided by the draw in lottery; this only picks a face that agrees with
// it. A failed roll with opType 2 matches the third rule and shows 4, 5 or 6.
int shown_face(int32_t op_type, bool success) {
  for (const face_rule& rule : kFaces) {
    if (rule.op_type == op_type && rule.success == success) {
      return enable_random<mt19937>::get_instance()->rand(rule.low, rule.high);
    }
  }
  return 0;
}



void send_result(fish_space::item_owner& player, int32_t op_type, int32_t gold, int32_t face) {
  auto reply = boost::make_shared<fp::packetl2c_req_lottery_dice_game_result>();
  reply->set_result(1);
  reply->set_optype(op_type);
  reply->set_curgold(gold);
  reply->set_resultnum(face);
  (void)player.send_msg(reply);
}

}  // namespace

void DiceGameMgr::init() {
  clear();
  const Fish_BaseInfoData* row = Fish_BaseInfo::instance()->getData(kNagaScoreKey);
  // Read here and left alone by clear, so it lasts from game to game. Without the row it is 0 and
  // every prize starts at 0.
  nagaScore = row ? row->mValue : 0;
  rest_tick();
}

void DiceGameMgr::clear() {
  countDown = 0.0;
  prizeGold = 0;
  bulletRate = 0;
  rollCount = 0;
  fromPointKill = false;
}

void DiceGameMgr::tryTrigger(int32_t baseRate, int32_t shownRate, bool pointKill) {
  fish_space::item_owner* player = sys_owner(*this);
  fish_space::i_player_table* table = table_of(player);
  // Leaves before any field is written, so a kill away from a table does not disturb a game
  // already open.
  if (!table) return;
  // The clock, the prize, the rate and the kill flag start over, but rollCount stays: a second
  // kill after two rolls brings a new prize with one roll left.
  countDown = kWaitSeconds;
  fromPointKill = pointKill;
  if (player->get_room_type() == kPalaceRoomType) {
    // With a baseRate of 1234 and a nagaScore of 20 this is 24.68, cut to 24 points; in another
    // room the same kill is worth 24680 gold.
    prizeGold = static_cast<int32_t>(baseRate * 0.001 * nagaScore);
  } else {
    prizeGold = to_int32(static_cast<int64_t>(baseRate) * nagaScore);
  }
  bulletRate = shownRate;
  wake_tick();

  auto open = boost::make_shared<fp::packetl2c_bc_trigger_dice_game>();
  open->set_playerid(static_cast<int32_t>(player->get_player_id()));
  open->set_basegold(prizeGold);
  const bool show_ids = player->show_id_instead_of_name();
  if (fish_space::player_lobby* lobby = player->entered_lobby()) {
    const int list = player->get_room_type() == kPalaceRoomType ? kWinnerListPalace : kWinnerListOther;
    for (const fish_space::dice_record& winner : lobby->get_dice_records(list)) {
      fp::dice_change_info* entry = open->add_changelist();
      entry->set_score(winner.value);
      entry->set_nickname(show_ids ? std::to_string(winner.player_id) : winner.nickname);
    }
  }
  table->broadcast(static_cast<uint16_t>(open->packet_id()), open);
}

int DiceGameMgr::lottery(int32_t opType) {
  // settle leaves countDown at 0 through clear, so a late request is turned away here before it
  // can draw or send.
  if (countDown <= 0.0 || rollCount >= kRolls) return 2;
  fish_space::item_owner* player = sys_owner(*this);
  if (!table_of(player)) return 2;
  // Taking the prize does not count as a roll and is allowed before the first one, when it pays
  // the base prize. The face sent is -1, which no roll can show.
  if (opType == kTakePrize) {
    send_result(*player, opType, prizeGold, -1);
    writeRecord();
    settle();
    return 1;
  }

  // Raised before the lookup because the count is also the key of the row: the first roll reads
  // row 1, the third row 3.
  ++rollCount;
  const Fish_DiceFishCFGData* row = Fish_DiceFishCFG::instance()->getData(rollCount);
  const int draw = enable_random<mt19937>::get_instance()->rand_percent();
  // A missing row fails the roll, so row is not read further down without being there. A draw
  // equal to the probability wins: at 50, a draw of 50 succeeds and 51 does not.
  const bool success = row && row->mProbability >= draw;
  const int face = shown_face(opType, success);
  if (!success) {
    // A lost game still goes through settle, with a prize of 0, so the table is told and the state
    // is cleared.
    prizeGold = 0;
    send_result(*player, opType, 0, face);
    settle();
    return 1;
  }
  // Wins build on each other: 1000 with a magnification of 2 in each row becomes 2000, 4000 and
  // 8000. The product is formed in 64 bits and then held to the 32-bit range.
  prizeGold = to_int32(static_cast<int64_t>(prizeGold) * row->mMagnification);
  send_result(*player, opType, prizeGold, face);
  if (rollCount < kRolls) {
    // A won roll gives the player the full wait again to decide on the next one.
    countDown = kWaitSeconds;
    return 1;
  }
  noticeBigWin();
  if (fish_space::player_lobby* lobby = player->entered_lobby()) {
    lobby->add_dice_record(player->get_room_type() == kPalaceRoomType ? kWinnerListPalace : kWinnerListOther,
                           static_cast<uint32_t>(player->get_player_id()), player->get_nickname(), prizeGold);
  }
  writeRecord();
  settle();
  return 1;
}

void DiceGameMgr::finishNow() {
  // Handing over exactly the time left brings the countdown to 0, so the timeout path does the
  // recording and the paying.
  if (countDown > 0.0 && table_of(sys_owner(*this))) heartbeat(countDown);
}

void DiceGameMgr::heartbeat(double elapsed) {
  // The tick goes to rest on the first call after the game has ended; tryTrigger wakes it again.
  if (countDown <= 0.0) return rest_tick();
  countDown -= elapsed;
  get_logger()->infoFmt("%f", countDown);
  if (countDown > 0.0) return;
  countDown = 0.0;
  writeRecord();
  settle();
}

void DiceGameMgr::exit() {
  countDown = 0.0;
  writeRecord();
  settle();
}

void DiceGameMgr::settle() {
  fish_space::item_owner* player = sys_owner(*this);
  fish_space::i_player_table* table = table_of(player);
  if (!table) return;
  KillAndSendScoreMgr* pool = player->get_systems()->peek_sys<KillAndSendScoreMgr>();
  if (player->get_room_type() == kPalaceRoomType) {
    // The books are kept in gold, so 24 points count as 24000. The outlay gets the whole 64-bit
    // product, while the score pool, charged only for a game from a point kill, gets it held to 32
    // bits.
    const int64_t outlay = static_cast<int64_t>(prizeGold) * kPalaceGoldPerPoint;
    table->add_drill_outlay(kTriggerKind, outlay);
    int32_t week_points = prizeGold;
    play::add_palace_dimensity(player->get_host_player(), prizeGold, &week_points, 0, kDrawReason);
    if (fromPointKill && pool) pool->subScorePool(to_int32(outlay));
  } else {
    table->add_drill_outlay(kTriggerKind, prizeGold);
    (void)player->change_gold_now(prizeGold, kDrawReason, true);
    if (fromPointKill && pool) pool->subScorePool(prizeGold);
  }
  auto result = boost::make_shared<fp::packetl2c_bc_dice_game_lottery_result>();
  result->set_playerid(static_cast<int32_t>(player->get_player_id()));
  result->set_totalgold(prizeGold);
  table->broadcast(static_cast<uint16_t>(result->packet_id()), result);
  clear();
}

void DiceGameMgr::noticeBigWin() {
  fish_space::item_owner* player = sys_owner(*this);
  fish_space::i_player_table* table = table_of(player);
  if (!table) return;
  const Fish_RoomCFGData* room = table->get_room_cfg();
  const Fish_FishCFGData* fish = Fish_FishCFG::instance()->getData(kTriggerKind);
  const bool palace = player->get_room_type() == kPalaceRoomType;
  // A missing room or fish row gives an empty name, so the notice still carries its five values.
  fish_space::send_world_notice(*player, kNoticeKey,
                                {room ? room->mRoomName : std::string(), int64_t{bulletRate},
                                 fish ? fish->mFishName : std::string(), int64_t{prizeGold},
                                 std::string(palace ? kCurrencyPalace : kCurrencyGold)});
}

void DiceGameMgr::writeRecord() {
  const fish_space::item_owner* player = sys_owner(*this);
  if (!table_of(player)) return;
  // Without a log database the record is left out and the game ends as usual.
  if (fish_space::db_log* db = log_db()) fish_space::write_dice_game(*db, player->get_room_id(), rollCount);
}
