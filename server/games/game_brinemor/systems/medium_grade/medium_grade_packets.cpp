/*
 * Answers a player's request for today's ranks and carries out an exchange, leaving the rules of
 * both to MediumGradeSys. A ranks request is answered at once when today's lists are in memory,
 * otherwise by a callback queued in the system. An exchange request lets the system fill a
 * MediumExchangeRecords, and the handler then applies its item changes, writes the log counters
 * and builds the reply from the same records. The macro list at the end ties each request to its
 * handler and to the condition under which it is accepted.
 */
#include "game_brinemor/systems/medium_grade/medium_grade_packets.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <string>

#include "fish_protocol.pb.h"
#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/proc/proc_fish_logic.h"
#include "game_brinemor/systems/medium_grade/medium_grade_records.h"
#include "game_brinemor/systems/medium_grade/medium_grade_sys.h"
#include "sshare/db/db_log.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/saturate.h"

namespace fish_space {
namespace {

using fish_medium_grade::DailyRank;
using fish_medium_grade::MediumExchangeRecords;
using fish_medium_grade::MediumGradeSys;
using fish_medium_grade::PointsRank;

constexpr int32_t kTaskMediumExchange = 14;

// The nickname passes through listed_name together with the requester, so the name sent can differ
// from the stored one; the other fields are copied as they are.
void fill_rank_entry(const PointsRank& entry, i_game_player& requester,
                     fish_protocols::PointsRankInfo& out) {
  out.set_rank(entry.rank);
  out.set_playerid(entry.playerId);
  out.set_nickname(listed_name(requester, entry.playerId, entry.nickName));
  out.set_points(entry.points);
  out.set_singlemax(entry.singleMax);
  out.set_viplv(entry.vip);
  out.set_headid(entry.headid);
  out.set_frameid(entry.frameid);
}

// The first entries of today's list of `type` and its `thresholds` values into the
// reply's lists; the requester's place in the list.
int64_t fill_rank(MediumGradeSys& grades, int type, int thresholds, i_game_player& requester, int32_t player_id,
                  google::protobuf::RepeatedPtrField<fish_protocols::PointsRankInfo>& entries,
                  google::protobuf::RepeatedField<int32_t>& values) {
  const DailyRank& list = grades.getDailyRank(type, 0);
  // The smaller of the two bounds keeps the loop inside a list shorter than kRankShown.
  const std::size_t shown = std::min(list.size(), kRankShown);
  for (std::size_t i = 0; i < shown; ++i) {
    // An empty slot is skipped, so the reply may hold fewer than `shown` entries. Each entry
    // carries its own rank, so a gap does not shift the places after it.
    if (list[i]) fill_rank_entry(*list[i], requester, *entries.Add());
  }
  // Added by ascending index, so position k in the reply is threshold k of this list.
  for (int k = 0; k < thresholds; ++k) values.Add(grades.getThreshold(type, k));
  return grades.getPlayerDailyRank(type, player_id);
}

// Today's two lists and the requester's places and scores as they are now.
void send_points_rank(MediumGradeSys& grades, const boost::shared_ptr<i_game_player>& host) {
  auto reply = require_reply<fish_protocols::packetl2c_get_points_rank_result>();
  // The lists hold player ids as int32_t, so the low 32 bits are kept and wrapped: 3000000000
  // becomes -1294967296. The same value must be used for the places and the scores below.
  const auto player_id = static_cast<int32_t>(static_cast<uint32_t>(host->get_player_id()));
  // One call does two jobs: the reply's list and thresholds are filled through the mutable
  // pointers, and the returned value is the requester's own place.
  reply->set_mypointrank(fill_rank(grades, fish_medium_grade::kPointsRank, fish_medium_grade::kPointsThresholds,
                                    *host, player_id, *reply->mutable_pointranklist(),
                                    *reply->mutable_pointthresholdvalue()));
  reply->set_myluckyrank(fill_rank(grades, fish_medium_grade::kSingleMaxRank,
                                   fish_medium_grade::kSingleMaxThresholds, *host, player_id,
                                   *reply->mutable_luckyranklist(), *reply->mutable_luckythresholdvalue()));
  // The scores are asked for by player id, not taken from the entries copied above, so they do not
  // depend on the requester being among those shown.
  reply->set_mypoint(grades.getPlayerPoints(player_id));
  reply->set_mysinglepoint(grades.getPlayerSingleMax(player_id));
  (void)host->send_msg(reply);
}

// Answers once today's lists are read (at a later tick after a start), so that the first
// answer shows what is stored.
bool on_get_points_rank(const boost::shared_ptr<i_game_player>& host,
                        const boost::shared_ptr<fish_protocols::packetc2l_get_points_rank>& /*msg*/) {
  (void)require_reply<fish_protocols::packetl2c_get_points_rank_result>();
  // The reply type is requested above and dropped on purpose: if it or the system is missing, the
  // request fails here in the handler frame and not later in the queued answer, where an error
  // could only be logged.
  auto grades = require_sys<MediumGradeSys>(*GlobalSysMgr::get_instance());
  if (grades->todaysListsRead()) {
    send_points_rank(*grades, host);
    return true;
  }
  // The system runs the answer itself, so it outlives it.
  MediumGradeSys* system = grades.get();
  const auto player_id = static_cast<int64_t>(host->get_player_id());
  // The captured shared pointer keeps the player object alive until the answer runs, even if the
  // player leaves in the meantime.
  auto answer = [system, host, player_id] {
    // A queued answer runs after the handler has returned, outside the frame that turns its errors
    // into false, so standard exceptions are caught and logged here.
    try {
      send_points_rank(*system, host);
    } catch (const std::exception& e) {
      get_logger()->errorFmt("medium-grade ranks of %lld: %s", static_cast<long long>(player_id), e.what());
    }
  };
  system->afterTodaysLists(std::move(answer));
  // True means the request was accepted; the reply itself may still be waiting for the lists.
  return true;
}

bool on_medium_grade_exchange(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                              const boost::shared_ptr<fish_protocols::packetc2l_medium_grade_exchange>& msg) {
  auto reply = require_reply<fish_protocols::packetl2c_medium_grade_exchange_result>();
  auto grades = require_sys<MediumGradeSys>(*GlobalSysMgr::get_instance());
  item_owner& owner = item_owner_of(player);

  MediumExchangeRecords records;
  // A positive id asks for that one exchange, so id 7 goes to exchange() with its extra reward id.
  // Zero or a negative id goes to checkExchange(), which receives no id. Both fill the same
  // `records`, so everything below is common to the two paths.
  const int code = msg->exchange_id() > 0
                       ? grades->exchange(&owner, msg->exchange_id(), msg->ex_reward_id(), records)
                       : grades->checkExchange(&owner, records);

  // The whole request's costs and rewards in one pass, by ascending item id.
  for (const auto& [item, count] : records.item_deltas) {
    // The changes are applied whatever `code` is, so what the system put into item_deltas alone
    // decides what moves. A change that fails is logged and the loop goes on with the next item.
    if (!owner.add_item(item, count, fish_medium_grade::kReasonMediumExchange, std::string())) {
      get_logger()->errorFmt("medium-grade exchange: item %d count %lld not applied to player %lld", item,
                             static_cast<long long>(count), static_cast<long long>(owner.get_player_id()));
    }
  }
  reply->set_result(static_cast<msg_type_def::e_msg_result_def>(code));

  // May be null; the log writes are then skipped and the player is still answered.
  db_log* log = log_db();
  // The per-id counters need a finished exchange, while the outlay further down is written
  // whatever the code.
  if (code == fish_medium_grade::kExchangeDone && log) {
    write_medium_exchange(*log, &owner.log_view(), records.exchange_ids, records.extra_counts,
                               records.special_flags);
  }
  reply->mutable_exchange_id()->Add(records.exchange_ids.begin(), records.exchange_ids.end());
  // Progress rises by the number of exchange ids recorded, so a request that recorded three ids
  // counts as three, and repeated ids count each time.
  owner.add_task_progress(kTaskMediumExchange, static_cast<int64_t>(records.exchange_ids.size()), 0, 0);
  for (const auto& [item, count] : records.special_rewards) {
    fish_protocols::exItemInfo* out = reply->add_ex_item();
    out->set_ex_item_id(item);
    // The reply field is narrower than the count, so a large value is held at the int32 limit:
    // 3000000000 goes out as 2147483647.
    out->set_ex_item_count(saturate_int32(count));
  }
  for (const auto& [points, card_bonus] : records.points) {
    fish_protocols::pointsInfo* out = reply->add_points();
    out->set_points(points);
    out->set_pointsex(card_bonus);
  }
  if (log) write_medium_exchange_outlay(*log, saturate_int32(records.reward_value));
  (void)host->send_msg(reply);
  return true;
}

}  // namespace
}  // namespace fish_space

// In registration order, as the game lists them.
#define MEDIUM_GRADE_PACKETS(REQUEST, REPLY)                                  \
  REQUEST(packetc2l_get_points_rank, on_get_points_rank, any_host)             \
  REPLY(packetl2c_get_points_rank_result)                                      \
  REQUEST(packetc2l_medium_grade_exchange, on_medium_grade_exchange, in_lobby) \
  REPLY(packetl2c_medium_grade_exchange_result)

// Expands the list above into the function that the header declares. A new request needs its
// REQUEST line there, with its handler and condition, and its answer a REPLY line.
BRINE_PACKET_LIST(medium_grade_packet_lines, MEDIUM_GRADE_PACKETS)
