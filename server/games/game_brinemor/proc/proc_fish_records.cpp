/*
 * Checks a client's list of guide-step records and fires one statistics event for each step in
 * range, in message order. Each event gets its own freshly created buffer, filled before the fire
 * call that reads it. Steps out of range are skipped before the bound is tested, so they never use
 * it up.
 */
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/proc/proc_fish_records.h"

#include "game_brinemor/play/player_identity.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/logger.h"

namespace fish_space {

namespace {

constexpr int kStatNewPlayerGuide = 49;
constexpr int kRecordBuffer = 32;
constexpr int32_t kFirstStep = 0;
constexpr int32_t kLastStep = 16;

}  // namespace

bool on_syn_record_info(logic_player& player, const boost::shared_ptr<i_game_player>& /*host*/,
                        const boost::shared_ptr<fish_protocols::packetc2l_syn_record_info>& msg) {
  int reported = 0;
  for (const fish_protocols::recordInfo& record : msg->recordlist()) {
    if (record.type() < kFirstStep || record.type() > kLastStep) continue;
    // One message must not fill the log queue: the records past the bound are dropped.
    if (reported == kMaxSyncedRecords) {
      // Reached only when another in-range record follows 32 fired events; a message with exactly
      // 32 logs nothing.
      get_logger()->warnFmt("同步记录过多 pid:%d records:%d reported:%d", static_cast<int>(play::identity_of(player).get_player_id()),
                            msg->recordlist_size(), reported);
      break;
    }
    const boost::shared_ptr<CMemoryBuffer> buffer = createEventBuffer(kRecordBuffer);
    // A record without a buffer is passed over uncounted, so a later one can still take its place.
    if (!buffer) continue;
    buffer->reset();
    buffer->clear();
    buffer->writeInt(kStatNewPlayerGuide);
    buffer->writeInt(record.type());
    buffer->writeInt(record.count());
    play::fire(play::statistics{*buffer, nullptr, &player, nullptr});
    ++reported;
  }
  return true;
}

}  // namespace fish_space
