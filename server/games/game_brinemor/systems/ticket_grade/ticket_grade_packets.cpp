/*
 * Answers the ticket room's two requests from the records of TicketGradeSys. Each handler makes
 * its reply first, fills it from the system and sends it even when there was nothing to fill in.
 * The panel handler reads the cached record itself, while the reward handler leaves choosing and
 * paying to receiveReward and only passes on the quest ids. The macro list at the end ties each
 * request to its handler and is turned into the function that the feature's declaration names.
 */
#include "game_brinemor/systems/ticket_grade/ticket_grade_packets.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "fish_ticket_palace.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/proc/proc_fish_logic.h"
#include "game_brinemor/systems/ticket_grade/ticket_grade_records.h"
#include "game_brinemor/systems/ticket_grade/ticket_grade_sys.h"
#include "game_brinemor/tables/fish_goldenturtletaskcfg.h"

namespace fish_space {
namespace {

using fish_ticket_grade::TicketGradeSys;

// Whole seconds, truncated toward zero; a value past the int range is held at its end.
int32_t ticket_seconds(double seconds) {
  // NaN compares false with both bounds below and would reach the cast, where its conversion to an
  // integer is undefined.
  if (std::isnan(seconds)) return 0;
  // The bounds are tested before the cast because converting a double outside the int32_t range is
  // undefined; both limits are exact as doubles.
  if (seconds >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (seconds <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  // 59.9 gives 59 and -0.5 gives 0.
  return static_cast<int32_t>(seconds);
}

// Quests 1 to the row count are made in the record when missing.
bool on_ticket_panel(const boost::shared_ptr<i_game_player>& host,
                        const boost::shared_ptr<fish_protocols::packetc2l_get_ticket_palace_info>& /*msg*/) {
  auto reply = require_reply<fish_protocols::packetl2c_get_ticket_palace_info_result>();
  auto tickets = require_sys<TicketGradeSys>(*GlobalSysMgr::get_instance());
  // Keeps the low 32 bits of the id, since the records are looked up by int32_t.
  const auto id = static_cast<int32_t>(static_cast<uint32_t>(host->get_player_id()));
  if (const TicketGradeSys::player_ptr record = tickets->findPlayer(id)) {
    reply->set_dailyticket(record->dailyTicket->get());
    reply->set_leftsecond(ticket_seconds(record->leftPlayTime->get()));
    const auto quests = static_cast<int32_t>(Fish_GoldenTurtleTaskCFG::instance()->getSize());
    // The list is positional, so the ids are walked in order: entry 0 is quest 1, and three rows
    // give three flags.
    for (int32_t quest = 1; quest <= quests; ++quest) reply->add_received(record->getQuest(quest)->Received->get());
  }
  (void)host->send_msg(reply);
  return true;
}

bool on_ticket_reward(const boost::shared_ptr<i_game_player>& host,
                    const boost::shared_ptr<fish_protocols::packetc2l_recv_ticket_palace_reward>& /*msg*/) {
  auto reply = require_reply<fish_protocols::packetl2c_recv_ticket_palace_reward_result>();
  auto tickets = require_sys<TicketGradeSys>(*GlobalSysMgr::get_instance());
  // receiveReward's result code is dropped, so a refusal and a call with no newly finished quest
  // both reach the client as an empty list.
  std::vector<int> paid;
  (void)tickets->receiveReward(host.get(), &paid);
  for (int quest : paid) reply->add_index(quest);
  (void)host->send_msg(reply);
  return true;
}

}  // namespace
}  // namespace fish_space

// In registration order, as the game lists them.
#define TICKET_GRADE_PACKETS(REQUEST, REPLY)                               \
  REQUEST(packetc2l_get_ticket_palace_info, on_ticket_panel, any_host)     \
  REPLY(packetl2c_get_ticket_palace_info_result)                           \
  REQUEST(packetc2l_recv_ticket_palace_reward, on_ticket_reward, any_host) \
  REPLY(packetl2c_recv_ticket_palace_reward_result)

BRINE_PACKET_LIST(ticket_grade_packet_lines, TICKET_GRADE_PACKETS)
