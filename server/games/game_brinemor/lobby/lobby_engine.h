// lobby_engine: the engine's services the lobby and its tables use; game_engine implements
// it and hands it to the lobby's init, and the tables reach it through their lobby's
// room_lobby. Must outlive the lobby. Host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "game_brinemor/base/player_id.h"
#include "sshare/module/game_interfaces.h"
#include "sshare/module/game_sys_base.h"

class logic_lobby;

class lobby_engine {
 public:
  virtual ~lobby_engine() = default;
  // Asks the host to drop the player; the host's answer.
  virtual int64_t remove_player(player_id_t player_id) = 0;
  // The module's start-up, which the lobby's init runs before it opens its rooms: the
  // packets, event ids and the features' registration hooks (register_packets), then the
  // tables, loaded into the lobby's derived data (load_config).
  virtual void start_packets() = 0;
  virtual void load_tables(logic_lobby& lobby) = 0;
  // The server-wide systems.
  virtual game_sys_mgr& global_systems() = 0;
  // Closes the log database (its writer stops).
  virtual void close_log_db() = 0;
  // The host's record (i_game_ehandler::get_host_info); null when there is none.
  virtual host_info* host_record() = 0;
  // The host's request3 (code, a, b, 1): a table asks for a robot; the host's answer.
  virtual int64_t host_call3(int32_t /*code*/, int32_t /*a*/, int32_t /*b*/) { return 0; }
  // The host sends every queued message, in order, to every listed player.
  virtual void send_table_msgs(std::vector<int32_t>* /*player_ids*/, std::vector<msg_packet_one>* /*msgs*/) {}
  // The host sends the one message to each listed player; the host's answer.
  virtual int32_t send_to_players(std::vector<int32_t>* /*player_ids*/, uint16_t /*packet_id*/,
                                  const boost::shared_ptr<google::protobuf::Message>& /*msg*/) {
    return 0;
  }
  // The host's text for the key; null when it has none.
  virtual const char* get_text(const std::string& /*key*/) { return nullptr; }
  // The host delivers a mail without attachments to the player.
  virtual void send_mail(const std::string& /*title*/, const char* /*sender*/, const std::string& /*content*/,
                         int32_t /*player_id*/) {}
};
