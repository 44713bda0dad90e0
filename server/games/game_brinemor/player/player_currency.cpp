// The player's currency changes: one rule per currency change, the money records and
// events, and the flushes to the host.
#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "fish_logic.pb.h"
#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/hit_trace.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/player/check_map.h"
#include "game_brinemor/player/gold_pools_mgr.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/player_stat_mgr.h"
#include "game_brinemor/player/room_weight_mgr.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "sshare/db/db_log.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/saturate.h"
#include "sshare/frame/tool_helper.h"

namespace fish_space {

using fish_protocols::packetl2c_bc_change_attr;

namespace {

constexpr int32_t kReasonShot = currency_cache::kReasonShot;
constexpr int32_t kReasonKill = currency_cache::kReasonKill;
constexpr int32_t kReasonSilent = currency_cache::kReasonSilent;
constexpr int32_t kReasonUncountedTicket = 29;
constexpr int32_t kReasonFreeTicket = 54;
constexpr int32_t kReasonBomb = 102;

constexpr int32_t kTaskCatchGold = 8;
constexpr int32_t kTaskChipGain = 53;
constexpr int32_t kTaskDimensity = 60;
constexpr int32_t kTaskBigCatch = 64;
constexpr int32_t kTaskDiamondSpent = 73;
constexpr int64_t kBigCatch = 1000000;
constexpr int32_t kChipTaskParam = 30;

constexpr int kRoomTypeDragon = 3;

void add_saturated(Tfield<int>& field, int64_t delta) { field.set(saturate_int32(static_cast<int64_t>(field.get()) + delta)); }

// play and other parts of the gold, chip, diamond, ticket, tombola, goldingot and red
// packet caches to 0.
void clear_delta_parts(logic_player& p) {
  static constexpr int32_t kSplitKinds[] = {e_itd_gold,    e_itd_chip,      e_itd_diamond,   e_itd_ticket,
                                            e_itd_tombola, e_itd_goldingot, e_itd_red_packet};
  for (int32_t kind : kSplitKinds) p.get_cache(kind).clear_deltas();
}

// Event 8 for a real player.
void fire_currency_event(logic_player& p, int kind, int64_t delta) {
  // Every change of a shot and a kill comes here: while no one listens, on the host's
  // manager or among the typed subscribers, there is nothing to tell.
  if (!eventHeard(play::currency_changed::kId) && !play::has_typed_subscribers<play::currency_changed>()) return;
  if (p.is_robot()) return;
  play::fire(play::currency_changed{p, kind, saturate_int32(delta)});
}

}  // namespace

// One currency's change, as the columns of its rule: which change a reason routes to
// instead, when a zero delta is refused, which host operation hears of it and when, how
// its cache takes it, what else it feeds before and after the cache, how it is announced
// and whether reason 39 silences that, and its record and event kind.
struct logic_player::currency_rule {
  enum class zero_rule : uint8_t { refused_first, refused_after_host, accepted };
  using host_call = void (*)(i_game_player& host, int64_t delta, int32_t reason);
  using effects = void (*)(logic_player& player, int64_t delta, int32_t reason);
  using announce = void (*)(packetl2c_bc_change_attr& msg, int64_t delta);

  currency_change play_route;   // the change a shot or kill reason takes instead; itself: none
  currency_change other_route;  // the change any other reason takes instead; itself: none
  int32_t cache_kind;
  int log_kind;
  zero_rule zero;
  host_call host;   // null: the flush sends the cache's pending sum
  bool host_first;  // the host call before the cache (else after it)
  bool cached;      // cached add (waits in pending) or value add
  effects before;   // before the cache; null: none
  effects after;    // after the cache (and a refusal after the host); null: none
  announce field;
  bool silenced_by_39;
  bool record;
};

namespace {

// The announced field of a change: 32-bit fields are saturated, gold is 64-bit.
template <void (packetl2c_bc_change_attr::*Set)(int32_t)>
void announce_32(packetl2c_bc_change_attr& msg, int64_t delta) {
  (msg.*Set)(saturate_int32(delta));
}
void announce_gold(packetl2c_bc_change_attr& msg, int64_t delta) { msg.set_change_gold(delta); }

}  // namespace

const logic_player::currency_rule& logic_player::rule_of(currency_change op) {
  using M = packetl2c_bc_change_attr;
  using zero = currency_rule::zero_rule;
  using C = currency_change;
  constexpr currency_rule::effects gold_play = [](logic_player& p, int64_t delta, int32_t) {
    if (hit_trace::on()) {
      get_logger()->infoFmt("玩家金币变化：%lld 当前:%lld", static_cast<long long>(delta),
                            static_cast<long long>(p.get_gold()));
    }
    PlayerStatMgr::play_counters* counters = p.stats_ ? &p.stats_->playCounters() : nullptr;
    if (delta > 0) {
      const int room_type = p.get_room_type();
      if (counters) {
        counters->income += delta;
        if (room_type == kRoomTypeDragon) counters->room_03_wingold += delta;
        if (!p.table_ || room_type != kChipRoomType) counters->room_01_wingold += delta;
      }
      p.TotalPlayerIncome().add(delta);
      p.get_gold_pools().release_day_buff();
      if (delta >= kBigCatch) p.add_task_progress(kTaskBigCatch, 1, delta, 0);
    } else {
      p.get_gold_pools().check_gold_switch();
      if (counters) counters->outlay -= delta;
      if (auto weights = p.peek_sys<RoomWeightMgr>(); weights && weights->field_count() > RoomWeightMgr::DailyOutlay) {
        add_saturated(static_cast<Tfield<int>&>(weights->field(RoomWeightMgr::DailyOutlay)), -delta);
      }
    }
    p.state_.play_gold_net += delta;
  };
  constexpr currency_rule::effects gold_spent_now = [](logic_player& p, int64_t delta, int32_t reason) {
    if (delta != 0 && reason == kReasonBomb && p.stats_) p.stats_->playCounters().bomb_gold += delta;
    if (delta < 0) p.get_gold_pools().check_gold_switch();
  };
  constexpr currency_rule::effects gold_trace = [](logic_player& p, int64_t delta, int32_t) {
    get_logger()->infoFmt("玩家金币变化：%lld 当前:%lld", static_cast<long long>(delta),
                          static_cast<long long>(p.get_gold()));
  };
  constexpr currency_rule::effects chip_gain = [](logic_player& p, int64_t delta, int32_t) {
    if (delta > 0 && p.stats_ && p.get_room_type() == kChipRoomType) p.stats_->playCounters().room_02_wingold += delta;
    get_logger()->infoFmt("碎片变化:%lld 当前碎片 :%lld", static_cast<long long>(delta),
                          static_cast<long long>(p.get_chip()));
  };
  constexpr currency_rule::effects chip_play = [](logic_player& p, int64_t delta, int32_t reason) {
    chip_gain(p, delta, reason);
    if (delta > 0) p.add_task_progress(kTaskChipGain, delta, kChipTaskParam, 0);
  };
  constexpr currency_rule::effects diamond_spent = [](logic_player& p, int64_t delta, int32_t) {
    if (delta < 0) p.add_task_progress(kTaskDiamondSpent, -delta, 0, 0);
  };
  constexpr currency_rule::effects ticket_gain = [](logic_player& p, int64_t delta, int32_t reason) {
    if (delta > 0 && reason == kReasonKill && p.stats_) p.stats_->playCounters().role_get_Telephone += delta;
    p.count_ticket_gain(delta, reason, p.get_cache(e_itd_ticket).get_value() + delta);
  };
  constexpr currency_rule::effects tombola_total = [](logic_player& p, int64_t delta, int32_t) {
    if (delta != 0) add_saturated(p.TotalGetTombola(), delta);
  };
  constexpr auto gold_host = [](i_game_player& h, int64_t d, int32_t r) { h.change_gold(d, r); };
  // play_route, other_route, cache, record kind, zero rule, host call, host first, cached,
  // before, after, announced field, silenced by 39, record.
  static const currency_rule kRules[static_cast<std::size_t>(C::count)] = {
      // gold: shots and kills wait in the cache for the flush, which writes their record;
      // any other reason is a change at once.
      {C::gold, C::gold_now, e_itd_gold, e_cur_gold, zero::refused_first, nullptr, false, true, gold_play, nullptr,
       announce_gold, false, false},
      // gold_now: the host at once (also for 0); shots and kills take the cached change.
      {C::gold, C::gold_now, e_itd_gold, e_cur_gold, zero::accepted, gold_host, true, false, gold_spent_now,
       gold_trace, announce_gold, true, true},
      // chip: play chips wait for the flush; the flush writes their record.
      {C::chip, C::chip, e_itd_chip, e_cur_chip, zero::refused_first, nullptr, false, true, nullptr, chip_play,
       announce_32<&M::set_change_chip>, true, false},
      // chip_now
      {C::chip_now, C::chip_now, e_itd_chip, e_cur_chip, zero::accepted,
       [](i_game_player& h, int64_t d, int32_t r) { h.change_chip(d, r); }, true, false, nullptr, chip_gain,
       announce_32<&M::set_change_chip>, true, true},
      // diamond: the sum goes to the host at the flush, the record now.
      {C::diamond, C::diamond, e_itd_diamond, e_cur_diamond, zero::refused_first, nullptr, false, true, nullptr,
       diamond_spent, announce_32<&M::set_change_diamond>, true, true},
      // ticket
      {C::ticket, C::ticket, e_itd_ticket, e_cur_ticket, zero::refused_first, nullptr, false, true, ticket_gain,
       nullptr, announce_32<&M::set_change_ticket>, true, true},
      // redpacket
      {C::redpacket, C::redpacket, e_itd_red_packet, e_cur_red_packet, zero::refused_after_host,
       [](i_game_player& h, int64_t d, int32_t) { h.change_redpacket(d); }, false, false, nullptr, nullptr,
       announce_32<&M::set_change_redpacket>, false, true},
      // jdchip
      {C::jdchip, C::jdchip, e_itd_JD_chip, e_cur_jd_chip, zero::refused_after_host,
       [](i_game_player& h, int64_t d, int32_t) { h.change_jd_chip(d); }, false, false, nullptr, nullptr,
       announce_32<&M::set_change_jdchip>, false, true},
      // dragonball
      {C::dragonball, C::dragonball, e_itd_dragonball, e_cur_dragonball, zero::refused_after_host,
       [](i_game_player& h, int64_t d, int32_t) { h.change_dragonball(d); }, false, false, nullptr, nullptr,
       announce_32<&M::set_change_dragonball>, false, true},
      // glorycrystal: the host keeps glory crystals under its JD-chip operation.
      {C::glorycrystal, C::glorycrystal, e_itd_glorycrystal, e_cur_glorycrystal, zero::refused_after_host,
       [](i_game_player& h, int64_t d, int32_t) { h.change_jd_chip(d); }, false, false, nullptr, nullptr,
       announce_32<&M::set_change_glorycrystal>, false, true},
      // goldingot
      {C::goldingot, C::goldingot, e_itd_goldingot, e_cur_goldingot, zero::accepted,
       [](i_game_player& h, int64_t d, int32_t r) { h.change_goldingot(d, r); }, true, false, nullptr, nullptr,
       announce_32<&M::set_change_goldingot>, true, true},
      // tombola
      {C::tombola, C::tombola, e_itd_tombola, e_cur_tombola, zero::accepted,
       [](i_game_player& h, int64_t d, int32_t r) { h.change_tombola(d, r); }, true, false, nullptr, tombola_total,
       announce_32<&M::set_change_tombola>, true, true},
  };
  return kRules[static_cast<std::size_t>(op)];
}

// The one currency change (play::player_wallet; its named changes forward to it), one
// rule per currency_change. Gold: the cached path for reasons 11
// and 30 (false for a zero delta), every other reason goes to gold_now, which calls the
// host at once (also for 0) and writes the money record. False for a zero delta: chip,
// diamond, ticket (before anything) and red packet, JD chip, dragon ball, glory crystal
// (after the host call); chip_now, goldingot and tombola answer true.
bool logic_player::change_currency(currency_change which, int64_t delta, int32_t reason, bool notify) {
  using zero = currency_rule::zero_rule;
  const currency_rule& asked = rule_of(which);
  // A zero delta the asked change refuses is refused before any route.
  if (asked.zero == zero::refused_first && delta == 0) return false;
  // Most changes take their own route (a shot's gold among them): its rule is the asked one.
  const currency_change route = currency_cache::is_play_reason(reason) ? asked.play_route : asked.other_route;
  const currency_rule& r = route == which ? asked : rule_of(route);
  if (r.zero == zero::refused_first && delta == 0) return false;
  i_game_player* host = get_player().get();
  if (r.host && r.host_first && host) r.host(*host, delta, reason);
  if (r.before) r.before(*this, delta, reason);
  currency_cache& cache = get_cache(r.cache_kind);
  if (r.cached) {
    (void)cache.add(delta, reason);
  } else {
    (void)cache.add_value(delta);
  }
  if (r.host && !r.host_first && host) r.host(*host, delta, reason);
  if (r.zero == zero::refused_after_host && delta == 0) return false;
  if (r.after) r.after(*this, delta, reason);
  if (notify && !(r.silenced_by_39 && reason == kReasonSilent)) {
    auto msg = boost::make_shared<packetl2c_bc_change_attr>();
    msg->set_player_id(static_cast<int32_t>(get_player_id()));
    r.field(*msg, delta);
    send_to_table_or_self(msg);
  }
  if (r.record) record_money(r.log_kind, delta, reason, std::string());
  fire_currency_event(*this, r.log_kind, delta);
  return true;
}

// Dimensity (the dragon palace keeps the balance): counters, announcement (to the table
// when notify_table and seated, else to the player when notify_self), record 18 with
// param, event 18. True.
bool logic_player::change_dimensity(int64_t delta, int32_t reason, bool notify_table, bool notify_self,
                                    const std::string& param) {
  if (delta > 0) {
    if (stats_) stats_->playCounters().role_get_dimensity += delta;
    add_task_progress(kTaskDimensity, delta, get_room_id(), 0);
  }
  if ((notify_table && table_) || notify_self) {
    auto msg = boost::make_shared<packetl2c_bc_change_attr>();
    msg->set_player_id(static_cast<int32_t>(get_player_id()));
    msg->set_change_dimensity(saturate_int32(delta));
    if (notify_table && table_) {
      table_->broadcast(static_cast<uint16_t>(msg->packet_id()), msg);
    } else {
      (void)send_msg(msg);
    }
  }
  record_money(e_cur_dimensity, delta, reason, param);
  fire_currency_event(*this, e_cur_dimensity, delta);
  return true;
}

// A ticket gain's accounting (TotalGetTicket and the contribution it is charged to).
void logic_player::count_ticket_gain(int64_t delta, int32_t reason, int64_t balance) {
  if (delta <= 0 || reason == kReasonUncountedTicket) return;
  const int32_t id = static_cast<int32_t>(get_player_id());
  get_logger()->infoFmt("玩家<%d>获得话费:%lld 当前:%lld", id, static_cast<long long>(delta),
                        static_cast<long long>(balance));
  add_saturated(TotalGetTicket(), delta);
  if (reason == kReasonFreeTicket) return;
  Tfield<double>& fresh = NewPlayerContributionValue();
  if (fresh.get() > static_cast<double>(delta)) {
    fresh.add(-static_cast<double>(delta));
  } else {
    ContributionValue().add(-static_cast<double>(delta));
  }
  get_logger()->infoFmt("玩家<%d>增加贡献:%lld 当前贡献:%f 新手贡献:%f", id, static_cast<long long>(-delta),
                        ContributionValue().get(), fresh.get());
}

// Money record (unless a robot or no log database).
void logic_player::record_money(int kind, int64_t delta, int32_t reason, const std::string& param) {
  if (delta == 0 || is_robot()) return;
  if (db_log* log = log_db()) {
    log->write_player_money(&log_view(), static_cast<uint16_t>(get_log_systems().game_id()), kind, delta, reason, param);
  }
}

// Sends the pending gold (reason 11, with its money record), chip (reason 11, record),
// ticket and diamond sums to the host, each once and only when not 0.
void logic_player::flush_currency_to_host() {
  i_game_player* host = get_player().get();
  if (!host) return;
  // In this order; gold and chip write their record here, diamond and ticket did at the change.
  struct flush_step {
    int32_t kind;
    int log_kind;  // 0: no record
    void (*send)(i_game_player& host, int64_t pending);
  };
  static constexpr flush_step kSteps[] = {
      {e_itd_gold, e_cur_gold, [](i_game_player& h, int64_t v) { h.change_gold(v, kReasonShot); }},
      {e_itd_chip, e_cur_chip, [](i_game_player& h, int64_t v) { h.change_chip(v, kReasonShot); }},
      {e_itd_ticket, 0, [](i_game_player& h, int64_t v) { h.change_ticket(v); }},
      {e_itd_diamond, 0, [](i_game_player& h, int64_t v) { h.change_diamond(v); }},
  };
  for (const flush_step& step : kSteps) {
    currency_cache& cache = get_cache(step.kind);
    const int64_t pending = cache.get_pending();
    if (pending == 0) continue;
    step.send(*host, pending);
    cache.clear_pending();
    if (step.log_kind != 0) record_money(step.log_kind, pending, kReasonShot, std::string());
  }
}

// with_host: the currency flush and the split parts cleared. Then the catch gold is
// cleared, and a "checks" map of an earlier day is emptied ("LastItemCheck" today).
void logic_player::flush_play_stats(bool with_host) {
  if (with_host) {
    flush_currency_to_host();
    clear_delta_parts(*this);
  }
  if (state_.catch_gold > 0) add_task_progress(kTaskCatchGold, state_.catch_gold, 0, 0);
  state_.catch_gold = 0;
  const long long today = static_cast<long long>(ToolHelper::get_instance()->getTodayZeroTime());
  if (LastItemCheck().get() < today) {
    get_check_map(player_field::checks).clear();
    checks().set_changed(true);
    LastItemCheck().set(today);
  }
}

}  // namespace fish_space
