/*
 * Carries the module's calls out to players and hooks, and the host's events back to the module.
 * The handler keeps players by id; single sends and broadcasts reach a player as shared packets,
 * table batches as one shared buffer of frames, and the player passes them to its sinks. Recording
 * is a process-wide switch read at each call, so it changes what is remembered, not what is
 * delivered. The two factories at the end build hooks that add robots to the handler and engine
 * and take players out of both.
 */
#include "host/host_support.h"

#include <boost/make_shared.hpp>

#include <string>

namespace host {

namespace {
// A plain bool without a lock. Turning it off stops further recording but leaves the lists already
// filled.
bool g_keep_records = false;
}  // namespace

bool keep_records(bool on) { return g_keep_records = on; }
bool keeps_records() { return g_keep_records; }

const int kHostEventIds[12] = {1, 2, 3, 8, 10, 11, 12, 14, 15, 16, 17, 37};

namespace {
// Must stay among kHostEventIds, which is what registers it before fire_player_left fires it.
constexpr int kPlayerLeftEvent = 3;
}  // namespace

void register_host_events(CEventManager& manager) {
  for (int id : kHostEventIds) (void)manager.registerEvent(id, "host");
}

namespace {
// A null message leaves the body empty. The packet is filled here and then shared as const, so
// recipients cannot alter each other's copy.
shared_packet serialize(int32_t packet_id, const google::protobuf::Message* msg) {
  auto packet = boost::make_shared<sent_packet>();
  packet->packet_id = packet_id;
  if (msg) msg->SerializeToString(&packet->body);
  return packet;
}
}  // namespace

void gathered_frames::add(uint16_t packet_id, const google::protobuf::Message* msg) {
  const std::size_t at = bytes_.size();
  // The header's room is reserved first and filled in after the body, whose size is known only
  // once it is serialized. A 10-byte body adds 16 bytes, and the length written is 16 - 4 = 12:
  // the body plus the 2 id bytes.
  bytes_.resize(at + kFrameHeaderBytes);
  if (msg) msg->AppendToString(&bytes_);
  const uint32_t length = static_cast<uint32_t>(bytes_.size() - at - 4);
  for (std::size_t i = 0; i < 4; ++i) bytes_[at + i] = static_cast<char>((length >> (8 * i)) & 0xff);
  bytes_[at + 4] = static_cast<char>(packet_id & 0xff);
  bytes_[at + 5] = static_cast<char>(packet_id >> 8);
  ++count_;
  // Drops the packets made from the earlier frames, so the next packets() call rebuilds the whole
  // list.
  packets_.clear();
}

const std::vector<shared_packet>& gathered_frames::packets() const {
  // The sizes agree only when the list is up to date, or when there are no frames at all.
  if (packets_.size() == count_) return packets_;
  packets_.clear();
  packets_.reserve(count_);
  for (std::size_t at = 0; at + kFrameHeaderBytes <= bytes_.size();) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + at);
    // Read through unsigned char so that bytes above 127 do not turn negative; the top byte is
    // widened first so that its shift cannot reach an int's sign bit.
    const uint32_t length = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
    auto packet = boost::make_shared<sent_packet>();
    // A table batch's ids are 16-bit (msg_packet_one), as its frames carry them.
    packet->packet_id = p[4] | (p[5] << 8);
    packet->body.assign(bytes_, at + kFrameHeaderBytes, length - 2);
    packets_.push_back(std::move(packet));
    // The length does not count its own 4 bytes: a frame of length 12 holds a 10-byte body and the
    // next one starts 16 bytes on.
    at += 4 + length;
  }
  return packets_;
}

host_player::host_player(int64_t player_id, std::string nickname)
    : player_id_(player_id), nickname_(std::move(nickname)) {}

int64_t host_player::get_attribute(int32_t kind) {
  // The unsigned comparison covers both ends at once: -1 becomes a huge number and goes to the
  // map, as does any kind from 64 up.
  if (static_cast<uint32_t>(kind) < static_cast<uint32_t>(kDenseKinds)) return dense_[kind];
  auto found = attributes_.find(kind);
  return found == attributes_.end() ? 0 : found->second;
}

// When neither source knows the key, pattern is left as the caller passed it.
bool host_player::get_notice_pattern(const std::string& key, std::string& pattern) {
  auto it = notice_patterns_.find(key);
  if (it != notice_patterns_.end()) {
    pattern = it->second;
    return true;
  }
  const char* text = text_source_ ? text_source_(key) : nullptr;
  if (!text) return false;
  pattern = text;
  return true;
}

// Only records the gift; no attribute changes. A null list is recorded as an empty one.
void host_player::give_items(int32_t kind, std::vector<mail_item>* items) {
  if (!keeps_records()) return;
  given_items_.emplace_back(kind, items ? *items : std::vector<mail_item>());
}

void host_player::sync_head_frame(int32_t head, int32_t frame) {
  head_ = head;
  frame_ = frame;
  if (keeps_records()) head_frame_syncs_.emplace_back(head, frame);
}

int32_t host_player::get_recharge(int32_t which) {
  auto found = recharges_.find(which);
  // A value that was set wins even when it is 0.
  if (found != recharges_.end()) return found->second;
  if (which != kRechargeTotal) return 0;
  // Read from the map because this kind, 10002, lies beyond the dense array.
  const auto total = attributes_.find(attr_recharge_total);
  return total == attributes_.end() ? 0 : static_cast<int32_t>(total->second);
}

// Returns 1 whether or not a sink is set.
int32_t host_player::send_packet(int32_t packet_id, boost::shared_ptr<google::protobuf::Message> msg) {
  const shared_packet packet = serialize(packet_id, msg.get());
  deliver(&packet, 1);
  return 1;
}

void host_player::deliver(const shared_packet* packets, std::size_t count) {
  if (keeps_records())
    for (std::size_t i = 0; i < count; ++i) sent_.push_back(*packets[i]);
  if (sink_ && count) sink_(packets, count);
}

void host_player::deliver(const shared_frames& frames) {
  if (keeps_records())
    for (const shared_packet& packet : frames->packets()) sent_.push_back(*packet);
  // An empty batch reaches neither sink.
  if (frames->count() == 0) return;
  if (frames_sink_) {
    frames_sink_(frames);
  } else if (sink_) {
    // The batch caches this list, so later recipients of the same batch reuse it.
    const std::vector<shared_packet>& packets = frames->packets();
    sink_(packets.data(), packets.size());
  }
}

host_ehandler::host_ehandler() { register_host_events(events_); }

void host_ehandler::set_game_info(int32_t kind, const std::string& version) {
  game_info_kind_ = kind;
  game_version_ = version;
}

// The hook runs before this returns, so whatever it does happens inside the module's call.
int64_t host_ehandler::request3(int32_t code, int32_t a, int32_t b, int32_t flag) {
  const recorded_request3 request{code, a, b, flag};
  if (keeps_records()) requests3_.push_back(request);
  if (request3_hook_) request3_hook_(request);
  return 0;
}

// Does not touch players_ itself; taking the player out is left to the hook.
int64_t host_ehandler::remove_player(int64_t player_id) {
  if (keeps_records()) removed_.push_back(player_id);
  if (remove_hook_) remove_hook_(player_id);
  return 0;
}

int32_t host_ehandler::send_to_players(std::vector<int32_t>* player_ids, uint16_t packet_id,
                                       boost::shared_ptr<google::protobuf::Message> msg) {
  int32_t sent = 0;
  if (!player_ids) return sent;
  shared_packet packet;  // serialized at the first recipient, once for all
  for (int32_t id : *player_ids) {
    if (auto player = find_player(id)) {
      // With no known recipient nothing is serialized. An id listed twice is sent to twice and
      // counted twice.
      if (!packet) packet = serialize(packet_id, msg.get());
      player->deliver(&packet, 1);
      ++sent;
    }
  }
  return sent;
}

void host_ehandler::send_table_msgs(std::vector<int32_t>* player_ids, std::vector<msg_packet_one>* msgs) {
  auto batch = boost::make_shared<gathered_frames>();
  if (msgs)
    for (const msg_packet_one& one : *msgs) batch->add(one.packet_id, one.msg.get());
  // Recorded before the recipients are checked, so a batch with no recipients or no messages still
  // leaves an entry.
  if (keeps_records()) {
    std::vector<sent_packet> recorded;
    for (const shared_packet& packet : batch->packets()) recorded.push_back(*packet);
    table_batches_.emplace_back(player_ids ? *player_ids : std::vector<int32_t>(), std::move(recorded));
  }
  if (!player_ids || batch->count() == 0) return;
  const shared_frames frames = std::move(batch);
  for (int32_t id : *player_ids) {
    auto found = players_.find(id);
    if (found != players_.end()) found->second->deliver(frames);
  }
}

void host_ehandler::send_mail(const std::string& title, const char* sender, const std::string& content, int32_t,
                              int32_t player_id, int32_t, std::vector<mail_item>* items, int32_t kind,
                              std::string key) {
  // Skips copying the mail when nobody would read it.
  if (!keeps_records() && !mail_hook_) return;
  recorded_mail mail;
  mail.title = title;
  mail.sender = sender ? sender : "";
  mail.content = content;
  mail.player_id = player_id;
  if (items) mail.items = *items;
  mail.kind = kind;
  mail.key = std::move(key);
  // The hook comes first because the record then takes the mail by move.
  if (mail_hook_) mail_hook_(mail);
  if (keeps_records()) mails_.push_back(std::move(mail));
}

const char* host_ehandler::get_text(const std::string& key) {
  if (keeps_records()) text_requests_.push_back(key);
  auto found = texts_.find(key);
  // The pointer belongs to the stored text, so it holds only until set_text replaces that text or
  // clear_text erases it.
  if (found != texts_.end()) return found->second.c_str();
  return text_source_ ? text_source_(key) : nullptr;
}

void host_ehandler::add_player(const boost::shared_ptr<host_player>& player) {
  if (text_source_) player->set_text_source(text_source_);
  if (world_notice_hook_) player->set_notice_sink(world_notice_hook_);
  // A player already held under the same id is replaced.
  players_[player->get_player_id()] = player;
}

void host_ehandler::drop_player(int64_t player_id) { players_.erase(player_id); }

void host_ehandler::fire_player_left(int64_t player_id) {
  // The buffer lives only for this call, so a subscriber must read the id while the event is being
  // fired.
  CMemoryBuffer buffer(16);
  buffer.writeInt(static_cast<int32_t>(player_id));
  (void)events_.fire(kPlayerLeftEvent, &buffer, nullptr, nullptr, nullptr);
}

boost::shared_ptr<host_player> host_ehandler::find_player(int64_t player_id) const {
  auto found = players_.find(player_id);
  return found == players_.end() ? boost::shared_ptr<host_player>() : found->second;
}

boost::function<void(const recorded_request3&)> robot_request_hook(host_ehandler& handler, i_game_engine& engine,
                                                                   int64_t next_id,
                                                                   boost::function<std::string(int64_t)> name_of) {
  // Kept on the heap because boost::function copies the lambda: all copies share one count and no
  // id is given twice. The handler and engine are held by reference and must outlive the hook.
  auto counter = boost::make_shared<int64_t>(next_id);
  return [&handler, &engine, counter, name_of](const recorded_request3& request) {
    // The id is spent even if the engine refuses the robot: starting at 100, a refused robot 100
    // is followed by 101.
    const int64_t id = (*counter)++;
    auto robot = boost::make_shared<host_player>(id, name_of ? name_of(id) : "robot" + std::to_string(id));
    robot->set_robot(true);
    robot->set_attribute(attr_gold, request.a);
    robot->set_attribute(attr_vip, request.b);
    // Added before entering so that sends made while the engine takes the robot in can find it.
    handler.add_player(robot);
    if (!engine.player_enter(robot)) {
      handler.drop_player(id);
      return;
    }
    engine.player_enter_by_code(static_cast<int32_t>(id), request.code);
  };
}

boost::function<void(int64_t)> removal_hook(host_ehandler& handler, i_game_engine& engine, deferred_runner defer,
                                            boost::function<bool(int64_t)> close_session,
                                            boost::function<void(int64_t)> left) {
  return [&handler, &engine, defer, close_session, left](int64_t player_id) {
    if (close_session && close_session(player_id)) return;
    // The id is copied into the job, but the handler and engine are references and must still
    // exist when it runs.
    defer([&handler, &engine, left, player_id] {
      // Checked when the job runs, not when it is queued, so of two queued removals the second
      // finds nothing.
      if (!handler.find_player(player_id)) return;
      // Dropped before the engine is told, so sends made during player_leave no longer reach the
      // player and a removal asked for again there ends at the check above.
      handler.drop_player(player_id);
      engine.player_leave(player_id, 0);
      handler.fire_player_left(player_id);
      if (left) left(player_id);
    });
  };
}

}  // namespace host
