// The ten generator kinds, each read from its row's "Param" by one field list
// (generator_param.h: name, conversion, index in "Param", rule); B(...) lines fill the
// base's start_pos or route_id. Kinds 2, 3, 4, 6, 8 and 9 release their whole group in
// their first tick and keep the base's fastForward; the timed kinds 1, 5, 7 and 10 have
// their own. Countdowns are reset by assignment, so a long tick's overshoot is lost, as
// on the client. Made by GeneratorMgr::create; game thread only.
#pragma once

#include <deque>
#include <list>
#include <vector>

#include "common/fish/base_generator.h"
#include "common/fish/generator_param.h"
#include "common/fish/route_math.h"

namespace fish_space {

// Kind 1: a stream of single fish, per entry (fish kind, gap, count); every fish on the
// table route route_id, or straight from `position` at `velocity` when it is 0.
#define DelayGenerator_DelayData_FIELDS(F, B) \
  F(fish, Int, 0, keep)                       \
  F(gap, Seconds, 1, keep)                    \
  F(count, Int, 2, keep)

#define DelayGenerator_FIELDS(F, B) \
  B(mRouteId, Int, 0, keep)         \
  F(position, Pos, 1, keep)         \
  F(velocity, Pos, 3, keep)         \
  F(entries, ListOf<DelayData>, 5, keep)

class DelayGenerator final : public BaseGenerator {
 public:
  FISH_GEN_RECORD(DelayData, DelayGenerator_DelayData_FIELDS)
  DelayGenerator(int generatorId, std::vector<int> param, GeneratorMgr* listener);
  void update(float dt) override;
  void fastForward(float t) override;

 private:
  // The entry steps after a release: one fewer, the entry's gap, the entry dropped at
  // 0 (a count that starts at 0 goes negative and is never dropped).
  void entryReleased();

  float countdown = 0.0f;
  FISH_GEN_MEMBERS(DelayGenerator_FIELDS)
};

// Kind 2: a circle bursting outward; one special fish (special_index -10: the one that
// faces the field's centre).
#define CircleScatterGenerator_FIELDS(F, B) \
  B(mStartPos, Pos, 0, keep)                \
  F(radius, Int, 2, atLeastTen)             \
  F(fish, Int, 3, keep)                     \
  F(count, Int, 4, zeroIsOne)               \
  F(special_index, Int, 5, keep)            \
  F(special_fish, Int, 6, keep)             \
  F(speed, Float, 7, keep)

class CircleScatterGenerator final : public BaseGenerator {
 public:
  static constexpr int kFacesCentre = -10;
  CircleScatterGenerator(int generatorId, std::vector<int> param, GeneratorMgr* listener);
  void update(float dt) override;

 private:
  FISH_GEN_MEMBERS(CircleScatterGenerator_FIELDS)
};

// Kind 3: a circle of fish on straight routes at `velocity`, or all on table route
// route_data_id when it is not 0.
#define CircleGenerator_FIELDS(F, B) \
  B(mStartPos, Pos, 0, keep)         \
  F(radius, Int, 2, keep)            \
  F(fish, Int, 3, keep)              \
  F(count, Int, 4, keep)             \
  F(special_index, Int, 5, keep)     \
  F(special_fish, Int, 6, keep)      \
  F(route_data_id, Int, 7, keep)     \
  F(velocity, Pos, 8, keep)

class CircleGenerator final : public BaseGenerator {
 public:
  CircleGenerator(int generatorId, std::vector<int> param, GeneratorMgr* listener);
  void update(float dt) override;

 private:
  FISH_GEN_MEMBERS(CircleGenerator_FIELDS)
};

// Kind 4: a circle swirling about its centre on arc routes (turn_time in whole seconds).
#define CircleRotateGenerator_FIELDS(F, B) \
  B(mStartPos, Pos, 0, keep)               \
  F(radius, Int, 2, keep)                  \
  F(fish, Int, 3, keep)                    \
  F(count, Int, 4, keep)                   \
  F(special_index, Int, 5, keep)           \
  F(special_fish, Int, 6, keep)            \
  F(turn_rate, Float, 7, keep)             \
  F(turn_time, Float, 8, keep)             \
  F(speed_after, Float, 9, keep)

class CircleRotateGenerator final : public BaseGenerator {
 public:
  CircleRotateGenerator(int generatorId, std::vector<int> param, GeneratorMgr* listener);
  void update(float dt) override;

 private:
  FISH_GEN_MEMBERS(CircleRotateGenerator_FIELDS)
};

// Kind 5: waves of per_wave fish along the line from `from` towards `to`, every interval.
#define LineGenerator_FIELDS(F, B) \
  F(from, Pos, 0, keep)            \
  F(to, Pos, 2, keep)              \
  F(fish, Int, 4, keep)            \
  F(per_wave, Int, 5, keep)        \
  F(waves, Int, 6, keep)           \
  F(interval, Seconds, 7, keep)    \
  F(velocity, Pos, 8, keep)

class LineGenerator final : public BaseGenerator {
 public:
  LineGenerator(int generatorId, std::vector<int> param, GeneratorMgr* listener);
  void update(float dt) override;
  void fastForward(float t) override;

 private:
  float countdown = 0.0f;
  FISH_GEN_MEMBERS(LineGenerator_FIELDS)
};

// Kind 6: rows of fish interleaved on one line, row i setting off i x row_delay later,
// each on a wait-move-stop route.
#define LineDelayGenerator_FIELDS(F, B) \
  F(from, Pos, 0, keep)                 \
  F(to, Pos, 2, keep)                   \
  F(per_row, Int, 4, keep)              \
  F(fish, Int, 5, keep)                 \
  F(rows, Int, 6, keep)                 \
  F(velocity, Pos, 7, keep)             \
  F(row_delay, Seconds, 9, keep)        \
  F(move_time, Seconds, 10, keep)       \
  F(stop_time, Seconds, 11, keep)

class LineDelayGenerator final : public BaseGenerator {
 public:
  static constexpr float kFirstWait = 0.1f;
  LineDelayGenerator(int generatorId, std::vector<int> param, GeneratorMgr* listener);
  void update(float dt) override;

 private:
  FISH_GEN_MEMBERS(LineDelayGenerator_FIELDS)
};

// Kind 7: bursts from the centre in `directions` directions, each fish scattered by up to
// ±jitter degrees from the generator's own rand48 engine (seed 1). A jitter of 0 or less
// scatters by 0 and still draws once per fish.
#define CircleRandGenerator_FIELDS(F, B) \
  B(mStartPos, Pos, 0, keep)             \
  F(directions, Int, 2, keep)            \
  F(jitter, Int, 3, keep)                \
  F(interval, Seconds, 4, keep)          \
  F(per_direction, Int, 5, keep)         \
  F(bursts, Int, 6, keep)                \
  F(fish, Int, 8, keep)                  \
  F(speed, Int, 7, keep)

class CircleRandGenerator final : public BaseGenerator {
 public:
  static constexpr int kSeed = 1;
  CircleRandGenerator(int generatorId, std::vector<int> param, GeneratorMgr* listener);
  void update(float dt) override;
  // Skips whole bursts without drawing; past the last burst it keeps counting (remaining
  // and bursts go negative) unless the interval is 0 or less, where it stops at the last.
  void fastForward(float t) override;
  // The generator's own engine, for observers that check the draw sequence.
  const route_engine& getEngine() const { return engine; }
  int getBursts() const { return bursts; }

 private:
  float countdown = 0.0f;
  FISH_GEN_MEMBERS(CircleRandGenerator_FIELDS)
  route_engine engine;
};

// Kind 8: fixed placements (x, y, fish kind), all on straight routes at `velocity`.
#define FixGenerator_FixFishData_FIELDS(F, B) \
  F(position, Pos, 0, keep)                   \
  F(fish, Int, 2, keep)

#define FixGenerator_FIELDS(F, B)         \
  F(entries, ListOf<FixFishData>, 2, keep) \
  F(velocity, Pos, 0, keep)

class FixGenerator final : public BaseGenerator {
 public:
  FISH_GEN_RECORD(FixFishData, FixGenerator_FixFishData_FIELDS)
  FixGenerator(int generatorId, std::vector<int> param, GeneratorMgr* listener);
  void update(float dt) override;

 private:
  FISH_GEN_MEMBERS(FixGenerator_FIELDS)
};

// Kind 9: copies of table route route_id at fixed offsets, each wandering within
// `radius`, seeded with the instance id of its own fish.
#define OffsetGenerator_FIELDS(F, B) \
  F(fish, Int, 0, keep)              \
  F(radius, Int, 1, keep)            \
  B(mRouteId, Int, 2, keep)          \
  F(offsets, ListOf<gen_param::Pos>, 3, keep)

class OffsetGenerator final : public BaseGenerator {
 public:
  OffsetGenerator(int generatorId, std::vector<int> param, GeneratorMgr* listener);
  void update(float dt) override;

 private:
  FISH_GEN_MEMBERS(OffsetGenerator_FIELDS)
};

// Kind 10: a schedule of other generators, pairs (delay, generator row id); each delay
// counts from the start of the one before. Each started sub-generator takes the next
// slice of the id block, as large as its own total, and releases to the same listener.
// A pair whose row makes no generator is skipped (logged) and not counted; a row whose
// schedule leads back to itself makes none (GeneratorMgr::create).
#define CombineGenerator_Pair_FIELDS(F, B) \
  F(delay, Seconds, 0, keep)               \
  F(row_id, Int, 1, keep)

class CombineGenerator final : public BaseGenerator {
 public:
  FISH_GEN_RECORD(Pair, CombineGenerator_Pair_FIELDS)
  // A sub-generator not yet started.
  struct DelayGenerator {
    float delay;
    GeneratorPtr sub;
  };

  CombineGenerator(int generatorId, std::vector<int> param, GeneratorMgr* listener);
  void update(float dt) override;
  void fastForward(float t) override;
  // Both lists empty.
  bool isFinished() const override { return pending.empty() && active.empty(); }
  // Moves every sub-generator not yet started, then itself.
  void setStartPos(const logic_pos& position) override;

 private:
  // Gives the first pending sub-generator its slice of ids and takes it off the list.
  GeneratorPtr startNext();

  std::deque<DelayGenerator> pending;
  std::list<GeneratorPtr> active;
};

}  // namespace fish_space
