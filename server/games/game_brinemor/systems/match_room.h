// match_room: what the arena and the freedom match run the same way, so that each keeps
// only its own hooks (the arena's tasks, buffs and kill points; the freedom match's stages
// and runs):
// - match_phases: the day's periods from a room's "OpenTime" and the three phases (closed,
//   open, ending) with their timers: a period opens at the next check, its end is seen by
//   the close check, its rooms are emptied a minute later and a settlement the match asks
//   for runs a minute after the close.
// - match_records: the players' records, one per player and room, kept in the ranked
//   rooms' read-through cache (grade::record_cache): read when a player enters the lobby
//   or first needs one, stored and dropped when he leaves; dropped records of players
//   still online are read again at once, so that the next period finds them. Also the
//   seat answer, the join and its fee, a round's bullets (a refused shot gives its bullet
//   back, so the last bullet's end-of-round check always runs), the day reset and the
//   profile events.
// The match systems own one of each. Game thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/lobby_reloads.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/player/player_proxy.h"
#include "game_brinemor/systems/grade_room.h"
#include "game_brinemor/systems/match_record.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "sshare/db/bson_doc.h"
#include "sshare/frame/over_timer.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/module/game_interfaces.h"

namespace match {

constexpr int32_t kResultSuccess = 1;
constexpr int32_t kResultFail = 2;
constexpr int32_t kResultTurretLevelUnder = 15;
constexpr int32_t kResultTimeNotArrive = 20;
constexpr int32_t kBuffTurret = 3;
constexpr int32_t kSkillTurretBuff = 6;

using period_span = std::pair<time_t, time_t>;
using period_map = std::map<int32_t, period_span>;

// Today's periods from the room's "OpenTime": pairs of hours (ids from 1), a last value
// without a partner ignored; none without the row or values.
period_map periods_of(int32_t room_id);
// The period holding the present time; 0 for none.
int32_t period_at_now(const period_map& periods);
// The highest period whose start and end are both before now; 0 for none.
int32_t last_ended_period(const period_map& periods);

int32_t id_of(const play::player_identity& player);

class match_phases {
 public:
  enum state : int { kClosed = 0, kOpen = 1, kEnding = 2 };
  static constexpr double kOpenCheckPeriod = 3.0;
  static constexpr double kCloseCheckPeriod = 30.0;
  static constexpr double kFirstCloseCheck = 10.0;
  static constexpr double kSettleDelay = 60.0;
  static constexpr double kKickDelay = 60.0;

  struct hooks {
    const char* name = "";            // the match, in log lines
    int32_t period_room = 0;          // the room whose "OpenTime" gives the periods
    std::vector<int32_t> rooms{};     // emptied kKickDelay after a period's end
    std::function<void()> opened{};   // a period opened (period() is set)
    std::function<void(double elapsed)> open_tick{};
    // The period is over (period() is 0, ended() tells which): its rounds end.
    std::function<void()> ending{};
    // The closed phase begins (also at the start): whether a settlement is due in
    // kSettleDelay seconds.
    std::function<bool()> closed{};
    // kSettleDelay after a closed phase that asked for it; ended() still tells the period.
    std::function<void()> settle{};
  };
  struct ended_period {
    int32_t id = 0;
    int64_t day = 0;
    bool last = false;  // the day's last period
  };

  // Starts closed with the timers at their start and today's periods.
  void start(hooks h);
  void beat(double elapsed);
  // Today's periods rebuilt (midnight).
  void rebuild();

  int state() const { return state_; }
  int32_t period() const { return period_; }
  // Sets the current period by hand (the tests of a stay in a mode room).
  void set_period(int32_t id) { period_ = id; }
  time_t start_time() const { return start_; }
  time_t end_time() const { return end_; }
  int64_t day() const { return day_; }
  const ended_period& ended() const { return ended_; }
  void forget_ended() { ended_ = ended_period{}; }
  const period_map& periods() const { return periods_; }
  int32_t current() const { return period_at_now(periods_); }
  // Whether today's last period is over.
  bool day_over() const;

 private:
  void enter_closed();
  void tick_closed(double elapsed);
  void enter_open();
  void tick_open(double elapsed);
  void enter_ending();

  hooks hooks_;
  StateMachine machine_;
  period_map periods_;
  int state_ = kClosed;
  int32_t period_ = 0;
  time_t start_ = 0;
  time_t end_ = 0;
  int64_t day_ = 0;
  bool last_ = false;
  ended_period ended_;
  double open_check_ = 0.0;
  double close_check_ = kFirstCloseCheck;
  double settle_countdown_ = 0.0;
  double kick_countdown_ = 0.0;
};

// A match list's row (playerId, nickName, vip, headid, frameid, rank, score) and what the
// records, the stored lists and the information reply make of it.
// The record's player and looks into the row.
template <class Row, class Record>
void take_row_profile(Row& row, const Record& record) {
  row.playerId = static_cast<int32_t>(record.get_int(Record::player_id));
  row.nickName = record.get_text(Record::nickName);
  row.vip = static_cast<int32_t>(record.get_int(Record::viplv));
  row.headid = static_cast<int32_t>(record.get_int(Record::headid));
  row.frameid = static_cast<int32_t>(record.get_int(Record::frameid));
}
// A stored record's player and looks; false without "player_id".
template <class Row>
bool read_row_profile(const bson_doc& doc, Row& row) {
  if (!doc.has_field("player_id")) return false;
  read_number(doc, "player_id", row.playerId);
  if (const std::optional<bson_elem> nick = doc.get("nickName"); nick && nick->type() == BSON_TYPE_UTF8) {
    row.nickName = nick->utf8();
  }
  read_number(doc, "viplv", row.vip);
  read_number(doc, "headid", row.headid);
  read_number(doc, "frameid", row.frameid);
  return true;
}
// A listed row takes a fresh one's score and looks.
template <class Row>
void refresh_row(Row& listed, const Row& fresh) {
  listed.score = fresh.score;
  listed.vip = fresh.vip;
  listed.headid = fresh.headid;
  listed.frameid = fresh.frameid;
}
// The rows of a list into an information reply's list, with ids for names when asked.
template <class Rows, class Out>
void add_rank_rows(const Rows& rows, bool show_ids, Out* out) {
  for (const auto& r : rows) {
    auto* row = out->Add();
    row->set_playerid(r->playerId);
    row->set_nickname(show_ids ? std::to_string(r->playerId) : r->nickName);
    row->set_vip(r->vip);
    row->set_headid(r->headid);
    row->set_frameid(r->frameid);
    row->set_rank(r->rank);
    row->set_score(r->score);
  }
}
// The player's own row of an information reply.
template <class Info>
void set_own_row(Info& row, const fish_space::item_owner& player, int32_t score, int rank) {
  row.set_playerid(static_cast<int32_t>(player.get_player_id()));
  row.set_nickname(player.get_nickname());
  row.set_vip(player.get_vip_level());
  row.set_headid(player.headid().get());
  row.set_frameid(player.frameid().get());
  row.set_score(score);
  row.set_rank(rank);
}

// The join's price and the round it starts, as a match says them.
template <class Record>
struct join_rules {
  // The fee of the next join, from the record's joins of the day.
  std::function<int32_t(const Record&)> fee{};
  // Whether the player holds the fee, and the answer when not.
  std::function<bool(fish_space::item_owner&, int32_t fee)> affords{};
  int32_t short_result = kResultFail;
  int32_t least_turret_level = 0;
  // Takes the fee; false (nothing started) when it could not be taken.
  std::function<bool(fish_space::item_owner&, int32_t fee)> pay{};
  // The round begins: its bullets, counters and buffs.
  std::function<void(fish_space::item_owner&, Record&, int32_t fee)> begin{};
};

// Record: a match_record with the fields player_id, bulletCount, joinCount, viplv, headid,
// frameid, nickName, genTime, isrobot and BuffCheck, buffs() and resetDaily().
template <class Record>
class match_records {
 public:
  using ptr = boost::shared_ptr<Record>;
  using cache = grade::record_cache<Record, ptr>;

  struct rules {
    unsigned kind = 0;        // the proxy kind of createProxy
    std::string collection{};
    std::vector<int32_t> rooms{};  // one record per player in each
    // The record's key fields (unmarked) for the player and room.
    std::function<void(Record&, int32_t id, int32_t room)> key{};
    // Whether the player's table is one where the room's record is his mode proxy.
    std::function<bool(const fish_space::item_owner&, int32_t room)> plays_in{};
    // The rooms whose seat answer and table leave the records hear; with `seats_open_only`
    // a seat is refused outside a period.
    std::function<bool(int32_t room)> seats{};
    bool seats_open_only = false;
    // Whether a period is open (the join's and the seat's first test).
    std::function<bool()> open{};
    // The player left the room's table (not for another table).
    std::function<void(fish_space::item_owner&, const ptr&)> table_left{};
  };

  void start(rules r) {
    rules_ = std::move(r);
    caches_.clear();
    for (int32_t room : rules_.rooms) (void)cache_of(room);
    subscriptions_.clear();
    (void)subscriptions_.add(play::subscribe<&match_records::on_seat_asked>(this));
    (void)subscriptions_.add(play::subscribe<&match_records::on_player_entered>(this));
    (void)subscriptions_.add(play::subscribe<&match_records::on_day_reset>(this));
    grade::profile_events::steps steps;
    steps.vip = [this](int32_t id, signed char vip, i_game_player*) {
      for (auto& [room, c] : caches_) {
        if (const ptr record = c->find(id)) {
          record->set_int(Record::viplv, vip);
          (void)record->store();
        }
      }
    };
    steps.looks = [this](int32_t id, short head, short frame) {
      for (auto& [room, c] : caches_) {
        const ptr record = c->find(id);
        if (!record) continue;
        if (record->get_int(Record::headid) != head) record->set_int(Record::headid, head);
        if (record->get_int(Record::frameid) != frame) record->set_int(Record::frameid, frame);
      }
    };
    steps.left = [this](int32_t id) { leave(id); };
    profile_.subscribe(std::move(steps));
  }
  // table_left is heard from a period's opening until the records are let go.
  void hear_table_left(bool on) {
    if (!on) {
      table_left_.reset();
    } else if (!table_left_) {
      table_left_ = play::subscribe<&match_records::on_table_left>(this);
    }
  }

  // The kept record of the player in the room; empty when none. Never reads.
  ptr find(int32_t room, int32_t id) const {
    const auto c = caches_.find(room);
    return c == caches_.end() ? ptr() : c->second->find(id);
  }
  bool reading(int32_t room, int32_t id) const {
    const auto c = caches_.find(room);
    return c != caches_.end() && c->second->reading(id);
  }
  // The kept record (a record of another day starts today's); else none while its read
  // runs (started when none does, so a failed read is tried again at the next need).
  // Without a running worker the read has answered.
  ptr get(fish_space::item_owner& player, int32_t room) {
    const int32_t id = id_of(player);
    if (ptr kept = find(room, id)) {
      new_day(*kept);
      return kept;
    }
    if (!player.get_host_player()) return ptr();
    read(player, cache_of(room));
    return find(room, id);
  }
  // A record no player's read makes (a rank robot's).
  void put(int32_t room, int32_t id, ptr record) { cache_of(room).put(id, std::move(record)); }
  // Every kept record, as a copy (an end of round may reach the records).
  std::vector<ptr> kept() const {
    std::vector<ptr> all;
    for (const auto& [room, c] : caches_) {
      for (const auto& [id, record] : c->records()) {
        if (record) all.push_back(record);
      }
    }
    return all;
  }
  void store_all() {
    for (auto& [room, c] : caches_) c->store_all();
  }
  // Every record stored and dropped; those of players still online are read again (a read
  // under way answers as before: it began after the last store).
  void drop() {
    store_all();
    lobby_reloads* lobby = lobby_reloads::started();
    for (auto& [room, c] : caches_) {
      std::vector<int32_t> ids;
      for (const auto& [id, record] : c->records()) {
        if (record && !record->get_int(Record::isrobot)) ids.push_back(id);
      }
      c->drop_if([](const Record&) { return true; });
      if (!lobby) continue;
      for (int32_t id : ids) {
        if (lobby->online_player(static_cast<player_id_t>(id))) c->preload(id);
      }
    }
  }
  void leave(int32_t id) {
    for (auto& [room, c] : caches_) c->leave(id);
    asked_.erase(id);
  }

  // The join: 20 outside a period; 2 without a record; 1 while bullets are left (nothing
  // changes); the rules' short answer without the fee; 15 below the least turret level;
  // 2 when the fee is not taken; else the round begins and 1. A player seated in the
  // room takes the record as his mode proxy.
  int32_t join(fish_space::item_owner& player, int32_t room, const join_rules<Record>& j) {
    if (!rules_.open || !rules_.open()) return kResultTimeNotArrive;
    const ptr record = get(player, room);
    if (!record) return kResultFail;
    hand_over(player, room, record);
    if (record->get_int(Record::bulletCount) > 0) return kResultSuccess;
    const int32_t fee = j.fee ? j.fee(*record) : 0;
    if (j.affords && !j.affords(player, fee)) return j.short_result;
    if (player.get_turret_level() < j.least_turret_level) return kResultTurretLevelUnder;
    if (j.pay && !j.pay(player, fee)) return kResultFail;
    if (j.begin) j.begin(player, *record, fee);
    return kResultSuccess;
  }

  // A shot of `cost` bullets: refused without a kept record or with fewer bullets; else
  // they are taken.
  int32_t take_bullets(fish_space::item_owner* player, int32_t room, int32_t cost) {
    if (!player) return fish_space::FishPlayerProxyBase::kFireRefused;
    const ptr record = find(room, id_of(*player));
    if (!record || record->get_int(Record::bulletCount) < cost) return fish_space::FishPlayerProxyBase::kFireRefused;
    record->add_int(Record::bulletCount, -cost);
    return fish_space::FishPlayerProxyBase::kFireAllowed;
  }
  // A shot refused after its bullets were taken: they come back.
  void give_back(fish_space::item_owner* player, int32_t room, int32_t cost) {
    if (!player) return;
    if (const ptr record = find(room, id_of(*player))) record->add_int(Record::bulletCount, cost);
  }
  // Whether the round is spent: no bullet left and none in flight.
  static bool spent(fish_space::item_owner& player, const Record& record) {
    const auto turrets = player.get_turret_mgr();
    return turrets && turrets->isBulletEmpty() && record.get_int(Record::bulletCount) == 0;
  }

  // The player's turret buff (buff 3 from his skill addition 6).
  static void turret_buff(fish_space::item_owner& player, Record& record) {
    record.buffs().addBuff(kBuffTurret, static_cast<uint16_t>(player.get_skill_addition(kSkillTurretBuff)), 0);
    record.field(Record::BuffCheck).set_changed(true);
  }

 private:
  // The room's records (a room outside the rules' list too, kept from its first record).
  cache& cache_of(int32_t room) {
    std::unique_ptr<cache>& c = caches_[room];
    if (!c) c = std::make_unique<cache>(cache_rules(room));
    return *c;
  }
  typename cache::rules cache_rules(int32_t room) {
    typename cache::rules r;
    r.create = [this] {
      return boost::static_pointer_cast<Record>(
          fish_space::FishPlayerProxyBase::createProxy(nullptr, rules_.kind, rules_.collection));
    };
    r.read = [this, room](int32_t id, const ptr& into, std::function<void(bool, bool)> answer) {
      if (!into) {
        answer(false, false);
        return;
      }
      if (rules_.key) rules_.key(*into, id, room);
      const auto asked = asked_.find(id);
      const boost::weak_ptr<i_game_player> asked_for =
          asked == asked_.end() ? boost::weak_ptr<i_game_player>() : asked->second;
      auto taken = [this, room, id, into, asked_for, answer = std::move(answer)](bool ok) {
        // The player still there: the lobby's, or without a started lobby the one asked for.
        lobby_reloads* lobby = lobby_reloads::started();
        const boost::shared_ptr<i_game_player> host = asked_for.lock();
        const auto online = lobby ? lobby->online_player(static_cast<player_id_t>(id)) : nullptr;
        fish_space::item_owner* player =
            lobby ? fish_space::item_owner_or_null(online.get()) : fish_space::item_owner_of(host.get());
        if (player && host && player->get_host_player() != host.get()) player = nullptr;  // gone meanwhile
        if (!ok || !player) {  // a failed read is tried again at the next need; a player gone is not kept
          answer(ok, false);
          return;
        }
        if (rules_.key) rules_.key(*into, id, room);
        into->set_text(Record::nickName, player->get_nickname());
        into->set_int(Record::viplv, player->get_vip_level());
        into->set_int(Record::headid, player->headid().get());
        into->set_int(Record::frameid, player->frameid().get());
        answer(true, true);
        // A player seated in the room meanwhile plays his shots through the record.
        if (const ptr kept = find(room, id)) hand_over(*player, room, kept);
      };
      fish_space::match_record::read_stored(into, std::move(taken));
    };
    r.period_step = new_day;
    r.store = [](Record& record) { (void)record.store(); };
    return r;
  }

  // A record of another day starts today's.
  static void new_day(Record& record) {
    if (record.get_int(Record::genTime) != today_midnight()) record.resetDaily();
  }
  // Reads the player's record of the room unless it is kept or read.
  void read(fish_space::item_owner& player, cache& c) {
    const int32_t id = id_of(player);
    if (c.find(id) || c.reading(id)) return;
    asked_[id] = player.share_host_player();
    c.preload(id);
  }

  void hand_over(fish_space::item_owner& player, int32_t room, const ptr& record) {
    if (player.get_table() && rules_.plays_in && rules_.plays_in(player, room) && player.mode_proxy() != record) {
      player.set_mode_proxy(record);
    }
  }

  // The room whose record a seat in `room` plays with: the room itself when it is one of
  // the rules' list, else the list's first (the arena's rooms of its type).
  int32_t record_room(int32_t room) const {
    for (int32_t r : rules_.rooms) {
      if (r == room) return r;
    }
    return rules_.rooms.empty() ? room : rules_.rooms.front();
  }
  void on_seat_asked(play::seat_asked& asked) {
    if (asked.flag != 0 || !rules_.seats || !rules_.seats(asked.room_id)) return;
    if (rules_.seats_open_only && (!rules_.open || !rules_.open())) {
      asked.result = kResultFail;
      return;
    }
    fish_space::item_owner* player = fish_space::item_owner_of(asked.host_player);
    const int32_t room = record_room(asked.room_id);
    const ptr record = player ? get(*player, room) : ptr();
    if (!record) {
      asked.result = kResultFail;
      return;
    }
    asked.result = record->get_int(Record::bulletCount) > 0 ? kResultSuccess : kResultFail;
    if (asked.result == kResultSuccess && player->get_turret_mgr()) turret_buff(*player, *record);
    // Without bullets too: a later join at this table plays through the record.
    player->set_mode_proxy(record);
  }
  void on_player_entered(play::player_entered& entered) {
    fish_space::item_owner& player = fish_space::item_owner_of(entered.player);
    if (player.is_robot()) return;
    for (int32_t room : rules_.rooms) read(player, cache_of(room));
  }
  void on_day_reset(play::day_reset& reset) {
    for (auto& [room, c] : caches_) {
      if (const ptr record = c->find(id_of(play::identity_of(reset.player)))) record->resetDaily();
    }
  }
  void on_table_left(play::table_left& left) {
    if (left.change_table || !rules_.seats || !rules_.seats(left.room_id) || !rules_.table_left) return;
    const int32_t room = record_room(left.room_id);
    fish_space::item_owner& player = fish_space::item_owner_of(left.player);
    if (const ptr record = find(room, id_of(player))) rules_.table_left(player, record);
  }

  rules rules_;
  std::map<int32_t, std::unique_ptr<cache>> caches_;
  // The host player each id's read was asked for (the answer's player without a lobby).
  std::map<int32_t, boost::weak_ptr<i_game_player>> asked_;
  grade::profile_events profile_;
  play::subscription table_left_;
  play::subscriptions subscriptions_;
};

}  // namespace match
