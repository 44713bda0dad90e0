// World notices of big wins, composed by the scene and sent through the winner's host player.
// Each operation checks its own threshold, then hands its arguments to send_world_notice.
#include <boost/format.hpp>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <string>
#include <variant>

#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/play/world_notice.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/play/player_identity.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "sshare/frame/logger.h"
#include "sshare/module/game_interfaces.h"
#include "sshare/tables/m_itemcfg.h"

namespace {

using fish_space::logic_player;
using fish_space::notice_arg;
using fish_space::ticket_text;


constexpr const char* kKeyKillTicketFish = "BCKillTicketFish";
constexpr const char* kKeyExecute = "BCExcute";
constexpr const char* kKeyGetDimensity = "BCGetDimensity";
// Used for big kills when the room's rules name no key of their own.
constexpr const char* kKeyHitFish = "BCHitFish";
constexpr const char* kKeyTorpedoGetTicket = "BCTorpedoGetTicket";
constexpr const char* kKeyUseTorpedo = "BCUseTorpedo";

// Shared by both ticket notices. The limit is inclusive: 99 tickets send nothing, 100 do.
constexpr int32_t kMinTicket = 100;
constexpr int32_t kMinDimensity = 300;
constexpr uint64_t kMinHitFishGold = 2000000;
constexpr int kDimensityRoomType = 3;
constexpr int kCardRoomId = 6;
constexpr int kBeastRoomId = 9;
constexpr int64_t kMinExecuteWin = 500000;

// The execute notice of a room: the first row whose room matches decides, and the reward's
// value must reach the row's minimum; a room no row names sends the notice with empty texts.
struct execute_room {
  int room_type;  // 0: any type
  int room_id;    // 0: any id
  // Goes into the notice as it stands, while the unit is appended to the amount.
  const char* item_text;
  const char* unit;
  int64_t min_value;
  // Gives the number shown in the text; the other function gives the number tested against the
  // minimum. They are separate because the card row shows a signed score but tests an unsigned
  // one.
  int64_t (*value)(const fish_space::HitRewardEventData&);
  int64_t (*compared)(const fish_space::HitRewardEventData&);
};
int64_t reward_dimensity(const fish_space::HitRewardEventData& r) { return r.dimensity; }
int64_t reward_card_score(const fish_space::HitRewardEventData& r) { return r.card.score; }
int64_t reward_card_score_unsigned(const fish_space::HitRewardEventData& r) {
  return static_cast<uint32_t>(r.card.score);
}
int64_t reward_gold(const fish_space::HitRewardEventData& r) { return r.gold; }
// Order matters, since the first matching row decides: a room of type 3 takes the first row
// whatever its id.
constexpr execute_room kExecuteRooms[] = {
    {kDimensityRoomType, 0, "诛龙箭", "魔石", kMinDimensity, reward_dimensity, reward_dimensity},
    {0, kCardRoomId, "拆解", "金币", kMinExecuteWin, reward_card_score, reward_card_score_unsigned},
    {0, kBeastRoomId, "圣兽令", "金币", kMinExecuteWin, reward_gold, reward_gold},
};

// The gold a warhead kill must reach for its use notice; warheads not listed send none.
struct torpedo_threshold {
  int32_t warhead_id;
  int64_t min_gold;
};
// The minimum is inclusive: warhead 24 needs 100000 gold, while a minimum of 0 lets even a win of
// 0 through. Keep the ids unique, because the lookup does not stop at its first match.
constexpr torpedo_threshold kTorpedoThresholds[] = {
    {24, 100000}, {25, 400000}, {26, 1000000}, {27, 0}, {96, 0},
};

// No space goes between number and unit: 350 with 魔石 gives 350魔石.
std::string amount_text(int64_t amount, const char* unit) { return std::to_string(amount) + unit; }

}  // namespace

// The ticket limit is tested before the room is looked up, so a small win costs only one
// comparison.
void logic_scene::notice_kill_ticket_fish(logic_player& player, const Fish_FishCFGData& fish_cfg, int32_t rate,
                                          int32_t ticket) {
  if (ticket < kMinTicket) return;
  const logic_room* r = room();
  if (!r) return;
  fish_space::send_world_notice(play::identity_of(player), kKeyKillTicketFish,
              {r->get_room_cfg()->mRoomName, int64_t{rate}, fish_cfg.mFishName, ticket_text(ticket)});
}

// Looks for the room's row, tests the reward against its minimum and builds the amount text from
// it. The fish row plays no part.
void logic_scene::notice_execute(logic_player& player, const Fish_FishCFGData& /*fish_cfg*/,
                                 const fish_space::HitRewardEventData& reward) {
  const logic_room* r = room();
  if (!r) return;
  std::string item_text;
  std::string amount;
  for (const execute_room& row : kExecuteRooms) {
    // A zero in the row means that condition is not tested; the conditions that are set must all
    // hold.
    if ((row.room_type != 0 && !r->is_room_type(row.room_type)) || (row.room_id != 0 && r->get_room_id() != row.room_id))
      continue;
    // Returns rather than leaving the loop, because a break here would send the notice with empty
    // texts.
    if (row.compared(reward) < row.min_value) return;
    item_text = row.item_text;
    amount = amount_text(row.value(reward), row.unit);
    break;
  }
  fish_space::send_world_notice(play::identity_of(player), kKeyExecute, {r->get_room_cfg()->mRoomName, item_text, amount});
}

// Sent only where the room's rules allow it and from 300 upwards. The room must be tested first,
// as the rules are read through it. The rate travels as text here, unlike in the ticket and hit
// notices, which pass it as a number.
void logic_scene::notice_get_dimensity(const Fish_FishCFGData& fish_cfg, int32_t dimensity, int32_t rate,
                                       logic_player& player) {
  const logic_room* r = room();
  if (!r || !r->rules().notices_dimensity() || dimensity < kMinDimensity) return;
  fish_space::send_world_notice(play::identity_of(player), kKeyGetDimensity, {std::to_string(rate), fish_cfg.mFishName, int64_t{dimensity}});
}

// Both area settlements in hit_fishs call this with a row fresh from the table lookup, so a
// missing row is accepted and simply sends nothing.
void logic_scene::notice_hit_fish(logic_player& player, int32_t rate, const Fish_FishCFGData* fish_cfg, int64_t gold) {
  if (!fish_cfg || static_cast<uint64_t>(gold) < kMinHitFishGold) return;
  const logic_room* r = room();
  if (!r) return;
  // A null key from the rules means the room has no wording of its own.
  const char* own_key = r->rules().big_kill_notice_key();
  const char* key = own_key ? own_key : kKeyHitFish;
  fish_space::send_world_notice(play::identity_of(player), key, {r->get_room_cfg()->mRoomName, int64_t{rate}, fish_cfg->mFishName, gold});
}

// Names the warhead by its item row rather than a fish or room, so a warhead without an item row
// sends no notice.
void logic_scene::notice_torpedo_get_ticket(logic_player& player, int32_t ticket, int32_t warhead_id) {
  if (ticket < kMinTicket) return;
  const M_ItemCFGData* item = M_ItemCFG::instance()->getData(warhead_id);
  if (!item) return;
  fish_space::send_world_notice(play::identity_of(player), kKeyTorpedoGetTicket, {item->mItemName, ticket_text(ticket)});
}

// Two lookups must succeed: the warhead's minimum in the list above and its item row for the name.
// Warhead 25 with 399999 gold sends nothing, with 400000 it does.
void logic_scene::notice_use_torpedo(logic_player& player, int64_t gold, int32_t warhead_id) {
  const torpedo_threshold* threshold = nullptr;
  for (const torpedo_threshold& t : kTorpedoThresholds) {
    if (t.warhead_id == warhead_id) threshold = &t;
  }
  if (!threshold || gold < threshold->min_gold) return;
  const M_ItemCFGData* item = M_ItemCFG::instance()->getData(warhead_id);
  if (!item) return;
  fish_space::send_world_notice(play::identity_of(player), kKeyUseTorpedo, {item->mItemName, gold});
}
