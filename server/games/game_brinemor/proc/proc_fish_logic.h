// proc_fish_logic: the handler frame of every client packet, and the table-play messages
// (the schema file fish_logic.proto), one line each in FISH_LOGIC_PACKETS
// (proc_fish_logic.cpp), filed in packet_manager by regedit_fish_logic_packets. A client
// message's factory `<message>_factory` checks the line's packet_when once (finding the
// host player's logic_player unless the line runs for any host player) and runs its
// handler body under SERVER_LOG_GUARDED, inside a named scope of the factory's handler in
// the handler family's own source file; a logic message's factory only creates the
// message by id. A handler family (a feature's folder among them) declares its packets
// with BRINE_PACKET_LIST below.
// Host's calling thread only.
#pragma once

#include <boost/log/attributes/named_scope.hpp>
#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "common/server_log.h"
#include "game_brinemor/play/player_seat.h"
#include "game_brinemor/proc/packet_registry.h"
#include "sshare/module/game_interfaces.h"
#include "sshare/module/game_sys_base.h"
#include "sshare/module/packet_manager.h"

namespace fish_space {
class logic_player;

// The result a request's reply gives when it succeeded.
inline constexpr int kReplySuccess = 1;
// How many places a ranking's reply lists.
inline constexpr std::size_t kRankShown = 3;
}  // namespace fish_space

// The body of a client message's handler, run once the logic_player is found; the
// handler answers what it answers.
template <class M>
using fish_logic_body = bool (*)(fish_space::logic_player& player, const boost::shared_ptr<i_game_player>& host,
                                 const boost::shared_ptr<M>& msg);

// The body of a handler whose line runs for any host player (packet_when::any_host): it
// needs no logic_player and answers what it answers.
template <class M>
using fish_host_body = bool (*)(const boost::shared_ptr<i_game_player>& host, const boost::shared_ptr<M>& msg);

// The body of a handler that has nothing to do: true.
template <class M>
bool empty_handler(fish_space::logic_player&, const boost::shared_ptr<i_game_player>&, const boost::shared_ptr<M>&) {
  return true;
}

// The logic_player the host player is bound to; empty when none is (never bound, or left).
boost::shared_ptr<fish_space::logic_player> bound_player(const boost::shared_ptr<i_game_player>& host);

// The host player's id as the game's records keep it: its low 32 bits.
inline int32_t low_id(i_game_player& host) {
  return static_cast<int32_t>(static_cast<uint32_t>(host.get_player_id()));
}

// The name a list shown to `requester` (a ranking, a history) gives a listed player: the
// player's id in decimal ("%d" of its low 32 bits) when the requester's show-id flag is
// set, else the nickname.
std::string listed_name(i_game_player& requester, int64_t player_id, const std::string& nickname);

// What a handler needs before it changes anything: a reply the registry creates by the
// reply's packet id, a system of a registry (the player's or GlobalSysMgr). Throw a
// std::runtime_error naming what is missing, which the handler's guard records and
// answers false for.
template <class T>
boost::shared_ptr<T> require_reply() {
  const int32_t id = static_cast<int32_t>(T::default_instance().packet_id());
  boost::shared_ptr<T> reply = boost::static_pointer_cast<T>(packet_manager::get_instance()->create_object(id));
  if (!reply) throw std::runtime_error("reply " + std::to_string(id) + " cannot be created");
  return reply;
}
template <class S>
boost::shared_ptr<S> require_sys(const game_sys_mgr& registry) {
  boost::shared_ptr<S> sys = registry.get_sys<S>();
  if (!sys) throw std::runtime_error("system " + std::to_string(S::sys_type()) + " is absent");
  return sys;
}

// The factory of client message M with handler body Body, which may run `When`: true
// and nothing done for a host player without a logic_player, and for a seated line whose
// player is at no table; false, with one severity-error record inside the caller's named
// scope, for an exception of any form.
template <class M, fish_logic_body<M> Body, packet_when When>
class fish_logic_factory : public client_packet_factory<M> {
  static_assert(When != packet_when::never && When != packet_when::any_host,
                "a bound player's line runs in_lobby or seated");

 public:
  using frame = fish_logic_factory;
  using client_packet_factory<M>::packet_process;
  bool packet_process(boost::shared_ptr<peer_tcp> /*peer*/, boost::shared_ptr<i_game_player> host,
                      boost::shared_ptr<M> msg) override {
    return run(host, msg);
  }

 protected:
  // The guarded body.
  static bool run(const boost::shared_ptr<i_game_player>& host, const boost::shared_ptr<M>& msg) {
    SERVER_LOG_GUARDED({
      const boost::shared_ptr<fish_space::logic_player> player = bound_player(host);
      if (!player) return true;
      if constexpr (When == packet_when::seated) {
        if (!play::seat_of(*player).get_table()) return true;
      }
      return Body(*player, host, msg);
    })
    return false;
  }
};

// The factory of a client message whose line runs for any host player
// (packet_when::any_host), bound to a logic_player or not: its body gets the host player
// alone. True and nothing done without a host player; false, with one severity-error
// record inside the caller's named scope, for an exception of any form.
template <class M, fish_host_body<M> Body>
class fish_host_factory : public client_packet_factory<M> {
 public:
  using frame = fish_host_factory;
  using client_packet_factory<M>::packet_process;
  bool packet_process(boost::shared_ptr<peer_tcp> /*peer*/, boost::shared_ptr<i_game_player> host,
                      boost::shared_ptr<M> msg) override {
    return run(host, msg);
  }

 protected:
  static bool run(const boost::shared_ptr<i_game_player>& host, const boost::shared_ptr<M>& msg) {
    SERVER_LOG_GUARDED({
      if (!host) return true;
      return Body(host, msg);
    })
    return false;
  }
};

// The factory a line's `when` takes: fish_host_factory for any_host, else fish_logic_factory.
template <class M, packet_when When>
struct request_frame {
  template <fish_logic_body<M> Body>
  using factory = fish_logic_factory<M, Body, When>;
};
template <class M>
struct request_frame<M, packet_when::any_host> {
  template <fish_host_body<M> Body>
  using factory = fish_host_factory<M, Body>;
};

// A handler family's packet list. LINES(REQUEST, REPLY) names one packet per entry, in
// registration order: REQUEST(message, handler body, when) for a message the client
// sends (when: in_lobby, seated or any_host), REPLY(message) for one the module sends or builds by
// id. BRINE_PACKET_LIST(name, LINES), at namespace scope of one source file, defines the
// factory class `fish_space::<message>_factory` of every entry and `packet_lines name()`,
// the entries as packet_line rows in list order. A request's factory opens the named
// scope of its handler (its signature, this source file and the list's line), inside
// which the frame writes the record of a failed body.
#define BRINE_PACKET_REQUEST_FACTORY(M, Body, When)                                                  \
  class M##_factory final                                                                           \
      : public request_frame<fish_protocols::M, packet_when::When>::template factory<&Body> {         \
   public:                                                                                          \
    using frame::packet_process;                                                                    \
    bool packet_process(boost::shared_ptr<peer_tcp> /*peer*/, boost::shared_ptr<i_game_player> host, \
                        boost::shared_ptr<fish_protocols::M> msg) override {                        \
      BOOST_LOG_FUNCTION();                                                                         \
      return frame::run(host, msg);                                                                 \
    }                                                                                               \
  };
#define BRINE_PACKET_REPLY_FACTORY(M) \
  class M##_factory final : public reply_packet_factory<fish_protocols::M> {};
#define BRINE_PACKET_REQUEST_LINE(M, Body, When)                                          \
  {default_packet_id<fish_protocols::M>(), #M, packet_when::When,                         \
   &make_packet_factory<fish_space::M##_factory>},
#define BRINE_PACKET_REPLY_LINE(M) \
  {default_packet_id<fish_protocols::M>(), #M, packet_when::never, &make_packet_factory<fish_space::M##_factory>},
#define BRINE_PACKET_LIST(name, LINES)                                                       \
  namespace fish_space {                                                                     \
  LINES(BRINE_PACKET_REQUEST_FACTORY, BRINE_PACKET_REPLY_FACTORY)                            \
  }                                                                                          \
  packet_lines name() {                                                                      \
    static const packet_line lines[] = {LINES(BRINE_PACKET_REQUEST_LINE, BRINE_PACKET_REPLY_LINE)}; \
    return lines;                                                                            \
  }
