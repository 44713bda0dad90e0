/*
 * Defines the saved fields of the match records' small lists and works out buff rates, buff time
 * left and best day scores. The constructors hand each row its field table, and the list methods
 * then read and write those fields by the row's enum. Buff time passes only when it is asked for:
 * a query of the timed buff takes off the seconds since its last count, so no timer runs here.
 * Changes stay in the rows until the owner marks the list and stores it.
 */
#include "game_brinemor/systems/match_units.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "sshare/frame/tool_helper.h"

namespace fish_space {

namespace {

// The order follows BuffUnit's enum, whose values pick the fields; a row moved here must move
// there too. The same holds for the tables below.
const saved_row kBuffRows[] = {
    {"BuffId", e_field_int8, nullptr},
    {"BuffRate", e_field_int16, nullptr},
    {"leftSecond", e_field_double, nullptr},
};
const saved_row kKillRows[] = {
    {"FishId", e_field_int16, nullptr},
    {"Count", e_field_int32, nullptr},
};
const saved_row kQuestRows[] = {
    {"QuestId", e_field_int16, nullptr},
    {"Count", e_field_int32, nullptr},
};
const saved_row kDayScoreRows[] = {
    {"ScoreDate", e_field_time, nullptr},
    {"Score", e_field_int32, nullptr},
    {"Times", e_field_int8, nullptr},
};

// Rate caps by buff id.
struct buff_cap {
  int32_t id;
  int16_t cap;
};
constexpr buff_cap kBuffCaps[] = {{5, 10}, {6, 50}, {7, 5}};
constexpr std::size_t kBestDays = 3;

int64_t unit_now() { return ToolHelper::get_instance()->getTime(); }

}  // namespace

BuffUnit::BuffUnit() : row_object(kBuffRows, std::size(kBuffRows)) {}
KillUnit::KillUnit() : row_object(kKillRows, std::size(kKillRows)) {}
QuestUnit::QuestUnit() : row_object(kQuestRows, std::size(kQuestRows)) {}
dayScoreUnit::dayScoreUnit() : row_object(kDayScoreRows, std::size(kDayScoreRows)) {}

void BuffMap::addBuff(int32_t id, uint16_t rate, double seconds) {
  boost::shared_ptr<BuffUnit> unit = getOrCreate(id);
  if (!unit) return;
  unit->set_int(BuffUnit::BuffRate, static_cast<int16_t>(rate));
  set_field_double(unit->field(BuffUnit::leftSecond), seconds);
  if (seconds > 0) unit->startTime = unit_now();
}

void BuffMap::addBuffTime(int32_t id, uint16_t rate_delta, double seconds_delta) {
  boost::shared_ptr<BuffUnit> unit = getOrCreate(id);
  if (!unit) return;
  // The sum is made in 16 bits, then capped: buff 5 at rate 8 plus 4 gives 12 and is kept as 10.
  int16_t rate = static_cast<int16_t>(static_cast<uint16_t>(unit->get_int(BuffUnit::BuffRate)) + rate_delta);
  for (const buff_cap& c : kBuffCaps) {
    if (c.id == id && rate > c.cap) rate = c.cap;
  }
  unit->set_int(BuffUnit::BuffRate, rate);
  field_base& left = unit->field(BuffUnit::leftSecond);
  set_field_double(left, field_double(left) + seconds_delta);
}

int16_t BuffMap::getBuffRate(int32_t id) {
  boost::shared_ptr<BuffUnit> unit = getOrCreate(id);
  if (!unit) return 0;
  const int16_t rate = static_cast<int16_t>(unit->get_int(BuffUnit::BuffRate));
  if (id != kBuffTimed) return rate;
  field_base& left = unit->field(BuffUnit::leftSecond);
  if (field_double(left) == 0.0) return 0;
  const int64_t at = unit_now();
  // A unit not yet counting starts at this query and loses nothing. With 30 seconds left counted
  // from 100, a query at 112 leaves 18, and one at 130 clears the buff.
  const int64_t counted_from = unit->startTime != 0 ? unit->startTime : at;
  set_field_double(left, field_double(left) - static_cast<double>(at - counted_from));
  unit->startTime = at;
  if (field_double(left) > 0.0) return rate;
  unit->set_int(BuffUnit::BuffRate, 0);
  set_field_double(left, 0.0);
  unit->startTime = 0;
  return 0;
}

void BuffMap::keep_loaded(int32_t id, const boost::shared_ptr<game_object>& obj) {
  owned_list<BuffUnit>::keep_loaded(id, obj);
  // The start isn't saved, so it is set afresh and the time between store and load costs nothing.
  if (obj) boost::static_pointer_cast<BuffUnit>(obj)->startTime = unit_now();
}

int32_t dayScoreMap::updateBest(time_t day, int32_t score) {
  if (boost::shared_ptr<dayScoreUnit> unit = find(static_cast<uint32_t>(day))) {
    if (unit->get_int(dayScoreUnit::Score) < score) unit->set_int(dayScoreUnit::Score, score);
    return static_cast<int32_t>(unit->get_int(dayScoreUnit::Score));
  }
  auto unit = dayScoreUnit::create();
  if (!unit) return score;
  unit->set_int(dayScoreUnit::ScoreDate, day);
  unit->set_int(dayScoreUnit::Score, score);
  unit->set_int(dayScoreUnit::Times, 1);
  (void)add_obj(unit);
  return score;
}

int32_t dayScoreMap::sumBestScores() const {
  std::vector<int32_t> scores;
  for (const auto& [id, obj] : get_elements()) {
    scores.push_back(static_cast<int32_t>(static_cast<dayScoreUnit&>(*obj).get_int(dayScoreUnit::Score)));
  }
  // Highest first, so that the loop takes the best: 5, 9, 2 and 7 give 9 + 7 + 5 = 21.
  std::sort(scores.begin(), scores.end(), std::greater<int32_t>());
  int32_t sum = 0;
  for (std::size_t i = 0; i < scores.size() && i < kBestDays; ++i) sum += scores[i];
  return sum;
}

}  // namespace fish_space
