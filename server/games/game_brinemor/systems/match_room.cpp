/*
 * Works out a match room's opening periods for today and runs the closed, open and ending phases
 * over them. The closed tick looks for a period that has begun, the open tick notices that none is
 * running any more, and ending passes straight back to closed. Hooks let the owner act at each
 * step. The kick and settle delays are armed on entering ending and closed, and both are counted
 * down by the closed tick.
 */
#include "game_brinemor/systems/match_room.h"

#include "game_brinemor/tables/fish_roomcfg.h"
#include "sshare/frame/logger.h"

namespace match {

namespace {
constexpr time_t kHour = 3600;
}  // namespace

period_map periods_of(int32_t room_id) {
  period_map periods;
  const Fish_RoomCFGData* room = Fish_RoomCFG::instance()->getData(room_id);
  if (!room) return periods;
  const auto today = static_cast<time_t>(today_midnight());
  const std::vector<int>& hours = room->mOpenTime;
  // The hours come in open and close pairs: 10, 12, 20, 22 gives period 1 from 10:00 to 12:00 and
  // period 2 from 20:00 to 22:00. An unpaired last hour is ignored. IDs start at 1, which leaves 0
  // to mean no period.
  for (std::size_t i = 0; i + 1 < hours.size(); i += 2) {
    periods[static_cast<int32_t>(i / 2 + 1)] = {today + hours[i] * kHour, today + hours[i + 1] * kHour};
  }
  return periods;
}

int32_t period_at_now(const period_map& periods) {
  const time_t now = ToolHelper::get_instance()->getTime();
  for (const auto& [id, span] : periods) {
    // The start belongs to the period and the end does not, so a period ending at 12:00 is no
    // longer running at 12:00:00.
    if (span.first <= now && now < span.second) return id;
  }
  return 0;
}

int32_t last_ended_period(const period_map& periods) {
  const time_t now = ToolHelper::get_instance()->getTime();
  int32_t last = 0;
  for (const auto& [id, span] : periods) {
    if (span.first < now && span.second < now) last = id;
  }
  return last;
}

int32_t id_of(const play::player_identity& player) { return static_cast<int32_t>(player.get_player_id()); }

void match_phases::start(hooks h) {
  hooks_ = std::move(h);
  open_check_ = 0.0;
  settle_countdown_ = 0.0;
  kick_countdown_ = 0.0;
  period_ = 0;
  close_check_ = kFirstCloseCheck;
  ended_ = ended_period{};
  // Reads hooks_.period_room, so it has to come after the hooks are stored.
  rebuild();
  machine_.clearCallbacks();
  (void)machine_.addState(kClosed, [this] { enter_closed(); }, [this](double dt) { tick_closed(dt); });
  (void)machine_.addState(kOpen, [this] { enter_open(); }, [this](double dt) { tick_open(dt); });
  (void)machine_.addState(kEnding, [this] { enter_ending(); }, [](double) {});
  machine_.init(kClosed, kClosed);
  state_ = kClosed;
}

void match_phases::rebuild() { periods_ = periods_of(hooks_.period_room); }

void match_phases::beat(double elapsed) { machine_.update(elapsed); }

// False when the room has no periods; otherwise the period with the highest ID decides.
bool match_phases::day_over() const {
  return !periods_.empty() && periods_.rbegin()->second.second <= ToolHelper::get_instance()->getTime();
}

void match_phases::enter_closed() {
  state_ = kClosed;
  open_check_ = 0.0;
  // The closed hook decides by its return value whether a settlement follows; without the hook
  // none is armed here.
  if (hooks_.closed && hooks_.closed()) settle_countdown_ = kSettleDelay;
}

void match_phases::tick_closed(double elapsed) {
  open_check_ += elapsed;
  if (open_check_ > kOpenCheckPeriod) {
    open_check_ = 0.0;
    if (const int32_t id = current(); id != 0) {
      // The period's details are copied because rebuild may replace the table while the period is
      // still open.
      period_ = id;
      start_ = periods_[id].first;
      end_ = periods_[id].second;
      day_ = today_midnight();
      last_ = id == periods_.rbegin()->first;
      machine_.setNextState(kOpen);
      get_logger()->infoFmt("%s 开始 %d", hooks_.name, id);
    }
  }
  // Armed by enter_ending but counted here, since ending hands over to closed at once. Clamping to
  // 0 makes it fire once per arming; without a started lobby no room is emptied.
  if (kick_countdown_ > 0) {
    kick_countdown_ -= elapsed;
    if (kick_countdown_ <= 0) {
      kick_countdown_ = 0;
      if (lobby_reloads* lobby = lobby_reloads::started()) {
        for (int32_t room : hooks_.rooms) lobby->empty_room(room);
      }
    }
  }
  if (settle_countdown_ > 0) {
    settle_countdown_ -= elapsed;
    if (settle_countdown_ <= 0) {
      settle_countdown_ = 0;
      if (hooks_.settle) hooks_.settle();
    }
  }
}

void match_phases::enter_open() {
  state_ = kOpen;
  if (hooks_.opened) hooks_.opened();
}

void match_phases::tick_open(double elapsed) {
  if (hooks_.open_tick) hooks_.open_tick(elapsed);
  // The hook above runs on every tick, while the clock is compared only once the accumulator
  // passes kCloseCheckPeriod, so the phase can outlast the period's end by about that long.
  close_check_ += elapsed;
  if (close_check_ <= kCloseCheckPeriod) return;
  close_check_ = 0.0;
  if (current() != 0) return;
  // The period's own day and whether it was the day's last, whatever the table says after
  // midnight rebuilt it.
  ended_ = ended_period{period_, day_, last_};
  period_ = 0;
  machine_.setNextState(kEnding);
}

// Queues the closed state itself, which is why this state's tick does nothing. The ending hook
// runs after tick_open has filled ended_, so the finished period's details are ready for it.
void match_phases::enter_ending() {
  state_ = kEnding;
  kick_countdown_ = kKickDelay;
  if (hooks_.ending) hooks_.ending();
  machine_.setNextState(kClosed);
  get_logger()->infoFmt("%s 结束", hooks_.name);
}

}  // namespace match
