// HighGradeSys's jackpot and kills: the hit attempts on kinds 703, 27 and 28 pump room
// 3's jackpot; a monkey kill (703) pays a drawn score × rate and either a jackpot split
// (the grand prize or a picture reward) or an item drop; a companion kill (27, 28) pays a
// jackpot share or a drawn multiple. Each kill goes to the table at once (16154, 16225),
// notable wins enter the kill history and the room's counters grow. A player calls the
// room's boss group for diamonds. Game thread only.
#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "fish_monkey_palace.pb.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/fish/fish_scene_port.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/systems/high_grade/high_grade_sys.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/tables/fish_seniordividejackpotcfg.h"
#include "game_brinemor/tables/fish_seniordrawcfg.h"
#include "game_brinemor/tables/fish_senioritemdropcfg.h"
#include "game_brinemor/tables/fish_seniormonkeyfishcfg.h"
#include "game_brinemor/tables/fish_seniorprizeweight.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/weight_random.h"
#include "sshare/module/game_interfaces.h"
#include "sshare/module/packet_manager.h"
#include "sshare/tables/m_itemcfg.h"

namespace fish_high_grade {

namespace {

constexpr int32_t kMonkey = 703;
constexpr int32_t kCompanionA = 27;
constexpr int32_t kCompanionB = 28;
constexpr int32_t kCompanionTypeBase = 26;  // a share row's Type + 26 is its kind
constexpr int32_t kKillReason = 90;
constexpr int32_t kCallReason = 166;
constexpr int32_t kDiamondItem = 2;
constexpr int32_t kCallGiftItem = 93;
constexpr int32_t kTaskMonkeyCall = 61;
constexpr int32_t kShareItem = 1;  // a jackpot share in the kill history
// Order matters: points_of tries 258 first and stops at the first item held, so the two bonuses
// never add up.
constexpr int32_t kBonusItems[] = {258, 259};
constexpr int32_t kSplitRollMax = 1000;
constexpr int32_t kGrandPrizeType = 1;
constexpr int32_t kPictureType = 2;
constexpr int32_t kShareSlot = 6;
constexpr int32_t kRoomRow = 3;
constexpr int32_t kMonkeyCallRefused = 2;
constexpr int32_t kTooFewDiamonds = 118;
constexpr int32_t kNoRemaining = -1;
// Filler pictures start at 2 because 1 is the grand prize picture: a drawn filler must not add
// another 1 to the row.
constexpr int kPictureMin = 2;
constexpr int kPictureMax = 5;

int random_between(int low, int high) { return enable_random<mt19937>::get_instance()->rand(low, high); }

// A null row reads as 0, so a caller cannot tell a missing setting from one that is set to 0.
int32_t senior_value(const char* key) {
  const Fish_BaseInfoData* row = Fish_BaseInfo::instance()->requireData(key);
  return row ? row->mValue : 0;
}

fish_space::item_owner* owner_of(i_game_player* host) {
  return host ? fish_space::item_owner_of(host) : nullptr;
}

int32_t boss_group() {
  const Fish_RoomCFGData* room = Fish_RoomCFG::instance()->requireData(kRoomRow);
  return room ? room->mBossGroup : 0;
}

// The points a kill's gold gives, and the bonus of a held points item (258, else 259) by
// its first Parameter percent; the bonus is part of the points.
struct kill_points {
  int points = 0;
  int bonus = 0;
};
// Both products are cut to whole numbers. Gold of 1,250,000 gives 125 points; with a held item
// whose first Parameter is 10 the bonus is 12 (12.5 cut), so points is 137 and bonus 12. The kill
// messages subtract the bonus again to send the two parts apart.
kill_points points_of(const fish_space::item_owner& player, int64_t gold) {
  kill_points out;
  out.points = static_cast<int>(gold * 0.0001);
  for (int32_t item : kBonusItems) {
    if (player.get_item_count(item) <= 0) continue;
    const M_ItemCFGData* row = M_ItemCFG::instance()->requireData(item);
    if (row && !row->mParameter.empty()) out.bonus = static_cast<int>(out.points * row->mParameter[0] * 0.01);
    // The search ends at the first held item even when its row is missing or has no Parameter; the
    // bonus is then 0 and the next item is not tried.
    break;
  }
  out.points += out.bonus;
  return out;
}

// Sends the kill message at once to every seated player of the player's table, else to
// the player; a message that cannot be made is logged and not sent.
template <class Message, class Fill>
void send_kill_message(fish_space::item_owner& player, int32_t packet_id, Fill fill) {
  // The cast is unchecked, so the Message type named by the caller must be the one the packet
  // manager creates for this id.
  auto message = boost::static_pointer_cast<Message>(packet_manager::get_instance()->create_object(packet_id));
  if (!message) {
    get_logger()->errorFmt("高级场 消息[%d] 创建失败", packet_id);
    return;
  }
  // The fill callback runs once, before the message is handed on, and not at all when creation
  // failed; callers must therefore keep payments and bookkeeping out of it.
  fill(*message);
  if (fish_space::i_player_table* table = player.get_table()) {
    // After the table's queue: the fire replies of the shots before the kill go first.
    (void)table->send_to_seats_after_queue(static_cast<uint16_t>(packet_id), message, 0);
  } else {
    (void)player.send_msg(message);
  }
}

}  // namespace

// The gain is jackpotPump percent of the amount, cut to a whole number: an amount of 1030 at a
// pump of 5 gives 51. The income counters take that gain even when the pool is set to its cap
// instead of being added to. Any kind other than 703 is counted as companion income.
void HighGradeSys::addJackpot(int32_t kind_id, int32_t amount) {
  const auto gain = static_cast<int32_t>(amount * jackpotPump * 0.01);
  if (jackpot->get() + amount < kJackpotCap) {
    jackpot->add(gain);
  } else {
    jackpot->set(kJackpotCap);
  }
  if (kind_id == kMonkey) {
    roomStat_.monkeyJackpotIncome += gain;
  } else {
    roomStat_.monkeyFishJackpotIncome += gain;
  }
  get_logger()->infoFmt("奖池加:%d 当前:%lld", gain, static_cast<long long>(jackpot->get()));
}

// Hands the system's own jackpot field to the room under the key "jackpot". A failed binding is
// only logged, and the field stays usable by the other methods.
void HighGradeSys::bindRoomJackpot(play::room_binding& room) {
  if (!room.adopt_saved_int64("jackpot", jackpot)) {
    get_logger()->errorFmt("高级场 房间[%d] 奖池绑定失败", room.bound_room_id());
  }
}

// Everything that can refuse the call is checked before the table is asked, and the diamonds are
// taken only after the table has answered 1, so a refused call costs nothing. The result is 2 for
// a missing player, a wrong room, a table without a scene or a monkey already present, 118 for too
// few diamonds, and otherwise the table's own answer.
int HighGradeSys::callMonkey(i_game_player* player) {
  fish_space::item_owner* logic = owner_of(player);
  if (!logic || logic->get_room_id() != kHighRoomId) return kMonkeyCallRefused;
  fish_space::i_player_table* table = logic->get_table();
  if (!table || !table->has_scene()) return kMonkeyCallRefused;
  const fish_space::fish_mgr* fishes = table->get_fish_mgr();
  // Only one monkey may be present at a time. A table without a fish manager passes this check and
  // leaves the decision to call_boss_group.
  if (fishes && fishes->count_by_kind(kMonkey) > 0) return kMonkeyCallRefused;
  const int32_t price = senior_value("Senior7");
  if (static_cast<int32_t>(logic->get_diamond()) < price) return kTooFewDiamonds;
  const int answer = table->call_boss_group(boss_group());
  // Any answer but 1 goes back to the caller unchanged, before the price, the gift item and the
  // task progress below.
  if (answer != 1) return answer;
  (void)logic->add_item(kDiamondItem, -static_cast<int64_t>(price), kCallReason, std::string());
  (void)logic->add_item(kCallGiftItem, senior_value("JuKunFuHua7"), kCallReason, std::string());
  logic->add_task_progress(kTaskMonkeyCall, 1, 0, 0);
  return answer;
}

// Gives -1 when the player has no item owner, is outside the high room or has no table with a
// scene; otherwise the table's value for the same boss group that callMonkey calls.
int HighGradeSys::getBossRemaining(i_game_player* player) {
  const fish_space::item_owner* logic = owner_of(player);
  if (!logic || logic->get_room_id() != kHighRoomId) return kNoRemaining;
  const fish_space::i_player_table* table = logic->get_table();
  if (!table || !table->has_scene()) return kNoRemaining;
  return table->boss_group_remaining(boss_group());
}

// Kills in other rooms and of other kinds are ignored, so the two kill methods can rely on the
// room and the kind. An exception from either ends here with a log line and does not reach whoever
// raised the kill event. Nothing is rolled back: items, gold or pool changes made before the throw
// remain.
void HighGradeSys::onMonkeyFishDie(play::fish_killed& kill) {
  fish_space::item_owner& player = fish_space::item_owner_of(kill.player);
  if (player.get_room_id() != kHighRoomId) return;
  const int32_t kind = kill.fish.get_fish_id();
  if (kind != kMonkey && kind != kCompanionA && kind != kCompanionB) return;
  try {
    if (kind == kMonkey) {
      killMonkey(player, kill.fish, kill.bullet.get_rate());
    } else {
      killCompanion(player, kill.fish, kill.bullet.get_rate());
    }
  } catch (const std::exception& e) {
    get_logger()->errorFmt("高级场 击杀[%d] 处理失败: %s", kind, e.what());
  }
}

namespace {

// The kill's winner as a history entry, its numbers left to the caller.
KillMonkeyHistoryItem entry_of(fish_space::item_owner& player, const fish_space::logic_fish& fish) {
  KillMonkeyHistoryItem item;
  i_game_player* host = player.get_host_player();
  // The host's nickname is preferred; the item owner's is used when there is no host player. The
  // fish name stays at its default when the fish has no configuration row.
  item.nickName = host ? host->get_nickname() : player.get_nickname();
  if (const Fish_FishCFGData* row = fish.get_fish_cfg()) item.fishName = row->mFishName;
  item.playerId = static_cast<int32_t>(player.get_player_id());
  return item;
}

// The room's books of a kill the system paid: the kind's statistics, the total outlay and,
// for a boss, its boss outlay.
void book_kill(fish_space::item_owner& player, const fish_space::logic_fish& fish, int64_t total) {
  // The scene and the table are looked up separately, so a fish without a scene only misses the
  // fish statistics, and a player without a table only misses the room's outlays.
  if (fish_space::fish_scene_port* scene = fish.get_scene()) {
    fish_space::fish_stat_record record;
    record.fish_id = fish.get_fish_id();
    record.outlay = total;
    scene->add_fish_stat(record);
  }
  fish_space::i_player_table* table = player.get_table();
  if (!table) return;
  table->add_room_outlay(total);
  if (fish.is_boss()) table->add_room_boss_outlay(fish.get_fish_id(), total);
}

}  // namespace

// Works in a fixed order: draw the score, then either split the jackpot or drop an item, pay gold
// and share in one change, book the total, and send the message last so that it reports final
// numbers. Without both the daily and the weekly record nothing is paid or sent. If no score row
// is drawn, gold and points stay 0 but the split or drop still takes place.
void HighGradeSys::killMonkey(fish_space::item_owner& player, fish_space::logic_fish& fish, int32_t rate) {
  i_game_player* host = player.get_host_player();
  const daily_ptr daily = getDailyPlayer(host);
  const weekly_ptr weekly = getWeeklyPlayer(host);
  if (!daily || !weekly) return;
  CLOG* log = get_logger();
  int64_t gold = 0;
  int64_t share = 0;
  kill_points points;
  int64_t item_value = 0;
  int reward_index = 0;
  std::array<int, 3> pictures{0, 0, 0};
  std::vector<std::pair<int32_t, int64_t>> rewards;

  const Fish_SeniorMonkeyFishCFG& scores = *Fish_SeniorMonkeyFishCFG::instance();
  if (const int id = draw_row_id(scores, [](const auto& r) { return r.mweight; })) {
    const Fish_SeniorMonkeyFishCFGData& row = *scores.getData(id);
    const int score = random_between(row.mMinimumScore, row.mMaximumScore);
    log->infoFmt("Fish_SeniorMonkeyFishCFG 随机id:%d 大圣随机分值:%d", id, score);
    fish.set_score(score);
    // The rate is widened before multiplying so that a large product does not overflow 32 bits. A
    // rate of 1000 with a score of 50 gives 50,000 gold, which is 5 points before any bonus.
    // Monkey points go into the second score argument of both records; companion points use the
    // first.
    gold = static_cast<int64_t>(rate) * score;
    points = points_of(player, gold);
    (void)daily->updateBestScores(0, points.points, host);
    (void)weekly->addScores(0, points.points, host);
  }
  log->infoFmt("当前奖池:%lld 门槛奖池:%d 瓜分奖池概率:%d", static_cast<long long>(jackpot->get()), monkeySplitFloor,
               monkeySplitChance);

  // The roll is made only once the pool has reached the floor, since the left test is evaluated
  // first. A chance of 200 wins on rolls 0 to 199.
  const bool split = jackpot->get() >= monkeySplitFloor && random_between(0, kSplitRollMax) < monkeySplitChance;
  if (split) {
    const Fish_SeniorPrizeWeight& prizes = *Fish_SeniorPrizeWeight::instance();
    // The table holds both grand prize and picture rows, so the weight function gives rows of the
    // other type a weight of 0 to keep them out of this draw. The picture draw below does the same
    // for its own type.
    const int prize_id =
        draw_row_id(prizes, [](const auto& r) { return r.mType == kGrandPrizeType ? r.mWeight : 0; });
    const Fish_SeniorPrizeWeightData* prize = prize_id ? prizes.getData(prize_id) : nullptr;
    if (prize) log->infoFmt("瓜分奖池流程 随机权重ID:%d", prize_id);
    // A grand prize row with a rate of 0, or no row at all, leads to the picture rewards in the
    // else branch, so passing the split roll does not guarantee a share.
    if (prize && prize->mDivideJackpotRate > 0) {
      // The pictures show the size of the prize: row 1 gives three 1s, row 2 gives two 1s and one
      // picture from 2 to 5, and any other row gives a single 1 at a random place. In that last
      // case the loop replaces the remaining zeros and leaves the 1 alone.
      if (prize_id == 1) {
        pictures = {1, 1, 1};
      } else if (prize_id == 2) {
        pictures = {1, 1, 1};
        const int value = random_between(kPictureMin, kPictureMax);
        pictures[static_cast<std::size_t>(random_between(0, 2))] = value;
      } else {
        pictures[static_cast<std::size_t>(random_between(0, 2))] = 1;
        for (int& p : pictures) {
          if (p != 1) p = random_between(kPictureMin, kPictureMax);
        }
      }
      // The share is a percentage of the current pool, so it must be worked out before the pool is
      // reduced. A pool of 2,000,000 at a rate of 20 pays 400,000 and leaves 1,600,000. The gold
      // itself is paid further down, together with the score's gold.
      share = static_cast<int64_t>(jackpot->get() * prize->mDivideJackpotRate * 0.01);
      roomStat_.monkeyJackpotTimes += 1;
      roomStat_.monkeyJackpotOutlay += share;
      roomStat_.changed = 1;
      // The share gets a history entry of its own. If the score also paid gold, a second entry
      // follows below, so one kill can leave two.
      KillMonkeyHistoryItem item = entry_of(player, fish);
      item.items[kShareItem] = share;
      addKillHistory(item);
      jackpot->add(-share);
      log->infoFmt("大奖 奖池扣:%lld 当前:%lld 图形:[%d %d %d]", static_cast<long long>(share),
                   static_cast<long long>(jackpot->get()), pictures[0], pictures[1], pictures[2]);
    } else {
      KillMonkeyHistoryItem item = entry_of(player, fish);
      // Each of the three places is drawn independently, so the same item can come up more than
      // once. The history entry sums such repeats under one item id, while rewards keeps one line
      // per draw for the message. A place without a drawn row keeps picture 0 and gives nothing.
      for (int& picture : pictures) {
        const int id = draw_row_id(prizes, [](const auto& r) { return r.mType == kPictureType ? r.mWeight : 0; });
        if (id == 0) continue;
        const Fish_SeniorPrizeWeightData& row = *prizes.getData(id);
        picture = row.mgraphID;
        // The player gets whole items, but the value taken from the pool uses the uncut amount.
        // With an item count of 5000 and a rate of 25, x is 12.5: 12 items are given, and a
        // jackpot value of 100 takes 1250 from the pool.
        const double x = row.mItemCount * 0.0001 * rate;
        const auto count = static_cast<int64_t>(x);
        rewards.emplace_back(row.mItemID, count);
        (void)player.add_item(row.mItemID, count, kKillReason, std::string());
        const double value = row.mJackpotValue * x;
        jackpot->add(static_cast<int64_t>(-value));
        // The pool stops at 0 when the reward is worth more than it holds; the outlay counter and
        // item_value still take the full value.
        if (jackpot->get() < 0) jackpot->set(0);
        roomStat_.monkeyJackpotOutlay = static_cast<int64_t>(roomStat_.monkeyJackpotOutlay + value);
        item_value = static_cast<int64_t>(item_value + value);
        item.items[row.mItemID] = static_cast<int64_t>(item.items[row.mItemID] + x);
        log->infoFmt("普通图鉴奖励 奖池扣:%d 当前:%lld 图形:[%d %d %d]", static_cast<int>(value),
                     static_cast<long long>(jackpot->get()), pictures[0], pictures[1], pictures[2]);
      }
      if (!item.items.empty()) addKillHistory(item);
    }
  } else {
    const Fish_SeniorItemDropCFG& drops = *Fish_SeniorItemDropCFG::instance();
    // The index stays set even if the loop below finds no entry for the rate. The message then
    // carries the index without pictures.
    reward_index = draw_row_id(drops, [](const auto& r) { return r.mWeight; });
    if (const Fish_SeniorItemDropCFGData* drop = reward_index ? drops.getData(reward_index) : nullptr) {
      // mTurret and mDropCount are parallel lists, and the entry equal to the rate decides the
      // count: turrets {100, 200} with counts {1, 2} give 2 items at a rate of 200. Only the first
      // match counts, a rate not listed drops nothing, and a count list that is too short ends the
      // search.
      for (std::size_t k = 0; k < drop->mTurret.size(); ++k) {
        if (drop->mTurret[k] != rate) continue;
        if (k >= drop->mDropCount.size()) break;
        const int32_t count = drop->mDropCount[k];
        (void)player.add_item(drop->mItemId, count, kKillReason, std::string());
        if (const M_ItemCFGData* item = M_ItemCFG::instance()->requireData(drop->mItemId)) {
          // The gold value of the dropped items is only for the books and the log; it is not paid
          // out as gold.
          item_value += static_cast<int64_t>(item->mGoldValue) * count;
        }
        switch (drop->mItemId) {
          case 261: roomStat_.fengDropTimes += count; break;
          case 262: roomStat_.yuDropTimes += count; break;
          case 263: roomStat_.leiDropTimes += count; break;
          case 264: roomStat_.dianDropTimes += count; break;
          default: break;
        }
        roomStat_.changed = 1;
        break;
      }
    }
  }

  (void)player.change_gold_now(gold + share, kKillReason, true);
  // Only the score's gold is added here, because a share was already counted in
  // monkeyJackpotOutlay when it was split.
  roomStat_.monkeyOutlay += gold;
  roomStat_.changed = 1;
  if (gold > 0) {
    if (jackpot->get() > kJackpotCap) jackpot->set(kJackpotCap);
    // Gold above 0 means that a score row was drawn, so the fish's score has been set by this
    // point and can serve as the multiple.
    KillMonkeyHistoryItem item = entry_of(player, fish);
    item.mult = fish.get_score();
    item.gold = gold;
    addKillHistory(item);
  }
  log->infoFmt("掉落金币:%d 掉落奖池:%lld 掉落道具价值:%lld", static_cast<int>(gold), static_cast<long long>(share),
               static_cast<long long>(item_value));
  // The outlay covers all that the kill gave: the score's gold, the jackpot share and the value of
  // the items.
  book_kill(player, fish, gold + share + item_value);

  // Read after every deduction, so the table sees the pool as this kill left it.
  const int64_t jackpot_now = jackpot->get();
  const auto player_id = static_cast<int32_t>(player.get_player_id());
  send_kill_message<fish_protocols::packetl2c_bc_table_kill_monkey>(
      player, fish_protocols::e_mst_l2c_bc_table_kill_monkey, [&](fish_protocols::packetl2c_bc_table_kill_monkey& m) {
        m.set_playerid(player_id);
        m.set_fishrate(fish.get_score());
        m.set_bulletrate(rate);
        m.set_dropgold(gold);
        m.set_rewardindex(reward_index);
        m.set_gainjackpot(share);
        for (const auto& [item_id, count] : rewards) {
          fish_protocols::msg_item* out = m.add_gainitems();
          out->set_item_id(item_id);
          out->set_item_count(static_cast<int32_t>(count));
        }
        // An index of 0 means that no drop row was drawn. After a split the message therefore
        // carries the three pictures, and after an empty drop draw it carries three zeros.
        if (reward_index == 0) {
          for (int p : pictures) m.add_grapharr(p);
        }
        m.set_point(points.points - points.bonus);
        m.set_addpoint(points.bonus);
        m.set_jackpot(jackpot_now);
      });
}

// Pays either a jackpot share or a drawn multiple, not both: the draw runs only while the share is
// 0, which includes a share that was cut down to 0. A kill paid by a share earns no points. As
// with the monkey, both player records are needed before anything happens.
void HighGradeSys::killCompanion(fish_space::item_owner& player, fish_space::logic_fish& fish, int32_t rate) {
  i_game_player* host = player.get_host_player();
  const daily_ptr daily = getDailyPlayer(host);
  const weekly_ptr weekly = getWeeklyPlayer(host);
  if (!daily || !weekly) return;
  CLOG* log = get_logger();
  const int32_t kind = fish.get_fish_id();
  int64_t gold = 0;
  int64_t share = 0;
  kill_points points;
  std::vector<int32_t> slots;

  if (jackpot->get() >= companionSplitFloor && random_between(0, kSplitRollMax) < companionSplitChance) {
    const Fish_SeniorDivideJackpotCFG& shares = *Fish_SeniorDivideJackpotCFG::instance();
    // Shares are drawn only from the rows of this kind: Type 1 belongs to kind 27 and Type 2 to
    // kind 28.
    const int id =
        draw_row_id(shares, [kind](const auto& r) { return r.mType + kCompanionTypeBase == kind ? r.mWeight : 0; });
    if (const Fish_SeniorDivideJackpotCFGData* row = id ? shares.getData(id) : nullptr) {
      const int drawn = random_between(row->mDivideJackpotMin, row->mDivideJackpotMax);
      // The drawn amount is meant for a rate of 10,000 and scales with the rate: a rate of 5000
      // and a draw of 300,000 pay 150,000. The divisor is a double because whole-number division
      // would turn every rate below 10,000 into 0.
      share = static_cast<int64_t>((rate / 10000.0) * drawn);
      log->infoFmt("沙森八戒瓜分奖池 表ID:%d 区间:[%d,%d] 炮倍:%d 当前奖池:%lld 最终瓜分:%lld", id,
                   row->mDivideJackpotMin, row->mDivideJackpotMax, rate, static_cast<long long>(jackpot->get()),
                   static_cast<long long>(share));
      (void)player.change_gold_now(share, kKillReason, true);
      roomStat_.changed = 1;
      jackpot->add(-share);
      // Unlike the monkey's percentage, this share does not depend on the size of the pool and can
      // exceed it. The player keeps the full share and the pool stops at 0.
      if (jackpot->get() < 0) jackpot->set(0);
      log->infoFmt("奖池扣:%d 当前:%lld", static_cast<int>(share), static_cast<long long>(jackpot->get()));
      roomStat_.monkeyFishJackpotTimes += 1;
      roomStat_.monkeyFishJackpotOutlay += static_cast<int32_t>(share);
      // Three equal share slots take the place of the draw's pictures in the message.
      slots = {kShareSlot, kShareSlot, kShareSlot};
      KillMonkeyHistoryItem item = entry_of(player, fish);
      item.items[kShareItem] = share;
      addKillHistory(item);
    }
  }
  if (share == 0) {
    const Fish_SeniorDrawCFG& draws = *Fish_SeniorDrawCFG::instance();
    const int id =
        draw_row_id(draws, [kind](const auto& r) { return r.mFishId == kind ? r.mLotteryProbability : 0; });
    const Fish_SeniorDrawCFGData* row = id ? draws.getData(id) : nullptr;
    // Without a draw row the method ends here, so neither the books nor the kill message follow.
    if (!row) return;
    fish.set_score(row->mmult);
    gold = static_cast<int64_t>(rate) * row->mmult;
    if (gold != 0) {
      (void)player.change_gold_now(gold, kKillReason, true);
      roomStat_.monkeyFishOutlay += static_cast<int32_t>(gold);
      roomStat_.changed = 1;
      if (jackpot->get() > kJackpotCap) jackpot->set(kJackpotCap);
    }
    // Companion points go into the first score argument, the counterpart of the monkey's second,
    // which keeps the two scores apart in the daily and weekly records.
    points = points_of(player, gold);
    (void)daily->updateBestScores(points.points, 0, host);
    (void)weekly->addScores(points.points, 0, host);
    const std::vector<int>& graphs = row->mGraphicalId;
    // Only three equal pictures make the win notable enough for the history. The size test must
    // stay first, as it guards the three index reads.
    if (graphs.size() >= 3 && graphs[0] == graphs[1] && graphs[1] == graphs[2]) {
      KillMonkeyHistoryItem item = entry_of(player, fish);
      item.mult = row->mmult;
      item.gold = gold;
      addKillHistory(item);
    }
    slots.assign(graphs.begin(), graphs.end());
  }
  // At most one of the two is nonzero, so the sum is simply what the kill paid.
  book_kill(player, fish, gold + share);

  const int64_t jackpot_now = jackpot->get();
  const auto player_id = static_cast<int32_t>(player.get_player_id());
  send_kill_message<fish_protocols::packetl2c_bc_table_kill_monkey_fish>(
      player, fish_protocols::e_mst_l2c_bc_table_kill_monkey_fish,
      [&](fish_protocols::packetl2c_bc_table_kill_monkey_fish& m) {
        m.set_playerid(player_id);
        m.set_fishid(kind);
        for (int32_t s : slots) m.add_slotarr(s);
        m.set_dropgold(gold);
        m.set_gainjackpot(share);
        m.set_point(points.points - points.bonus);
        m.set_addpoint(points.bonus);
        m.set_jackpot(jackpot_now);
      });
}

}  // namespace fish_high_grade
