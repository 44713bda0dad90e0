/*
 * Carries one fish from setup to its final report. init_fish binds the table rows, route and scene
 * and rolls the score; after that the clock advances separately, and the position is worked out
 * from it on request. Kill decisions and payouts are passed to the scene, while income, outlay and
 * hits gather in the fish's fields. The destructor sends those totals out through the same scene
 * pointer, so the scene must still exist when the last reference goes.
 */
#include "game_brinemor/fish/logic_fish.h"

#include <array>

#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/play/group_deaths.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"

namespace fish_space {

namespace {

// "ScoreType" values.
constexpr int kScoreFixed = 1;
constexpr int kScoreRange = 2;
constexpr int kScoreTimes = 3;
constexpr int kScoreTimesAlt = 4;

// The "Type" whose unclaimed income the room books as shark outlay.
constexpr uint8_t kSharkType = 8;

// A weighted draw over [value, weight, value, weight, ...]; a trailing odd element is
// ignored; 0 when no pair has weight.
int32_t draw_weighted(const std::vector<int>& pairs) {
  // Negative weights count as zero both here and in the walk below, so the two passes agree. With
  // [5, 1, 10, 3] the total is 4: a draw of 0 returns 5, and draws 1 to 3 return 10.
  int64_t total = 0;
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) total += pairs[i + 1] > 0 ? pairs[i + 1] : 0;
  if (total <= 0) return 0;
  int64_t draw = enable_random<mt19937>::get_instance()->rand(0, static_cast<int>(total - 1));
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    if (pairs[i + 1] <= 0) continue;
    if (draw < pairs[i + 1]) return pairs[i];
    draw -= pairs[i + 1];
  }
  return 0;
}

}  // namespace

// The cases expand from LOGIC_FISH_PREDICATES, so a name added there needs a method of the same
// name; count is no predicate and yields false.
bool logic_fish::test(fish_predicate predicate) const {
  switch (predicate) {
#define LOGIC_FISH_CASE(name) \
  case fish_predicate::name:  \
    return name();
    LOGIC_FISH_PREDICATES(LOGIC_FISH_CASE)
#undef LOGIC_FISH_CASE
    case fish_predicate::count:
      break;
  }
  return false;
}

bool logic_fish::is_room_special_boss() const {
  if (!scene_) return false;
  const auto* room = Fish_RoomCFG::instance()->getData(scene_->room_id());
  return room && room->mSpecialBoss == fish_id_;
}

void logic_fish::init_fish(int32_t id, int32_t kind_id, RoutePtr route, fish_scene_port* scene, uint8_t spawn_kind,
                           uint8_t created_flag, int32_t boss_value) {
  created_flag_ = created_flag;
  id_ = static_cast<uint32_t>(id);
  fish_id_ = static_cast<uint16_t>(kind_id);
  if (boss_value != 0) boss_value_ += boss_value;
  fish_cfg_ = Fish_FishCFG::instance()->getData(kind_id);
  if (!fish_cfg_) {
    get_logger()->errorFmt("logic_fish::init_fish，找不到鱼[%d] 对应的 Fish_FishCFG数据", kind_id);
    return;
  }
  type_ = static_cast<uint8_t>(fish_cfg_->mType);
  route_ = std::move(route);
  elapsed_ = 0.0;
  const float route_life = route_ ? route_->getLifeTime() : 0.0f;
  // A 30-second route gives a life of 32 seconds; a fish without a route lives 2 seconds.
  life_ = static_cast<double>(route_life + kLifeMargin);
  odds_cfg_ = Fish_OddsCFG::instance()->getData(kind_id);
  // Set only after the row check, because the destructor reports whenever a scene is present.
  scene_ = scene;
  spawn_kind_ = spawn_kind;
  _initFishScore();
}

void logic_fish::_initFishScore() {
  const Fish_FishCFGData& row = *fish_cfg_;
  switch (row.mScoreType) {
    case kScoreFixed:
      score_ = row.mScore;
      break;
    case kScoreRange: {
      // A score of 100 with a range of 20 draws between 80 and 120. If the range exceeds the score
      // the draw can fall to zero or below, which is logged and stored as 0.
      const int r = enable_random<mt19937>::get_instance()->rand(row.mScore - row.mBombRange, row.mScore + row.mBombRange);
      if (r > 0) {
        score_ = r;
      } else {
        score_ = 0;
        get_logger()->errorFmt("鱼 %d 随机出分数 %d", row.mID, r);
      }
      break;
    }
    case kScoreTimes:
    case kScoreTimesAlt:
      score_ = draw_weighted(row.mTimesRange);
      break;
    default:
      score_ = 0;
      get_logger()->errorFmt("logic_fish._initFishScore, 未知鱼类型, id: %d", row.mID);
      break;
  }
}

// A kind missing from the reloaded table leaves a null pointer here, which is why the readers test
// for it. Score and life stay as they were set at creation.
void logic_fish::reload_cfg() {
  fish_cfg_ = Fish_FishCFG::instance()->getData(fish_id_);
  odds_cfg_ = Fish_OddsCFG::instance()->getData(fish_id_);
}

logic_pos logic_fish::get_position() const {
  if (!route_) return {};
  // The clock tick does not move the route; it is brought up to the fish's elapsed time only here,
  // so this const call still changes the route object.
  route_->advanceTo(static_cast<float>(elapsed_));
  return route_->getPosition();
}

const RouteParamList& logic_fish::get_route_param() const {
  static const RouteParamList kNone;
  return route_ ? route_->getRouteParam() : kNone;
}

bool logic_fish::can_hit_by_bullet_head(int32_t head) const {
  return row_hit_by_bullet_head(fish_cfg_, head);
}

bool logic_fish::hit(logic_player* player, const boost::shared_ptr<logic_bullet>& bullet, int32_t* state) {
  // Counting and the event come before the decision, so attempts that do not kill are included
  // too.
  add_hit();
  if (fish_cfg_ && bullet) play::fire(play::fish_hit{fish_cfg_->mID, bullet->get_rate(), bullet->is_violent()});
  return scene_ && scene_->decide_hit(*this, player, bullet.get(), state);
}

void logic_fish::get_drop(const boost::shared_ptr<logic_bullet>& bullet, HitRewardEventData* reward,
                          logic_player* player, bool warhead) {
  if (!bullet || !reward || !player || !fish_cfg_ || !scene_) return;
  scene_->pay_kill(*this, *bullet, *reward, *player, warhead);
}

int32_t logic_fish::get_dimensity() const {
  if (!fish_cfg_ || fish_cfg_->mDimensity.size() < 2) return 0;
  return draw_weighted(fish_cfg_->mDimensity);
}

logic_fish::~logic_fish() {
  if (scene_) report_destruction();
}

void logic_fish::report_destruction() const {
  const int32_t room_id = scene_->room_id();
  const play::room_rules_set rules = play::rules_of_room(room_id);
  if (rules.announces_boss_countdown()) {
    const Fish_RoomCFGData* room = Fish_RoomCFG::instance()->getData(room_id);
    if (room && room->mSpecialBoss == fish_id_) scene_->notice_boss_countdown(room->mBossGroup);
  }
  // A named object, since a handler may set claimed on it during fire, and the check below reads
  // that answer.
  play::fish_destroyed destroyed{room_id, fish_id_, type_, income_};
  play::fire(destroyed);
  if (!destroyed.claimed && income_ != 0 && type_ == kSharkType) {
    SharkOutlayStat stat;
    stat.fishId = fish_id_;
    // The item-hit flag picks the log type: 1 is stored as type 2, any other value as type 1.
    stat.kind = item_hit_;
    stat.income = income_;
    scene_->write_shark_room_outlay(stat);
  }
  fish_stat_record record;
  record.fish_id = fish_id_;
  record.killed = last_rate_ >= 1;
  record.hits = hits_;
  record.last_rate = last_rate_;
  record.income = income_;
  record.outlay = outlay_;
  record.chip_income = chip_income_;
  record.chip_outlay = chip_outlay_;
  scene_->add_fish_stat(record);
}

}  // namespace fish_space
