/*
 * Handles the room's two requests and lists its packet family. The panel request starts the read
 * of the player's record and is answered at once if today's data is in; otherwise the answer is
 * handed to MythicalGradeSys to run later. The award request is answered within its own call. Both
 * handlers only translate between the system and the messages; points, ranks and awards belong to
 * the system.
 */
#include "game_brinemor/systems/mythical_grade/mythical_grade_packets.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "fish_mythical_palace.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/proc/proc_fish_logic.h"
#include "game_brinemor/systems/mythical_grade/mythical_grade_records.h"
#include "game_brinemor/systems/mythical_grade/mythical_grade_sys.h"
#include "sshare/frame/logger.h"

namespace fish_space {
namespace {

using fish_mythical_grade::MythicalGradeSys;

// The panel sends the thresholds of bands 0 to 3, in that order.
constexpr int kMythicalBands = 4;

// Fills and sends the whole panel from what the system holds at this moment. Callers must wait
// until today's reads are answered, or stored points and ranks could be missing from it.
void send_panel(MythicalGradeSys& beasts, const boost::shared_ptr<i_game_player>& host, int32_t player_id) {
  auto reply = require_reply<fish_protocols::packetl2c_get_mythical_palace_info_result>();
  reply->set_result(1);
  // Without a record the point fields stay unset, and the panel still goes out with result 1.
  if (const MythicalGradeSys::player_ptr record = beasts.getPlayer(host.get())) {
    reply->set_zhuquepoints(record->zhuQuePoints->get());
    reply->set_baihupoints(record->baiHuPoints->get());
    reply->set_caishenpoints(record->caiShenPoints->get());
    reply->set_totalpoints(record->totalPoints->get());
    reply->set_receivedpointsawardcount(record->receivedPointsAwardCount->get());
  }
  // Day 0 is today. A null list leaves the rank rows empty.
  if (const fish_mythical_grade::DailyRank* today = beasts.getDailyRank(0)) {
    // Cuts the list to kRankShown rows; the requester's own rank is set separately at the end, so
    // it does not depend on being among them.
    const std::size_t shown = std::min(today->size(), kRankShown);
    for (std::size_t i = 0; i < shown; ++i) {
      const fish_mythical_grade::PointsRank& entry = *(*today)[i];
      fish_protocols::MythicalRankInfo* row = reply->add_curranklist();
      row->set_playerid(entry.playerId);
      row->set_nickname(listed_name(*host, entry.playerId, entry.nickName));
      row->set_rank(entry.rank);
      row->set_frameid(static_cast<uint16_t>(entry.frameid));
      row->set_headid(static_cast<uint16_t>(entry.headid));
      row->set_zhuquepoints(entry.zhuQuePoints);
      row->set_baihupoints(entry.baiHuPoints);
      row->set_caishenpoints(entry.caiShenPoints);
      row->set_totalpoints(entry.totalPoints);
    }
  }
  for (const fish_mythical_grade::MythicalRankItem& entry : beasts.getDropGoldHistory()) {
    fish_protocols::DropGoldHistory* row = reply->add_changelist();
    row->set_nickname(listed_name(*host, entry.playerId, entry.nickName));
    row->set_fishid(entry.fishId);
    row->set_bulletrate(entry.bulletRate);
    row->set_gold(entry.gold);
    row->set_eventid(entry.eventId);
    row->set_goldrate(entry.goldRate);
  }
  // After the list: a list built just now has set them.
  for (int band = 0; band < kMythicalBands; ++band) reply->add_thresholdvalue(beasts.getThreshold(band));
  reply->set_myrank(beasts.getPlayerDailyRank(player_id));
  (void)host->send_msg(reply);
}

// Answers once today's list and the requester's stored record are read (at a later tick
// after a start or a first request), so the first answer shows what is stored.
bool on_mythical_panel(fish_space::logic_player& logic, const boost::shared_ptr<i_game_player>& host,
                        const boost::shared_ptr<fish_protocols::packetc2l_get_mythical_palace_info>& /*msg*/) {
  // The reply requested and dropped below makes a missing reply type fail here, in the handler's
  // frame, instead of in the deferred answer.
  fish_space::item_owner& player = fish_space::item_owner_of(logic);
  (void)require_reply<fish_protocols::packetl2c_get_mythical_palace_info_result>();
  auto beasts = require_sys<MythicalGradeSys>(*GlobalSysMgr::get_instance());
  (void)beasts->getPlayer(host.get());  // its stored document is read from now on
  // Keeps the low 32 bits of the id, the width used by the system's calls and the message.
  const auto id = static_cast<int32_t>(static_cast<uint32_t>(player.get_player_id()));
  // Tested after getPlayer has asked for the record, so a first request has its read under way
  // before it waits.
  if (beasts->todaysReadsAnswered(id)) {
    send_panel(*beasts, host, id);
    return true;
  }
  // The system runs the answer itself, so it outlives it.
  MythicalGradeSys* system = beasts.get();
  // Capturing host by value keeps the player object alive until the answer runs, even if the
  // player leaves first.
  auto answer = [system, host, id] {
    if (!bound_player(host)) return;  // left meanwhile
    // A deferred answer runs outside the handler's frame, so an exception is caught and logged
    // here rather than reaching the system's own code.
    try {
      send_panel(*system, host, id);
    } catch (const std::exception& e) {
      get_logger()->errorFmt("mythical panel of %d: %s", id, e.what());
    }
  };
  beasts->afterTodaysReads(id, std::move(answer));
  // True means the request was accepted; the panel itself may still be waiting.
  return true;
}

// The system pays the award; the reply lists what it paid.
bool on_mythical_award(const boost::shared_ptr<i_game_player>& host,
                             const boost::shared_ptr<fish_protocols::packetc2l_receive_mythical_points_award>& /*msg*/) {
  // The reply and the system are both obtained before the award is paid, so if either is missing
  // the request fails with nothing handed out.
  auto reply = require_reply<fish_protocols::packetl2c_receive_mythical_points_award_result>();
  auto beasts = require_sys<MythicalGradeSys>(*GlobalSysMgr::get_instance());
  std::vector<mail_item> awarded;
  (void)beasts->getPlayer(host.get());  // cached from now on, for the award's test
  // The system's result code is passed on as it is, and a refusal is answered too.
  reply->set_result(beasts->receivePointsAward(host.get(), awarded));
  // Lists what the system put into awarded; an empty list gives a reply without items.
  for (const mail_item& item : awarded) {
    fish_protocols::ItemInfo* row = reply->add_items();
    row->set_itemid(item.item_id);
    row->set_count(item.count);
  }
  (void)host->send_msg(reply);
  return true;
}

}  // namespace
}  // namespace fish_space

// In registration order, as the game lists them.
#define MYTHICAL_GRADE_PACKETS(REQUEST, REPLY)                                  \
  REQUEST(packetc2l_get_mythical_palace_info, on_mythical_panel, in_lobby)      \
  REPLY(packetl2c_get_mythical_palace_info_result)                              \
  REPLY(packetl2c_bc_trigger_mythical_palace_event)                             \
  REQUEST(packetc2l_receive_mythical_points_award, on_mythical_award, any_host) \
  REPLY(packetl2c_receive_mythical_points_award_result)

// Turns the list above into the function named in the feature's declaration. A REQUEST line ties a
// packet to its handler and to the host it needs: the panel handler takes a logic_player, the
// award handler just the host. The event broadcast is listed among the replies although neither
// handler here sends it.
BRINE_PACKET_LIST(mythical_grade_packet_lines, MYTHICAL_GRADE_PACKETS)
