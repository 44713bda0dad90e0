/*
 * Builds the generator of a table row and runs the release rhythm of the ten kinds.
 * GeneratorMgr::create looks up the row, refuses a schedule that leads back to itself and picks
 * the constructor from kKinds; the constructor reads mParam and sets mRemaining. In kinds 1 to 9,
 * update makes a route for each fish and passes it to emitFish, which moves the shared id and
 * count. Kinds 1, 5 and 7 release in steps timed by a countdown, kind 10 hands blocks of its ids
 * to sub-generators, and the others release their whole group in one update.
 */
#include "common/fish/generators.h"

#include <cmath>
#include <set>
#include <utility>

#include "common/fish/fish_rows.h"
#include "sshare/frame/logger.h"

// Reads a kind's field list from the generator's own copy of "Param".
#define FISH_GEN_READ_PARAM(LIST)                         \
  {                                                       \
    const ::fish_space::gen_param::Param& param = mParam; \
    const std::size_t first_index = 0;                    \
    FISH_GEN_READ(LIST)                                   \
  }

namespace fish_space {
namespace {

// Kinds 3 and 4 step round the circle with this literal, not with 2π'.
constexpr float kCircleLiteral = 6.28318f;
constexpr int kNoSpecialFish = -1;
constexpr int kScheduleType = 10;

// Releases `count` fish on the circle of `radius` about `centre`: position i at
// from_angle(i x step) from the centre, fish kind `special` at position `specialIndex`
// (unless `special` is -1), `fish` elsewhere; route(kind, direction, position) makes
// each fish's route.
template <class Emit, class MakeRoute>
void releaseCircle(const logic_pos& centre, int radius, int count, float step, int fish, int specialIndex,
                   int special, Emit emit, MakeRoute route) {
  for (int i = 0; i < count; ++i) {
    const logic_pos direction = logic_pos::from_angle(static_cast<float>(i) * step);
    const logic_pos position = centre + direction * static_cast<float>(radius);
    // The index counts only when a special kind is set; with kNoSpecialFish the whole circle is
    // `fish`.
    const int kind = special != kNoSpecialFish && specialIndex == i ? special : fish;
    emit(kind, route(kind, direction, position));
  }
}

// A constructor has no address, so this wrapper gives every kind the same function signature for
// the kKinds table.
template <class Kind>
GeneratorPtr make(int generatorId, std::vector<int> param, GeneratorMgr* listener) {
  return std::make_unique<Kind>(generatorId, std::move(param), listener);
}

struct KindEntry {
  int type;
  GeneratorPtr (*make)(int, std::vector<int>, GeneratorMgr*);
};

// "Type" of a Fish_GeneratorCFG row to its kind.
constexpr KindEntry kKinds[] = {
    {1, make<DelayGenerator>},        {2, make<CircleScatterGenerator>}, {3, make<CircleGenerator>},
    {4, make<CircleRotateGenerator>}, {5, make<LineGenerator>},          {6, make<LineDelayGenerator>},
    {7, make<CircleRandGenerator>},   {8, make<FixGenerator>},           {9, make<OffsetGenerator>},
    {10, make<CombineGenerator>},
};

// Whether the schedule of row `rowId` names `rowId` again, directly or through the
// schedules of the rows it names. Walks each row once, so a cycle elsewhere ends too.
bool schedulesItself(int rowId) {
  // `open` holds rows still to be read and `walked` every row ever queued. If 5 schedules 6 and 6
  // schedules 5, the walk from 5 reads 6, meets 5 and returns true. If 4 schedules 5 in that loop,
  // the walk from 4 ends with false; the constructor of 4 then asks create for 5, which is
  // refused, and skips that pair.
  std::vector<int> open{rowId};
  std::set<int> walked{rowId};
  while (!open.empty()) {
    const std::optional<generator_row> row = find_generator_row(open.back());
    open.pop_back();
    if (!row || row->type != kScheduleType) continue;
    for (const CombineGenerator::Pair& pair : gen_param::ListOf<CombineGenerator::Pair>::read(*row->param, 0)) {
      if (pair.row_id == rowId) return true;
      if (walked.insert(pair.row_id).second) open.push_back(pair.row_id);
    }
  }
  return false;
}

}  // namespace

GeneratorPtr GeneratorMgr::create(int rowId, int routeId, GeneratorMgr* listener) {
  const std::optional<generator_row> row = find_generator_row(rowId);
  if (!row) return nullptr;
  // This check must come before construction: CombineGenerator's constructor calls create for each
  // scheduled row, so a cycle would recurse without end.
  if (row->type == kScheduleType && schedulesItself(row->id)) {
    get_logger()->errorFmt("generator %d: its schedule names itself, row refused", row->id);
    return nullptr;
  }
  for (const KindEntry& kind : kKinds) {
    if (kind.type != row->type) continue;
    GeneratorPtr generator = kind.make(row->id, *row->param, listener);
    // A route id read from "Param" wins; the caller's routeId only fills a 0.
    if (generator->getRouteId() == 0) generator->setRouteId(routeId);
    return generator;
  }
  return nullptr;
}

// Kind 1.

DelayGenerator::DelayGenerator(int generatorId, std::vector<int> param, GeneratorMgr* listener)
    : BaseGenerator(generatorId, std::move(param), listener) {
  // The macro reads mParam because the constructor's own `param` has already been moved into the
  // base. The counts are then summed: entries of 3 and 2 fish give 5 remaining.
  FISH_GEN_READ_PARAM(DelayGenerator_FIELDS)
  for (const DelayData& entry : entries) mRemaining += entry.count;
}

// Moves the schedule on by one fish, for update and fastForward alike. The next wait is the gap of
// the entry that releases next, so when an entry runs out its successor's gap replaces its own.
// With the last entry gone, the countdown keeps the old gap.
void DelayGenerator::entryReleased() {
  DelayData& entry = entries.front();
  entry.count -= 1;
  countdown = entry.gap;
  if (entry.count == 0) {
    entries.erase(entries.begin());
    if (!entries.empty()) countdown = entries.front().gap;
  }
}

void DelayGenerator::update(float dt) {
  if (isFinished()) return;
  countdown -= dt;
  // At most one fish leaves per tick, however large dt is; entryReleased then starts a full new
  // gap.
  if (countdown > 0.0f || entries.empty()) return;
  const int kind = entries.front().fish;
  RoutePtr route = mRouteId != 0 ? routes().createAdvancedRoute(mRouteId)
                                 : routes().createLineRoute(kind, position, velocity);
  emitFish(kind, std::move(route));
  entryReleased();
}

// Replays the countdown without emitting, moving id and count as emitFish would. With a countdown
// of 1, an entry of 3 fish with gap 1 and t = 2.5, two fish are counted as released, rest is 0.5,
// and the third is due in 0.5.
void DelayGenerator::fastForward(float t) {
  mElapsed = t;
  float rest = t;
  while (rest >= countdown && mRemaining > 0) {
    rest -= countdown;
    if (entries.empty()) break;
    mRemaining -= 1;
    mNextId += 1;
    entryReleased();
  }
  countdown -= rest;
}

// Kind 2.

CircleScatterGenerator::CircleScatterGenerator(int generatorId, std::vector<int> param, GeneratorMgr* listener)
    : BaseGenerator(generatorId, std::move(param), listener) {
  FISH_GEN_READ_PARAM(CircleScatterGenerator_FIELDS)
  mRemaining = count;
}

void CircleScatterGenerator::update(float) {
  if (isFinished()) return;
  const float step = (kRoutePi * 2.0f) / static_cast<float>(count);
  if (special_index == kFacesCentre) {
    // Finds the circle position whose sector contains the direction from the start position to the
    // field centre. atan2 gives negative angles for the lower half, so a full turn is added to
    // compare with sums that run up from 0. With count 4 the sectors are a quarter turn wide: an
    // angle of -45 degrees becomes 315 and falls in sector 3, from 270 to 360.
    float theta = std::atan2(kFieldCentreY - mStartPos.y, kFieldCentreX - mStartPos.x);
    if (theta < 0.0f) theta += 2.0f * kRoutePi;
    float sum = 0.0f;
    for (int i = 0; i < count; ++i, sum += step) {
      if (sum <= theta && theta < sum + step) {
        special_index = i;
        break;
      }
    }
  }
  releaseCircle(
      mStartPos, radius, count, step, fish, special_index, special_fish,
      [this](int kind, RoutePtr route) { emitFish(kind, std::move(route)); },
      [this](int kind, const logic_pos& direction, const logic_pos& position) {
        // Each fish swims straight outwards, since its velocity is its own direction from the
        // centre times `speed`.
        return routes().createLineRoute(kind, position, direction * speed);
      });
}

// Kind 3.

CircleGenerator::CircleGenerator(int generatorId, std::vector<int> param, GeneratorMgr* listener)
    : BaseGenerator(generatorId, std::move(param), listener) {
  FISH_GEN_READ_PARAM(CircleGenerator_FIELDS)
  mRemaining = count;
}

void CircleGenerator::update(float) {
  if (isFinished()) return;
  const float step = kCircleLiteral / static_cast<float>(count);
  releaseCircle(
      mStartPos, radius, count, step, fish, special_index, special_fish,
      [this](int kind, RoutePtr route) { emitFish(kind, std::move(route)); },
      [this](int kind, const logic_pos&, const logic_pos& position) {
        // With a route_data_id, all fish get the route of that id and the circle position plays no
        // part; otherwise they share one velocity and keep the formation.
        return route_data_id == 0 ? routes().createLineRoute(kind, position, velocity)
                                  : routes().createAdvancedRoute(route_data_id);
      });
}

// Kind 4.

CircleRotateGenerator::CircleRotateGenerator(int generatorId, std::vector<int> param, GeneratorMgr* listener)
    : BaseGenerator(generatorId, std::move(param), listener) {
  FISH_GEN_READ_PARAM(CircleRotateGenerator_FIELDS)
  mRemaining = count;
}

void CircleRotateGenerator::update(float) {
  if (isFinished()) return;
  const float step = kCircleLiteral / static_cast<float>(count);
  releaseCircle(
      mStartPos, radius, count, step, fish, special_index, special_fish,
      [this](int kind, RoutePtr route) { emitFish(kind, std::move(route)); },
      [this](int kind, const logic_pos&, const logic_pos& position) {
        // The start position is passed as the centre of the turn and the fish's place on the
        // circle as its starting point.
        return routes().createRotateRoute(kind, mStartPos, position, turn_rate, turn_time, speed_after);
      });
}

// Kind 5.

LineGenerator::LineGenerator(int generatorId, std::vector<int> param, GeneratorMgr* listener)
    : BaseGenerator(generatorId, std::move(param), listener) {
  FISH_GEN_READ_PARAM(LineGenerator_FIELDS)
  mRemaining = per_wave * waves;
}

void LineGenerator::update(float dt) {
  if (isFinished()) return;
  countdown -= dt;
  // The countdown must fall below 0; landing exactly on 0 waits for another tick.
  if (!(countdown < 0.0f)) return;
  // Dividing by per_wave leaves the last fish one step short of `to`: from 0 to 100 with 4 fish,
  // they start at 0, 25, 50 and 75.
  const logic_pos step = (to - from) / static_cast<float>(per_wave);
  for (int i = 0; i < per_wave; ++i) {
    emitFish(fish, routes().createLineRoute(fish, from + step * static_cast<float>(i), velocity));
  }
  waves -= 1;
  countdown = interval;
}

void LineGenerator::fastForward(float t) {
  mElapsed = t;
  float rest = t;
  // Whole waves are skipped, with their ids. The mRemaining test ends the loop when interval is 0,
  // where `rest` would stop shrinking.
  while (rest >= countdown && mRemaining > 0) {
    rest -= countdown;
    mRemaining -= per_wave;
    mNextId += per_wave;
    waves -= 1;
    countdown = interval;
  }
  countdown -= rest;
}

// Kind 6.

LineDelayGenerator::LineDelayGenerator(int generatorId, std::vector<int> param, GeneratorMgr* listener)
    : BaseGenerator(generatorId, std::move(param), listener) {
  FISH_GEN_READ_PARAM(LineDelayGenerator_FIELDS)
  mRemaining = per_row * rows;
}

void LineDelayGenerator::update(float) {
  if (isFinished()) return;
  const logic_pos step = (to - from) / static_cast<float>(per_row);
  // Each row is shifted by a fraction of the fish spacing, so the rows interleave: with a step of
  // 25 and 2 rows, the second row starts 12.5 further along.
  const logic_pos rowStep = step / static_cast<float>(rows);
  for (int i = 0; i < rows; ++i) {
    // All rows are released in this same update; the rhythm lies in the routes, whose wait grows
    // by row_delay per row.
    const float wait = static_cast<float>(i) * row_delay + kFirstWait;
    for (int j = 0; j < per_row; ++j) {
      const logic_pos position = (from + step * static_cast<float>(j)) + rowStep * static_cast<float>(i);
      emitFish(fish, routes().createDelayRoute(fish, position, velocity, wait, move_time, stop_time));
    }
  }
}

// Kind 7.

CircleRandGenerator::CircleRandGenerator(int generatorId, std::vector<int> param, GeneratorMgr* listener)
    : BaseGenerator(generatorId, std::move(param), listener) {
  // The fixed seed gives every generator of this kind the same sequence of draws, so the scatter
  // depends only on how many draws came before.
  FISH_GEN_READ_PARAM(CircleRandGenerator_FIELDS)
  engine.seed(kSeed);
  mRemaining = directions * per_direction * bursts;
}

void CircleRandGenerator::update(float dt) {
  if (isFinished()) return;
  countdown -= dt;
  const float step = (2.0f * kRoutePi) / static_cast<float>(directions);
  // Converts degrees to radians: a jitter of 90 allows half of kRoutePi to either side of the
  // heading.
  const float spread = static_cast<float>(jitter) / 180.0f * kRoutePi;
  if (!(countdown < 0.0f)) return;
  for (int i = 0; i < directions; ++i) {
    for (int k = 0; k < per_direction; ++k) {
      // A jitter of 0 or less has no range to draw from: the draw is still made.
      const double scatter = jitter > 0 ? rand_real_range(engine, -spread, spread) : rand_real_range(engine, 0.0, 0.0);
      const auto heading = static_cast<float>(static_cast<double>(static_cast<float>(i) * step) + scatter);
      const logic_pos direction = logic_pos::from_angle(heading);
      emitFish(fish, routes().createLineRoute(fish, mStartPos, direction * static_cast<float>(speed)));
    }
  }
  bursts -= 1;
  countdown = interval;
}

void CircleRandGenerator::fastForward(float t) {
  mElapsed = t;
  float rest = t;
  const int perBurst = directions * per_direction;
  // A positive interval shrinks `rest` on each pass and so ends the loop; for 0 or less, the burst
  // count has to end it.
  while (rest >= countdown && (interval > 0.0f || bursts > 0)) {
    rest -= countdown;
    mNextId += perBurst;
    mRemaining -= perBurst;
    bursts -= 1;
    countdown = interval;
  }
  countdown -= rest;
}

// Kind 8.

FixGenerator::FixGenerator(int generatorId, std::vector<int> param, GeneratorMgr* listener)
    : BaseGenerator(generatorId, std::move(param), listener) {
  FISH_GEN_READ_PARAM(FixGenerator_FIELDS)
  mRemaining = static_cast<int>(entries.size());
}

void FixGenerator::update(float) {
  if (isFinished()) return;
  // mRemaining starts as the number of entries, so one pass brings it to 0.
  for (const FixFishData& entry : entries) {
    emitFish(entry.fish, routes().createLineRoute(entry.fish, entry.position, velocity));
  }
}

// Kind 9.

OffsetGenerator::OffsetGenerator(int generatorId, std::vector<int> param, GeneratorMgr* listener)
    : BaseGenerator(generatorId, std::move(param), listener) {
  FISH_GEN_READ_PARAM(OffsetGenerator_FIELDS)
  mRemaining = static_cast<int>(offsets.size());
}

void OffsetGenerator::update(float) {
  if (isFinished()) return;
  // The fish share the route mRouteId and differ by offset and seed; emitFish moves mNextId on, so
  // the seeds are consecutive.
  for (const logic_pos& offset : offsets) {
    // Seeded with the id the fish receives in the release that follows.
    emitFish(fish, routes().createOffsetRoute(mRouteId, offset, radius, mNextId));
  }
}

// Kind 10.

CombineGenerator::CombineGenerator(int generatorId, std::vector<int> param, GeneratorMgr* listener)
    : BaseGenerator(generatorId, std::move(param), listener) {
  for (const Pair& pair : gen_param::ListOf<Pair>::read(mParam, 0)) {
    // The sub-generator gets the same listener, so its fish go straight to the owner. Route id 0
    // leaves it with the route its own "Param" names, if it names one.
    GeneratorPtr sub = GeneratorMgr::create(pair.row_id, 0, listener);
    if (!sub) {
      get_logger()->errorFmt("generator %d: no generator of row %d, pair skipped", generatorId, pair.row_id);
      continue;
    }
    mRemaining += sub->getRemaining();
    // Inside this class DelayGenerator is a schedule entry of a delay and a sub-generator, not the
    // kind 1 generator.
    pending.push_back(DelayGenerator{pair.delay, std::move(sub)});
  }
}

GeneratorPtr CombineGenerator::startNext() {
  GeneratorPtr sub = std::move(pending.front().sub);
  pending.pop_front();
  // The whole id block is reserved at the start, before the sub-generator releases anything, so
  // ids follow schedule order even when groups overlap. From id 100, groups of 5 and 3 get 100 to
  // 104 and 105 to 107.
  sub->setStartId(mNextId);
  mNextId += sub->getRemaining();
  return sub;
}

void CombineGenerator::update(float dt) {
  if (isFinished()) return;
  while (!pending.empty()) {
    DelayGenerator& next = pending.front();
    // Delays count from the start of the entry before, not from the beginning: delays of 1 and 2
    // start their groups at 1 and 3. Only the front entry counts down, and one tick may start
    // several.
    if (next.delay > dt) {
      next.delay -= dt;
      break;
    }
    dt -= next.delay;
    active.push_back(startNext());
  }
  for (auto it = active.begin(); it != active.end();) {
    (*it)->heartbeat(dt);
    // erase destroys the finished sub-generator and returns the next position, so the loop must
    // not advance again.
    it = (*it)->isFinished() ? active.erase(it) : std::next(it);
  }
}

void CombineGenerator::fastForward(float t) {
  mElapsed = t;
  float rest = t;
  while (!pending.empty()) {
    DelayGenerator& next = pending.front();
    if (rest < next.delay) {
      next.delay -= rest;
      break;
    }
    rest -= next.delay;
    GeneratorPtr sub = startNext();
    // `rest` is now the time since this group's own start: for t = 5 and delays 2 and 1, the
    // groups are aged 3 and 2. startNext has already set the id, which fastForward then moves on;
    // a finished group is dropped, but its id block stays used.
    sub->fastForward(rest);
    if (!sub->isFinished()) active.push_back(std::move(sub));
  }
}

void CombineGenerator::setStartPos(const logic_pos& position) {
  // Only groups still waiting receive the position, so it has to be set before the first update or
  // fastForward starts one.
  for (DelayGenerator& next : pending) next.sub->setStartPos(position);
  BaseGenerator::setStartPos(position);
}

}  // namespace fish_space
