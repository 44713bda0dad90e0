// The interfaces the game-server host and the module compile against. The module
// implements i_game_engine (game_engine) and i_game_phandler (the lobby's players); the
// host implements i_game_player (one per connected player) and i_game_ehandler (one per
// host). The order of the virtual operations is the contract: a slot keeps its place even
// where the module never calls it. All calls run on the host's calling thread.
#pragma once

#include <google/protobuf/message.h>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sshare/config/host_config.h"

class CEventManager;
namespace fish_space {
class db_log;
}

// A client connection of the host; the module only passes it along.
class peer_tcp {
 public:
  virtual ~peer_tcp() = default;
};

// One queued table broadcast: the message and its own packet id.
struct msg_packet_one {
  uint16_t packet_id = 0;
  boost::shared_ptr<google::protobuf::Message> msg;
};

// One item of a reward or mail attachment list; a new entry holds no item.
struct mail_item {
  int32_t item_id = -1;
  int32_t count = 0;
};

// The host record of i_game_ehandler::get_host_info: an empty function means none.
struct host_info {
  boost::function<int()> balance_key;
};

class i_game_ehandler;
class i_game_phandler;
class i_game_player;

class i_game_engine {
 public:
  virtual ~i_game_engine() = default;
  virtual bool init(host_config* config) = 0;                                              // 1
  virtual void heartbeat(double elapsed) = 0;                                              // 2
  virtual void exit() = 0;                                                                 // 3
  virtual bool player_enter(boost::shared_ptr<i_game_player> player) = 0;            // 4
  virtual void player_notify(boost::shared_ptr<i_game_player> player) = 0;           // 5
  virtual void player_leave(int64_t player_id, int32_t value) = 0;                         // 6
  virtual void player_event(int32_t player_id, int32_t kind, int32_t a, int32_t b) = 0;    // 7
  virtual int player_follow(boost::shared_ptr<i_game_player> player, int32_t followed) = 0;  // 8
  virtual bool is_ready() = 0;                                                             // 9
  virtual void player_enter_by_code(int32_t /*player_id*/, int32_t /*code*/) {}            // 10
  virtual void daily() {}                                                                  // 11
  virtual fish_space::db_log* get_log_db() { return nullptr; }                             // 12
  virtual void ext_hook1(int32_t /*a*/) {}                                                 // 13
  virtual void ext_hook2(int32_t /*a*/, int32_t /*b*/) {}                                  // 14

  void set_ehandler(i_game_ehandler* handler) { ehandler_ = handler; }
  i_game_ehandler* get_ehandler() const { return ehandler_; }

 private:
  i_game_ehandler* ehandler_ = nullptr;  // the host's; not owned
};

class i_game_player {
 public:
  virtual ~i_game_player() = default;
  virtual int64_t get_player_id() = 0;                                           // 1
  virtual void host_slot2() = 0;                                                 // 2
  virtual int64_t get_attribute(int32_t kind) = 0;                               // 3
  virtual bool show_id_flag() = 0;                                               // 4
  virtual int32_t get_recharge(int32_t /*which*/) { return 0; }                  // 5
  virtual const std::string& get_nickname() = 0;                                 // 6
  virtual void host_slot7() = 0;                                                 // 7
  virtual void change_gold(int64_t amount, int32_t reason) = 0;                  // 8
  virtual void change_diamond(int64_t amount) = 0;                               // 9
  virtual void change_ticket(int64_t amount) = 0;                                // 10
  virtual void change_tombola(int64_t amount, int32_t reason) = 0;               // 11
  virtual void change_goldingot(int64_t amount, int32_t reason) = 0;             // 12
  virtual void change_redpacket(int64_t amount) = 0;                             // 13
  virtual void change_jd_chip(int64_t amount) = 0;                               // 14
  virtual void change_dragonball(int64_t amount) = 0;                            // 15
  virtual void host_slot16() = 0;                                                // 16
  virtual void change_chip(int64_t amount, int32_t reason) = 0;                  // 17
  virtual void add_player_level(int32_t levels) = 0;                             // 18
  virtual void add_turret_level(int32_t levels) = 0;                             // 19
  virtual void add_vip_exp(int32_t amount) = 0;                                  // 20
  virtual void give_items(int32_t kind, std::vector<mail_item>* items) = 0;      // 21
  virtual void sync_head_frame(int32_t head, int32_t frame) = 0;                 // 22
  virtual void item_use_notice(int32_t a, int32_t b, int32_t c, int32_t d) = 0;  // 23
  virtual int32_t get_state() = 0;                                               // 24
  virtual void refresh_month_card(int32_t card) = 0;                             // 25
  virtual void host_slot26() = 0;                                                // 26
  virtual bool is_robot() = 0;                                                   // 27
  virtual void turret_levelup_notice(int32_t a, int32_t b, int32_t c, int32_t d) = 0;  // 28
  virtual void host_slot29() = 0;                                                // 29
  virtual void host_slot30() = 0;                                                // 30
  virtual void set_in_table(int32_t in_table) = 0;                               // 31
  virtual int32_t send_packet(int32_t packet_id, boost::shared_ptr<google::protobuf::Message> msg) = 0;  // 32
  virtual void host_slot33() = 0;                                                // 33
  virtual void host_slot34() = 0;                                                // 34
  virtual void host_slot35() = 0;                                                // 35
  virtual void on_room_enter(int32_t /*room_id*/) {}                             // 36
  virtual void on_room_leave(int32_t /*room_id*/) {}                             // 37
  // The host's world-notice text for `key`; false when it has none.
  virtual bool get_notice_pattern(const std::string& /*key*/, std::string& /*pattern*/) { return false; }  // 38
  // Sends a finished text (UTF-8) as a world notice of `type`.
  virtual void send_world_notice(const std::string& /*text*/, int32_t /*type*/) {}  // 39
  // The module's answer (result code, item, count, text) to a consumption the host asked
  // for with event 32.
  virtual void answer_item_consume(int32_t /*result*/, int32_t /*item_id*/, int32_t /*count*/,
                                   const std::string& /*text*/) {}  // 40

  void set_phandler(const boost::shared_ptr<i_game_phandler>& handler) { phandler_ = handler; }
  // Empty once the module's player object is gone.
  boost::shared_ptr<i_game_phandler> get_phandler() const { return phandler_.lock(); }

  // Sends the message under its own packet id.
  template <class T>
  int32_t send_msg(const boost::shared_ptr<T>& msg) {
    return send_packet(static_cast<int32_t>(msg->packet_id()), msg);
  }

 private:
  boost::weak_ptr<i_game_phandler> phandler_;
};

class i_game_phandler {
 public:
  virtual ~i_game_phandler() = default;
  virtual void on_attr_change(int32_t kind, int32_t reason, int32_t amount) = 0;  // 1
  virtual void on_host_state() = 0;                                               // 2
  virtual void on_hook3(int32_t /*a*/, int32_t /*b*/) {}                          // 3
  virtual void on_hook4(int32_t /*a*/, int32_t /*b*/) {}                          // 4
  virtual void on_hook5(int32_t /*a*/) {}                                         // 5
  virtual void on_host_items(int32_t /*kind*/, std::vector<mail_item>* /*items*/) {}  // 6
  virtual void broadcast_table_lottery(int32_t /*a*/, int32_t /*b*/) {}           // 7
  virtual bool get_room_id_out(int32_t* /*room_id*/) { return false; }            // 8

  void set_player(const boost::shared_ptr<i_game_player>& player) { player_ = player; }
  const boost::shared_ptr<i_game_player>& get_player() const { return player_; }

 private:
  boost::shared_ptr<i_game_player> player_;  // keeps the host player alive
};

class i_game_ehandler {
 public:
  virtual ~i_game_ehandler() = default;
  virtual void set_game_info(int32_t kind, const std::string& version) = 0;           // 1
  virtual void on_engine_exit() = 0;                                                  // 2
  virtual int64_t request3(int32_t code, int32_t a, int32_t b, int32_t flag) = 0;     // 3
  virtual int64_t remove_player(int64_t player_id) = 0;                               // 4
  virtual void host_slot5() {}                                                        // 5
  virtual int32_t send_to_players(std::vector<int32_t>* player_ids, uint16_t packet_id,
                                  boost::shared_ptr<google::protobuf::Message> msg) = 0;  // 6
  virtual void send_table_msgs(std::vector<int32_t>* player_ids, std::vector<msg_packet_one>* msgs) = 0;  // 7
  virtual void host_slot8() {}                                                        // 8
  virtual void host_slot9() {}                                                        // 9
  virtual void host_slot10() {}                                                       // 10
  virtual void send_mail(const std::string& title, const char* sender, const std::string& content,
                         int32_t zero1, int32_t player_id, int32_t zero2, std::vector<mail_item>* items,
                         int32_t kind, std::string key) = 0;                          // 11
  // The host's text for the key, or null when it has none.
  virtual const char* get_text(const std::string& key) = 0;                           // 12
  virtual void host_slot13() {}                                                       // 13
  virtual void host_slot14() {}                                                       // 14
  virtual CEventManager* get_event_manager() = 0;                                     // 15
  // The host record, or null.
  virtual host_info* get_host_info() = 0;                                             // 16
};
