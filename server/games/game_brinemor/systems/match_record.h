// The shape the arena, freedom and chip-palace proxies share: a mode proxy that is at the
// same time the player's saved record of that mode, one document of the game database
// declared by a row list. It is read by its key through the game database's worker (or
// loads at once), stores only its changed fields ("$set",
// upsert, by its key) and, for the match kinds, saves itself every 180 s of the player's
// ticks and counts down the player's allowed stay at the table. A failed store keeps its
// change marks, so the next store writes those fields again. Each kind adds its fields
// (a row list and an enum of their places), its key and its proxy slots.
// Game thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game_brinemor/player/player_proxy.h"
#include "sshare/db/game_object.h"
#include "sshare/db/game_object_map.h"

namespace fish_space {

// One declared field of a record: document name and type code (1 to 7 scalars, 8 a text,
// 9 an array, 10 a map); the collection fields name their maker.
struct record_row {
  const char* name;
  int code;
  boost::shared_ptr<game_object_map> (*make_map)() = nullptr;
  boost::shared_ptr<game_object_array> (*make_array)() = nullptr;
};

class match_record : public FishPlayerProxyBase, public game_object {
 public:
  static constexpr double kStorePeriod = 180.0;

  // Declares the rows; a map row's container gets the field's name as its array name,
  // the record's collection and the owner key name "player_id". `timed` records save
  // from the player's tick and count down the stay.
  match_record(std::string collection, const record_row* rows, std::size_t count, bool timed);

  void init_game_object() override;
  // Reads the record's stored document (by key_query) through the game database's worker,
  // so the game thread does not wait: `done` runs at a later pump (at once, before
  // returning, without a running worker) with true when the read answered, the stored
  // fields taken unmarked (nothing stored leaves the record as it is); false when the read
  // failed or the document does not load.
  static void read_stored(const boost::shared_ptr<match_record>& record, std::function<void(bool ok)> done);
  // Writes the changed fields; true when nothing was changed or the write succeeded. A
  // failure is logged and keeps the marks.
  bool store() override;
  // Timed records: the stay countdown (at 0 the player is taken from the table), then a
  // store when the store timer has run out (the first tick stores at once) and the timer
  // restarts at 180 s, else the timer counts down. Others do nothing.
  void update(double elapsed, logic_player* player) override;

  // Seconds the player may still stay at the table; 0 = no limit.
  void setRemainTime(double seconds) { remainTime = seconds; }
  double getRemainTime() const { return remainTime; }
  const std::string& get_collection() const { return collection; }

  // Field access by place in the row list.
  long long get_int(std::size_t index) const;
  void set_int(std::size_t index, long long value);
  void add_int(std::size_t index, long long delta) { set_int(index, get_int(index) + delta); }
  double get_double(std::size_t index) const;
  void set_double(std::size_t index, double value);
  const std::string& get_text(std::size_t index) const;
  void set_text(std::size_t index, const std::string& text);
  field_base& field(std::size_t index) { return *fields_.at(index); }
  // The collection held by a map or array row, cast to its class.
  template <class C>
  C& list(std::size_t index) const {
    return static_cast<C&>(*collection_of(index));
  }

 protected:
  // The document's key: the query of load and store.
  virtual bson_doc key_query() const = 0;
  // Reads the document of key_query: false (record unchanged) when none is found, the
  // read fails or the document does not load; else every present field and no marks.
  [[nodiscard]] bool load_by_key();
  // Whether any declared field is marked changed.
  bool any_changed() const;

  std::string collection;
  int32_t settleBonus = 0;
  double storeTimer = 0.0;
  double remainTime = 0.0;

 private:
  game_object_collection* collection_of(std::size_t index) const;

  const record_row* rows_;
  std::size_t count_;
  bool timed_;
  std::vector<boost::shared_ptr<field_base>> fields_;
};

// A collection row's maker: a new container from its class's pool.
template <class C>
boost::shared_ptr<game_object_map> make_record_map() {
  return C::create();
}
template <class C>
boost::shared_ptr<game_object_array> make_record_array() {
  return C::create();
}

}  // namespace fish_space
