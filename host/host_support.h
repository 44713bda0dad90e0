// The game-server host stand-in: what the module expects of its host. host_ehandler is
// the engine handler (with the shared event manager, the host's event ids registered),
// host_player one connected player with its host-side attributes. Both apply what the
// module asks of them and, when keep_records is on, record it for in-process tests.
// Host's calling thread only (the thread that calls the engine).
#pragma once

#include <boost/container/flat_map.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sshare/frame/event_manager.h"
#include "sshare/module/game_interfaces.h"

namespace host {

// Attribute kinds the host keeps per player (values of e_item_type_def).
enum attribute_kind : int32_t {
  attr_gold = 1,
  attr_diamond = 2,
  attr_ticket = 3,
  attr_vip = 8,
  attr_chip = 20,
  attr_turret_level = 29,
  attr_player_level = 42,
  attr_goldingot = 62,
  attr_redpacket = 106,
  attr_jd_chip = 107,
  attr_dragonball = 108,
  attr_tombola = 63,
  // The account's creation time in seconds, set by the host at the player's first login.
  attr_create_time = 37,
  // Host-only: the VIP experience the module adds.
  attr_vip_exp = 10001,
  // Host-only: the player's total recharge, which get_recharge(1) answers unless set_recharge set it.
  attr_recharge_total = 10002,
};

// The get_recharge kind of the player's total recharge.
constexpr int32_t kRechargeTotal = 1;

// Whether host players and handlers keep their records: the packets sent, the table
// batches, the changes and every other list an accessor below reads. Off by default, so
// a host that runs for long keeps nothing of its play; a suite that reads the records
// turns them on before it plays, at namespace scope:
//   [[maybe_unused]] const bool kHostRecords = host::keep_records();
// Process-wide; returns `on`.
bool keep_records(bool on = true);
bool keeps_records();

// The event ids the module fires or subscribes to without registering them.
extern const int kHostEventIds[12];
void register_host_events(CEventManager& manager);

// One currency or level change the module asked of a host player: the operation's name
// ("change_gold", "change_chip", ...), the amount and the reason (0 for operations
// without one).
struct host_change {
  std::string operation;
  int64_t amount = 0;
  int32_t reason = 0;
  bool operator==(const host_change& o) const {
    return operation == o.operation && amount == o.amount && reason == o.reason;
  }
};

// One packet as it left the module: id and serialized body.
struct sent_packet {
  int32_t packet_id = 0;
  std::string body;
};
// A sent packet serialized once and shared by every recipient of a broadcast.
using shared_packet = boost::shared_ptr<const sent_packet>;

// A frame's length (4 bytes) and packet id (2 bytes), little-endian, ahead of its body.
constexpr std::size_t kFrameHeaderBytes = 6;

// A table batch as its recipients' writes take it: every message serialized once, straight
// into its frame, and the frames gathered into one buffer (each the body's length plus 2,
// the packet id, then the body, the numbers little-endian), shared by every recipient.
class gathered_frames {
 public:
  // Appends the message's frame; a null message makes a frame with an empty body.
  void add(uint16_t packet_id, const google::protobuf::Message* msg);
  const std::string& bytes() const { return bytes_; }
  std::size_t count() const { return count_; }
  // The frames as packets, made at the first call and shared from then on (the records
  // and the sinks that take packets).
  const std::vector<shared_packet>& packets() const;

 private:
  std::string bytes_;
  std::size_t count_ = 0;
  mutable std::vector<shared_packet> packets_;
};
using shared_frames = boost::shared_ptr<const gathered_frames>;

// What a host answers texts from (get_text, get_notice_pattern): the key's text, or null.
// A text returned stays valid for the life of the source.
using text_source = boost::function<const char*(const std::string& key)>;
// Where a host player's world notices go: the notice's text and type.
using notice_sink = boost::function<void(const std::string& text, int32_t type)>;

class host_player : public i_game_player {
 public:
  // Called with the packets of each send to this player (after they are recorded): one
  // for send_packet, a table batch's all at once.
  using packet_sink = boost::function<void(const shared_packet* packets, std::size_t count)>;
  // Called with each table batch's gathered frames instead of the packet sink, when set.
  using frames_sink = boost::function<void(const shared_frames& frames)>;

  host_player(int64_t player_id, std::string nickname);

  int64_t get_player_id() override { return player_id_; }
  void host_slot2() override {}
  int64_t get_attribute(int32_t kind) override;
  // False unless set_show_id_flag set it.
  bool show_id_flag() override { return show_id_; }
  // The recharge set for the kind (set_recharge), else for kind 1 attr_recharge_total, else 0.
  int32_t get_recharge(int32_t which) override;
  const std::string& get_nickname() override { return nickname_; }
  void host_slot7() override {}
  void change_gold(int64_t amount, int32_t reason) override { change("change_gold", attr_gold, amount, reason); }
  void change_diamond(int64_t amount) override { change("change_diamond", attr_diamond, amount, 0); }
  void change_ticket(int64_t amount) override { change("change_ticket", attr_ticket, amount, 0); }
  void change_tombola(int64_t amount, int32_t reason) override {
    change("change_tombola", attr_tombola, amount, reason);
  }
  void change_goldingot(int64_t amount, int32_t reason) override {
    change("change_goldingot", attr_goldingot, amount, reason);
  }
  void change_redpacket(int64_t amount) override { change("change_redpacket", attr_redpacket, amount, 0); }
  void change_jd_chip(int64_t amount) override { change("change_jd_chip", attr_jd_chip, amount, 0); }
  void change_dragonball(int64_t amount) override { change("change_dragonball", attr_dragonball, amount, 0); }
  void host_slot16() override {}
  void change_chip(int64_t amount, int32_t reason) override { change("change_chip", attr_chip, amount, reason); }
  void add_player_level(int32_t levels) override { change("add_player_level", attr_player_level, levels, 0); }
  void add_turret_level(int32_t levels) override { change("add_turret_level", attr_turret_level, levels, 0); }
  void add_vip_exp(int32_t amount) override { change("add_vip_exp", attr_vip_exp, amount, 0); }
  void give_items(int32_t kind, std::vector<mail_item>* items) override;
  void sync_head_frame(int32_t head, int32_t frame) override;
  void item_use_notice(int32_t, int32_t, int32_t, int32_t) override {}
  int32_t get_state() override { return state_; }
  void refresh_month_card(int32_t card) override {
    if (keeps_records()) month_cards_.push_back(card);
  }
  void host_slot26() override {}
  bool is_robot() override { return robot_; }
  // Recorded in levelup_notices().
  void turret_levelup_notice(int32_t a, int32_t b, int32_t c, int32_t d) override {
    if (keeps_records()) levelup_notices_.push_back({a, b, c, d});
  }
  void host_slot29() override {}
  void host_slot30() override {}
  void set_in_table(int32_t in_table) override {
    in_table_ = in_table;
    if (keeps_records()) in_table_calls_.push_back(in_table);
  }
  // Serializes the packet and delivers it.
  int32_t send_packet(int32_t packet_id, boost::shared_ptr<google::protobuf::Message> msg) override;
  // Records the packets (id and body) and hands them to the sink in one call; the
  // handler's broadcasts deliver what they serialized once.
  void deliver(const shared_packet* packets, std::size_t count);
  // Records the batch's packets and hands the frames to the frames sink, or, without one,
  // the packets to the packet sink in one call.
  void deliver(const shared_frames& frames);
  void host_slot33() override {}
  void host_slot34() override {}
  void host_slot35() override {}
  // Recorded as "enter <room>" and "leave <room>".
  void on_room_enter(int32_t room_id) override {
    if (keeps_records()) room_calls_.push_back("enter " + std::to_string(room_id));
  }
  void on_room_leave(int32_t room_id) override {
    if (keeps_records()) room_calls_.push_back("leave " + std::to_string(room_id));
  }
  // The pattern set_notice_pattern gave the key, else the text source's text, else false.
  bool get_notice_pattern(const std::string& key, std::string& pattern) override;
  // Recorded as {text, type}, then handed to the notice sink.
  void send_world_notice(const std::string& text, int32_t type) override {
    if (keeps_records()) notices_.push_back({text, type});
    if (notice_sink_) notice_sink_(text, type);
  }
  // Recorded in item_consume_answers().
  void answer_item_consume(int32_t result, int32_t item_id, int32_t count, const std::string& text) override {
    if (keeps_records()) item_consume_answers_.push_back({result, item_id, count, text});
  }

  void set_attribute(int32_t kind, int64_t value) {
    attributes_[kind] = value;
    mirror(kind, value);
  }
  // Every attribute set or changed, by kind.
  const std::map<int32_t, int64_t>& attributes() const { return attributes_; }
  void set_state(int32_t state) { state_ = state; }
  void set_robot(bool robot) { robot_ = robot; }
  // Whether lists and notices shown to this player carry player ids (show_id_flag).
  void set_show_id_flag(bool show_ids) { show_id_ = show_ids; }
  // Kind 1 is the player's total recharge.
  void set_recharge(int32_t which, int32_t value) { recharges_[which] = value; }
  void set_sink(packet_sink sink) { sink_ = std::move(sink); }
  void set_frames_sink(frames_sink sink) { frames_sink_ = std::move(sink); }
  void set_notice_pattern(const std::string& key, std::string pattern) { notice_patterns_[key] = std::move(pattern); }
  void set_text_source(text_source source) { text_source_ = std::move(source); }
  void set_notice_sink(notice_sink sink) { notice_sink_ = std::move(sink); }
  // One answer of the module to a consumption the host asked for.
  struct item_consume_answer {
    int32_t result = 0;
    int32_t item_id = 0;
    int32_t count = 0;
    std::string text;
  };
  const std::vector<item_consume_answer>& item_consume_answers() const { return item_consume_answers_; }
  // The world notices the module sent, oldest first.
  const std::vector<std::pair<std::string, int32_t>>& notices() const { return notices_; }
  const std::vector<sent_packet>& sent() const { return sent_; }
  // Every change and level call of the module, oldest first.
  const std::vector<host_change>& changes() const { return changes_; }
  void clear_changes() { changes_.clear(); }
  const std::vector<std::pair<int32_t, std::vector<mail_item>>>& given_items() const { return given_items_; }
  int32_t in_table() const { return in_table_; }
  // Every in-table state the module reported, oldest first.
  const std::vector<int32_t>& in_table_calls() const { return in_table_calls_; }
  const std::vector<int32_t>& month_cards() const { return month_cards_; }
  // The module's room notices, oldest first.
  const std::vector<std::string>& room_calls() const { return room_calls_; }
  // The four values of each turret level-up notice, oldest first.
  const std::vector<std::array<int32_t, 4>>& levelup_notices() const { return levelup_notices_; }
  // The last head and frame the module synced; 0 before any.
  int32_t head() const { return head_; }
  int32_t frame() const { return frame_; }
  // Every head and frame sync of the module, {head, frame}, oldest first.
  const std::vector<std::pair<int32_t, int32_t>>& head_frame_syncs() const { return head_frame_syncs_; }

 private:
  // Records the call and adds the amount to the attribute.
  void change(const char* operation, int32_t kind, int64_t amount, int32_t reason) {
    if (keeps_records()) changes_.push_back({operation, amount, reason});
    int64_t& value = attributes_[kind];
    value += amount;
    mirror(kind, value);
  }
  // The kinds below kDenseKinds (every kind the play road reads) are also kept by index,
  // so that get_attribute answers them without the map's look-up.
  static constexpr int32_t kDenseKinds = 64;
  void mirror(int32_t kind, int64_t value) {
    if (static_cast<uint32_t>(kind) < static_cast<uint32_t>(kDenseKinds)) dense_[kind] = value;
  }

  int64_t player_id_;
  std::string nickname_;
  std::map<int32_t, int64_t> attributes_;
  std::array<int64_t, kDenseKinds> dense_{};  // attributes_'s kinds below kDenseKinds, 0 where unset
  int32_t state_ = 0;
  int32_t in_table_ = 0;
  bool robot_ = false;
  bool show_id_ = false;
  int32_t head_ = 0;
  int32_t frame_ = 0;
  std::vector<std::pair<int32_t, int32_t>> head_frame_syncs_;
  std::map<int32_t, int32_t> recharges_;
  std::vector<int32_t> in_table_calls_;
  std::vector<int32_t> month_cards_;
  std::vector<std::string> room_calls_;
  std::map<std::string, std::string> notice_patterns_;
  std::vector<std::pair<std::string, int32_t>> notices_;
  std::vector<item_consume_answer> item_consume_answers_;
  std::vector<std::array<int32_t, 4>> levelup_notices_;
  std::vector<sent_packet> sent_;
  std::vector<host_change> changes_;
  std::vector<std::pair<int32_t, std::vector<mail_item>>> given_items_;
  packet_sink sink_;
  frames_sink frames_sink_;
  text_source text_source_;
  notice_sink notice_sink_;
};

struct recorded_mail {
  std::string title, sender, content;
  int32_t player_id = 0;
  std::vector<mail_item> items;
  int32_t kind = 0;
  std::string key;
};

struct recorded_request3 {
  int32_t code, a, b, flag;
};

class host_ehandler : public i_game_ehandler {
 public:
  // Makes the shared event manager with the host's event ids registered.
  host_ehandler();

  void set_game_info(int32_t kind, const std::string& version) override;
  void on_engine_exit() override { ++exit_notices_; }
  int64_t request3(int32_t code, int32_t a, int32_t b, int32_t flag) override;
  int64_t remove_player(int64_t player_id) override;
  int32_t send_to_players(std::vector<int32_t>* player_ids, uint16_t packet_id,
                          boost::shared_ptr<google::protobuf::Message> msg) override;
  void send_table_msgs(std::vector<int32_t>* player_ids, std::vector<msg_packet_one>* msgs) override;
  // Recorded in mails(), then handed to the mail hook.
  void send_mail(const std::string& title, const char* sender, const std::string& content, int32_t, int32_t player_id,
                 int32_t, std::vector<mail_item>* items, int32_t kind, std::string key) override;
  // The text set_text gave the key, else the text source's, else null.
  const char* get_text(const std::string& key) override;
  CEventManager* get_event_manager() override { return &events_; }
  // Null until set_host_info gives a record.
  host_info* get_host_info() override { return host_info_set_ ? &host_info_ : nullptr; }

  // Players the handler's sends reach, by their whole id. A player added takes the
  // handler's text source and world-notice hook, where they are set.
  void add_player(const boost::shared_ptr<host_player>& player);
  void drop_player(int64_t player_id);
  std::size_t player_count() const { return players_.size(); }
  // Event 3 with the player's id (int32), as the host fires it once a player has left the
  // server: the module's systems store and drop what they hold of the player.
  void fire_player_left(int64_t player_id);
  boost::shared_ptr<host_player> find_player(int64_t player_id) const;
  void set_text(const std::string& key, const std::string& text) { texts_[key] = text; }
  // The key has no text again.
  void clear_text(const std::string& key) { texts_.erase(key); }
  // The record get_host_info answers from now on (its balance_key may be empty).
  void set_host_info(host_info info) {
    host_info_ = std::move(info);
    host_info_set_ = true;
  }
  // What get_text and the players added from now on answer texts from.
  void set_text_source(text_source source) { text_source_ = std::move(source); }
  // Where the world notices of the players added from now on go.
  void set_world_notice_hook(notice_sink hook) { world_notice_hook_ = std::move(hook); }
  // Called by send_mail with the mail.
  void set_mail_hook(boost::function<void(const recorded_mail&)> hook) { mail_hook_ = std::move(hook); }
  // Called by remove_player; removal_hook makes the usual one.
  void set_remove_hook(boost::function<void(int64_t)> hook) { remove_hook_ = std::move(hook); }
  // Called by request3 after it is recorded: a table's robot request (seat code, gold, VIP
  // level). robot_request_hook makes the usual answer.
  void set_request3_hook(boost::function<void(const recorded_request3&)> hook) { request3_hook_ = std::move(hook); }

  const std::string& game_version() const { return game_version_; }
  int32_t game_info_kind() const { return game_info_kind_; }
  int exit_notices() const { return exit_notices_; }
  const std::vector<recorded_request3>& requests3() const { return requests3_; }
  const std::vector<int64_t>& removed_players() const { return removed_; }
  const std::vector<std::pair<std::vector<int32_t>, std::vector<sent_packet>>>& table_batches() const {
    return table_batches_;
  }
  const std::vector<recorded_mail>& mails() const { return mails_; }
  // Forgets the recorded requests, removals and table batches (a suite's next test).
  void clear_records() {
    requests3_.clear();
    removed_.clear();
    table_batches_.clear();
  }
  const std::vector<std::string>& text_requests() const { return text_requests_; }

 private:
  CEventManager events_;
  // Sorted by id in one array: a table flush looks up each recipient in it.
  boost::container::flat_map<int64_t, boost::shared_ptr<host_player>> players_;
  std::map<std::string, std::string> texts_;
  host_info host_info_;
  bool host_info_set_ = false;
  text_source text_source_;
  notice_sink world_notice_hook_;
  boost::function<void(const recorded_mail&)> mail_hook_;
  boost::function<void(int64_t)> remove_hook_;
  boost::function<void(const recorded_request3&)> request3_hook_;
  std::string game_version_;
  int32_t game_info_kind_ = 0;
  int exit_notices_ = 0;
  std::vector<recorded_request3> requests3_;
  std::vector<int64_t> removed_;
  std::vector<std::pair<std::vector<int32_t>, std::vector<sent_packet>>> table_batches_;
  std::vector<recorded_mail> mails_;
  std::vector<std::string> text_requests_;
};

// The request3 hook of a host that answers a table's robot request: a robot host player
// (id from `next_id`, counting up) with the request's gold and VIP level, added to
// `handler`, entered into `engine` and seated by echoing the request's code through
// player_enter_by_code. The robot is named by `name_of` when given, else "robot<id>". A
// robot the engine does not take is dropped from `handler`.
boost::function<void(const recorded_request3&)> robot_request_hook(
    host_ehandler& handler, i_game_engine& engine, int64_t next_id,
    boost::function<std::string(int64_t)> name_of = {});

// Runs a job after the module's call that asked for it has returned: the program posts
// it to its loop, an in-process test queues it and runs the queue.
using deferred_runner = boost::function<void(boost::function<void()> job)>;

// The remove hook of a host. `close_session` (when set) is asked first and returns true
// when the player has a client session, whose close then takes the player out. Any other
// player (a robot the host made) leaves through `defer`, after the module's call returns:
// if `handler` still holds it, it is dropped from `handler`, engine.player_leave(id, 0)
// runs, the player-left event fires and `left` (when set) is told the id. A second
// removal of a player already gone does nothing.
boost::function<void(int64_t)> removal_hook(host_ehandler& handler, i_game_engine& engine, deferred_runner defer,
                                            boost::function<bool(int64_t)> close_session = {},
                                            boost::function<void(int64_t)> left = {});

}  // namespace host
