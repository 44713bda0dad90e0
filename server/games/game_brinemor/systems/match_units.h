// The small keyed lists inside the arena and freedom match records: active buffs, kills
// per fish kind, quest progress and the best score of each day. Each list is one
// owned_list over its element kind, saved only as a whole array of its owner's document:
// the owner key value is never set, so no element change is written by itself, and a
// list reaches the database when its owner marks the list's field and stores. Every
// operation here leaves that marking to the caller. Game thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <ctime>
#include <string>

#include "game_brinemor/base/saved_rows.h"
#include "sshare/frame/enable_obj_pool.h"

namespace fish_space {

class BuffUnit : public row_object, public EnableObjPool<BuffUnit> {
 public:
  enum : std::size_t { BuffId, BuffRate, leftSecond };
  BuffUnit();
  // When the time left was last counted (seconds): set by addBuff, by each query of a
  // timed buff and by the load of the list; 0 otherwise. Not saved.
  int64_t startTime = 0;
};

class KillUnit : public row_object, public EnableObjPool<KillUnit> {
 public:
  enum : std::size_t { FishId, Count };
  KillUnit();
};

class QuestUnit : public row_object, public EnableObjPool<QuestUnit> {
 public:
  enum : std::size_t { QuestId, Count };
  QuestUnit();
};

// The element's id is the low 32 bits of "ScoreDate".
class dayScoreUnit : public row_object, public EnableObjPool<dayScoreUnit> {
 public:
  enum : std::size_t { ScoreDate, Score, Times };
  dayScoreUnit();
};

// A list of Unit keyed by the element's id, ascending.
template <class Unit>
class owned_list : public row_container<Unit> {
 public:
  explicit owned_list(const char* id_name) : row_container<Unit>("", id_name) {}

  // The owner's set-up: the list's field name in the owner's document and the owner's
  // collection; the owner key name is "player_id".
  void bind_owner(const std::string& array_name, const std::string& collection) {
    this->set_array_name(array_name);
    this->set_collection(collection);
    this->set_key_name("player_id");
  }
  // The element of the id; a new one with only its id set is added when absent.
  boost::shared_ptr<Unit> getOrCreate(int32_t id) {
    if (boost::shared_ptr<Unit> unit = this->find(static_cast<uint32_t>(id))) return unit;
    auto unit = boost::static_pointer_cast<Unit>(this->create_game_object(id));
    if (unit) (void)this->add_obj(unit);
    return unit;
  }
};

// Buff ids with a meaning of their own.
constexpr int32_t kBuffTimed = 6;

class BuffMap : public owned_list<BuffUnit>, public EnableObjPool<BuffMap> {
 public:
  BuffMap() : owned_list<BuffUnit>("BuffId") {}

  // Sets the buff's rate and time left; a positive time starts counting now.
  void addBuff(int32_t id, uint16_t rate, double seconds);
  // Adds to the rate (16-bit) and to the time left; the rate of buff 5 is capped at 10,
  // of buff 6 at 50, of buff 7 at 5.
  void addBuffTime(int32_t id, uint16_t rate_delta, double seconds_delta);
  // The buff's rate now (an absent buff is added with rate 0). Buff 6 is timed: each
  // query counts its time left down by the time since it was last counted, and once none
  // is left the buff is cleared and answers 0.
  int16_t getBuffRate(int32_t id);

 protected:
  // A loaded timed buff counts from its load.
  void keep_loaded(int32_t id, const boost::shared_ptr<game_object>& obj) override;
};

// A list of counters by id (kills per fish kind, quest progress).
template <class Unit>
class count_map : public owned_list<Unit> {
 public:
  using owned_list<Unit>::owned_list;
  // count += n (a new element starts at n); the new count.
  int32_t addCount(int32_t id, int32_t n) {
    boost::shared_ptr<Unit> unit = this->getOrCreate(id);
    if (!unit) return 0;
    unit->set_int(Unit::Count, unit->get_int(Unit::Count) + n);
    return static_cast<int32_t>(unit->get_int(Unit::Count));
  }
  // The count; 0 when absent (nothing is added).
  int32_t getCount(int32_t id) const {
    boost::shared_ptr<Unit> unit = this->find(static_cast<uint32_t>(id));
    return unit ? static_cast<int32_t>(unit->get_int(Unit::Count)) : 0;
  }
};

class KillMap : public count_map<KillUnit>, public EnableObjPool<KillMap> {
 public:
  KillMap() : count_map<KillUnit>("FishId") {}
};

class QuestMap : public count_map<QuestUnit>, public EnableObjPool<QuestMap> {
 public:
  QuestMap() : count_map<QuestUnit>("QuestId") {}
};

class dayScoreMap : public owned_list<dayScoreUnit>, public EnableObjPool<dayScoreMap> {
 public:
  dayScoreMap() : owned_list<dayScoreUnit>("ScoreDate") {}

  // Keeps the better of the day's score and `score` (a new day starts with it and
  // "Times" 1); the day's best.
  int32_t updateBest(time_t day, int32_t score);
  // The sum of the three best day scores (fewer days: all of them; none: 0).
  int32_t sumBestScores() const;
};

}  // namespace fish_space
