// The packet registries and the factory chain. A registry maps a packet id to the factory
// of its message; a factory creates an empty message and, for a message the client sends,
// casts a received one and calls its handler's packet_process. packet_manager is the
// client registry the host looks packets up in; robot_packet_manager serves the robots.
// Filled at the lobby's start-up and used on the host's calling thread only.
#pragma once

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>

#include "sshare/frame/enable_singleton.h"
#include "sshare/frame/logger.h"
#include "sshare/module/game_interfaces.h"

class factory_base {
 public:
  virtual ~factory_base() = default;
  // A new, empty message.
  virtual boost::shared_ptr<void> create() = 0;                                                 // 1
  // True for the factories of client messages, which reach a handler.
  virtual bool has_handler() { return false; }                                                 // 2
  virtual bool aux_flag() { return false; }                                                    // 3
  virtual bool robot_dispatch(int32_t /*robot_id*/, boost::shared_ptr<void> /*msg*/) { return false; }  // 4
  // Casts peer, player and message to the factory's types (no run-time check: the packet
  // id lookup guarantees the type) and runs the handler; its result.
  virtual bool dispatch(boost::shared_ptr<void> /*peer*/, boost::shared_ptr<void> /*player*/,
                        boost::shared_ptr<void> /*msg*/) {
    return false;
  }  // 5
  virtual bool dispatch_by_id(boost::shared_ptr<void> /*peer*/, int64_t /*value*/,
                              boost::shared_ptr<void> /*msg*/) {
    return false;
  }  // 6
  virtual bool dispatch_peer(boost::shared_ptr<void> /*peer*/, boost::shared_ptr<void> /*msg*/) {
    return false;
  }  // 7
};

template <class T>
class object_factory_handler : public factory_base {
 public:
  boost::shared_ptr<void> create() override { return boost::make_shared<T>(); }
};

// Peer: the connection type; T: the message; P: the player (i_game_player for client
// messages, void for the others).
template <class Peer, class T, class P>
class packet_factory : public object_factory_handler<T> {
 public:
  bool dispatch(boost::shared_ptr<void> peer, boost::shared_ptr<void> player,
                boost::shared_ptr<void> msg) override {
    boost::shared_ptr<Peer> connection = boost::static_pointer_cast<Peer>(peer);
    on_packet(connection);
    return packet_process(connection, boost::static_pointer_cast<P>(player), boost::static_pointer_cast<T>(msg));
  }
  bool dispatch_by_id(boost::shared_ptr<void> peer, int64_t value, boost::shared_ptr<void> msg) override {
    boost::shared_ptr<Peer> connection = boost::static_pointer_cast<Peer>(peer);
    on_packet(connection);
    return packet_process(connection, value, boost::static_pointer_cast<T>(msg));
  }
  bool dispatch_peer(boost::shared_ptr<void> peer, boost::shared_ptr<void> msg) override {
    boost::shared_ptr<Peer> connection = boost::static_pointer_cast<Peer>(peer);
    on_packet(connection);
    return packet_process(connection, boost::static_pointer_cast<T>(msg));
  }

  virtual bool packet_process(boost::shared_ptr<Peer> peer, boost::shared_ptr<P> player,
                              boost::shared_ptr<T> msg) = 0;                                  // 8
  virtual bool packet_process(boost::shared_ptr<Peer> peer, int64_t value, boost::shared_ptr<T> msg) = 0;  // 9
  virtual bool packet_process(boost::shared_ptr<Peer> peer, boost::shared_ptr<T> msg) = 0;     // 10
  virtual void on_packet(boost::shared_ptr<Peer> /*peer*/) {}                                 // 11
};

// Base of a client message's factory: the handler subsystem derives
// `<message>_factory` from it and writes packet_process (peer, host player, message),
// running its body under SERVER_LOG_GUARDED.
template <class T>
class client_packet_factory : public packet_factory<peer_tcp, T, i_game_player> {
 public:
  using base = packet_factory<peer_tcp, T, i_game_player>;
  using base::packet_process;
  bool has_handler() override { return true; }
  bool packet_process(boost::shared_ptr<peer_tcp>, int64_t, boost::shared_ptr<T>) override { return false; }
  bool packet_process(boost::shared_ptr<peer_tcp>, boost::shared_ptr<T>) override { return false; }
};

// The factory of a message the module sends: it only creates the message by id.
template <class T>
class reply_packet_factory : public packet_factory<peer_tcp, T, void> {
 public:
  bool packet_process(boost::shared_ptr<peer_tcp>, boost::shared_ptr<void>, boost::shared_ptr<T>) override {
    return false;
  }
  bool packet_process(boost::shared_ptr<peer_tcp>, int64_t, boost::shared_ptr<T>) override { return false; }
  bool packet_process(boost::shared_ptr<peer_tcp>, boost::shared_ptr<T>) override { return false; }
};

// Base of a robot factory `<message>_rfactory`: packet_process (robot id, message).
template <class T>
class robot_packet_factory : public object_factory_handler<T> {
 public:
  bool robot_dispatch(int32_t robot_id, boost::shared_ptr<void> msg) override {
    return packet_process(robot_id, boost::static_pointer_cast<T>(msg));
  }
  virtual bool packet_process(int32_t robot_id, boost::shared_ptr<T> msg) = 0;  // 8
};

class enable_object_factory {
 public:
  virtual ~enable_object_factory() { close(); }

  // Files the factory under the id; a taken id keeps the first factory and logs an error.
  void regedit_object(int32_t packet_id, const boost::shared_ptr<factory_base>& factory);
  // A new message of the id's factory; empty when closed or without a factory.
  boost::shared_ptr<void> create_object(int32_t packet_id);
  // The id's factory; empty when closed or without one.
  boost::shared_ptr<factory_base> find_factory(int32_t packet_id) const;
  // Empties the registry for good: every later lookup is empty.
  void close();

 private:
  std::map<int32_t, boost::shared_ptr<factory_base>> factories_;
  bool closed_ = false;
};

class packet_manager : public enable_object_factory, public enable_singleton<packet_manager> {};
class robot_packet_manager : public enable_object_factory, public enable_singleton<robot_packet_manager> {};

// Registers message T (under its default packet_id) with factory F in registry R.
template <class T, class F, class R = packet_manager>
void regedit_packet() {
  T probe;
  R::get_instance()->regedit_object(static_cast<int32_t>(probe.packet_id()), boost::make_shared<F>());
}
