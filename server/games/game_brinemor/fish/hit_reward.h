// HitRewardEventData: what one kill is worth. The hit road makes an empty record for every
// kill, the fish's drop (and, for a warhead, the torpedo system) fills it, the kill
// settlement reads it for the die broadcast and the payment and hands it to event 25.
// fish_die_event is the argument of event 6, the kill event whose handlers add items to the
// drop map. Game thread only.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace fish_space {

class logic_bullet;
class logic_fish;
class logic_player;

struct reward_item {
  int32_t item_id = 0;
  int32_t count = 0;
};

// The armed-shark card result of a kill.
struct kill_card_info {
  int32_t cards = 0;
  int32_t cardType = 0;
  int32_t basePoints = 0;
  int32_t exPoints = 0;
  int32_t used_item_id = 0;                    // the bag item this kill took (take_kill_item)
  int32_t score = 0;
  int32_t giftPoints = 0;
  int32_t count = 0;
};

struct HitRewardEventData {
  int32_t kills = 0;  // +1 per payout run of the fish's drop
  int32_t gold = 0;
  int32_t diamond = 0;
  int32_t ticket = 0;
  int32_t dimensity = 0;         // the fish's pick, then the dimensity paid
  int32_t dimensity_amount = 0;  // the dimensity the kill computed (0 when below one)
  int32_t bonus_points = 0;      // week points beyond the dimensity amount
  int32_t point = 0;     // torpedo activity's result on a warhead kill
  int32_t addpoint = 0;  // torpedo activity's second value
  int32_t qualifyPoint = 0;
  std::map<int32_t, int32_t> legendary_coins;  // player id -> count
  int32_t refItemId = 0;                       // sent in 16 bits
  int32_t used_item_id = 0;                    // the bag item this kill took (take_kill_item)
  uint8_t buff_state = 0;  // deciding state of the killing hit (hit_state)
  std::vector<reward_item> items;
  kill_card_info card;
};

// Event 6's argument, passed by address.
struct fish_die_event {
  logic_fish* fish = nullptr;
  logic_player* player = nullptr;
  logic_bullet* bullet = nullptr;
  HitRewardEventData* reward = nullptr;
};

// Items a kill drops, by item id; event 6's handlers add to it, the fish's drop rolls fill it
// and the payout pays it in ascending item id.
using drop_map = std::map<int32_t, int32_t>;

}  // namespace fish_space
