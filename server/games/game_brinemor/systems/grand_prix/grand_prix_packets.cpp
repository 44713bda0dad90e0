/*
 * Answers a client's rank request with one packet that holds both rank lists, the point thresholds
 * and the requester's own two ranks. The handler copies the lists and thresholds into the reply at
 * once, then asks GrandPrixSys for the own ranks, which may come back later. Both callbacks share
 * one grand_prix_answer, which counts them down and sends the reply on the last.
 */
#include "game_brinemor/systems/grand_prix/grand_prix_packets.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <memory>

#include "fish_activity.pb.h"
#include "fish_activity2.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/proc/proc_fish_logic.h"
#include "game_brinemor/systems/grand_prix/grand_prix_sys.h"
#include "sshare/frame/logger.h"

namespace fish_space {
namespace {

// Matches the five band bounds that loadRankingConfig gives both lists; change the two together so
// that each band has its threshold in the reply.
constexpr int kGrandPrixTiers = 5;

// The name is passed in because list rows use the one listed_name gives for this requester, while
// the own row uses the entry's nickname. The kind selects only the points; the rank is whatever
// the entry holds at this moment.
void fill_grand_prix_rank(fish_protocols::grand_prix_rank& row, const GrandPrixSys::GrandPrixRank& entry, int kind,
                          const std::string& name) {
  row.set_playerid(entry.playerId);
  row.set_nickname(name);
  row.set_points(entry.getPoints(kind));
  row.set_rank(entry.rank);
  row.set_headid(entry.headid);
  row.set_frameid(entry.frameid);
}

void add_grand_prix_list(i_game_player& requester, const GrandPrixSys::RankList* list, int kind,
                         google::protobuf::RepeatedPtrField<fish_protocols::grand_prix_rank>& rows) {
  // Null until a list for the day has been built. The reply then carries no rows, and a later
  // request finds the list that getRankList began to load.
  if (!list) return;
  const std::size_t shown = std::min(list->size(), kRankShown);
  for (std::size_t i = 0; i < shown; ++i) {
    const GrandPrixSys::GrandPrixRank& entry = *(*list)[i];
    fill_grand_prix_rank(*rows.Add(), entry, kind, listed_name(requester, entry.playerId, entry.nickName));
  }
}

// One rank request's reply, sent when both own ranks have answered.
struct grand_prix_answer {
  boost::shared_ptr<i_game_player> host;
  boost::shared_ptr<fish_protocols::packetl2c_get_grand_prix_rank_result> reply;
  bool was_bound = false;
  // Every answer lowers this by one, with an entry or without, so two answers lead to one send.
  int waiting = fish_grand_prix::kRankKinds;

  // The entry's rank is copied as it is answered: the next answer rewrites it.
  void take(int kind, const GrandPrixSys::rank_ptr& entry) {
    // A player without a stored document is answered with null: the own row stays unset, but the
    // answer still counts below.
    if (entry) {
      fish_protocols::grand_prix_rank* own = kind == fish_grand_prix::kDaily ? reply->mutable_mydailyrank()
                                                                            : reply->mutable_myseasonrank();
      fill_grand_prix_rank(*own, *entry, kind, entry->nickName);
    }
    // With 2 waiting, the first answer leaves 1 and returns; the second leaves 0 and goes on to
    // send.
    if (--waiting > 0) return;
    if (was_bound && !bound_player(host)) return;  // left meanwhile
    (void)host->send_msg(reply);
  }
};

bool on_grand_prix_rank(const boost::shared_ptr<i_game_player>& host,
                        const boost::shared_ptr<fish_protocols::packetc2l_get_grand_prix_rank>& /*msg*/) {
  auto reply = require_reply<fish_protocols::packetl2c_get_grand_prix_rank_result>();
  auto grand_prix = require_sys<GrandPrixSys>(*GlobalSysMgr::get_instance());
  using fish_grand_prix::kDaily;
  using fish_grand_prix::kSeason;

  // The lists are copied before the own ranks are asked for, which rewrite the entries' ranks.
  add_grand_prix_list(*host, grand_prix->getRankList(kDaily), kDaily, *reply->mutable_dailyranklist());
  add_grand_prix_list(*host, grand_prix->getRankList(kSeason), kSeason, *reply->mutable_seasonranklist());
  // Appended in tier order, so the index in the reply is the tier.
  for (int tier = 0; tier < kGrandPrixTiers; ++tier) {
    reply->add_dailythresholdvalue(grand_prix->getRankCutoff(kDaily, tier));
    reply->add_seasonthresholdvalue(grand_prix->getRankCutoff(kSeason, tier));
  }

  auto answer = std::make_shared<grand_prix_answer>();
  answer->host = host;
  answer->reply = reply;
  // Taken now, because at sending time it separates a player who has left from a host that was not
  // bound to begin with; the latter still gets its reply.
  answer->was_bound = static_cast<bool>(bound_player(host));
  const int32_t id = low_id(*host);
  // The callback can run inside getPlayerRank, so the answer has to be filled in before this loop.
  // Each callback holds a share of it, which keeps it alive after the handler returns.
  for (int kind : {kDaily, kSeason}) {
    // Held by the system until it answers (at once without the cache's writer).
    auto done = [answer, kind, id](GrandPrixSys::rank_ptr entry) {
      // An exception let through here would unwind into the system's own loops; in tickRankWaits
      // it would skip the other waits that are due.
      try {
        answer->take(kind, entry);
      } catch (const std::exception& e) {
        get_logger()->errorFmt("grand prix rank of %d: %s", id, e.what());
      }
    };
    grand_prix->getPlayerRank(kind, id, std::move(done));
  }
  // Means the request was accepted; the reply may still be waiting for the ranks.
  return true;
}

}  // namespace
}  // namespace fish_space

// In registration order, as the game lists them.
#define GRAND_PRIX_PACKETS(REQUEST, REPLY)                          \
  REQUEST(packetc2l_get_grand_prix_rank, on_grand_prix_rank, any_host) \
  REPLY(packetl2c_get_grand_prix_rank_result)                          \
  REPLY(packetl2c_get_grand_prix_info_result)

BRINE_PACKET_LIST(grand_prix_packet_lines, GRAND_PRIX_PACKETS)
