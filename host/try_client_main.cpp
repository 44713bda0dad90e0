// try_client: a terminal client for trying the game against game_host. It logs in as the
// given player, enters the given room (raising its turret while the room's rate asks for
// it), fires at the newest fish of its table and hits it for the given number of seconds,
// and prints a line per kill, per world notice and per mail it receives, then a summary.
//
// Usage: try_client [--port N] [--player ID] [--nickname TEXT] [--room N] [--seconds N]
// (defaults: port 7100, player 10001, nickname "tryer", room 1, 30 seconds).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "game_client.h"
#include "host/host_server.h"
#include "msg_type_def.pb.h"

namespace {

using namespace std::chrono_literals;
using testsupport::GameClient;

constexpr int kRateTooLow = 15;  // the enter result of a turret below the room's rate
constexpr int kMostTurretLevels = 10;
constexpr auto kShotGap = 150ms;  // between two shots: a player's pace, not a flood

struct options {
  int port = 7100;
  int64_t player = 10001;
  std::string nickname = "tryer";
  int32_t room = 1;
  int seconds = 30;
};

bool parse(int argc, char** argv, options* out) {
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    char* end = nullptr;
    const long long number = std::strtoll(value, &end, 10);
    const bool whole = end && *end == '\0' && end != value;
    if (flag == "--nickname") {
      out->nickname = value;
    } else if (!whole || number <= 0) {
      return false;
    } else if (flag == "--port" && number <= 65535) {
      out->port = static_cast<int>(number);
    } else if (flag == "--player") {
      out->player = number;
    } else if (flag == "--room" && number <= 1000) {
      out->room = static_cast<int32_t>(number);
    } else if (flag == "--seconds" && number <= 86400) {
      out->seconds = static_cast<int>(number);
    } else {
      return false;
    }
  }
  return true;
}

uint32_t le32(const std::string& bytes, std::size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

// The mail frame's texts: title, sender, content, key; empty when the body is short.
std::vector<std::string> mail_texts(const std::string& body) {
  std::vector<std::string> texts;
  if (body.size() < 8) return texts;
  std::size_t at = 8 + 8 * static_cast<std::size_t>(le32(body, 4));
  while (texts.size() < 4 && at + 4 <= body.size()) {
    const std::size_t size = le32(body, at);
    at += 4;
    if (size > body.size() - at) break;
    texts.push_back(body.substr(at, size));
    at += size;
  }
  if (texts.size() != 4) texts.clear();
  return texts;
}

// What the client follows of its table: the fish in sight and its own kills.
class play_view {
 public:
  explicit play_view(int32_t self) : self_(self) {}

  void take(const GameClient::frame& f) {
    if (f.packet_id == fish_protocols::e_mst_l2c_bc_manual_fire) {
      fish_protocols::packetl2c_bc_manual_fire fired;
      if (fired.ParseFromString(f.body) && fired.player_id() == self_ && fired.result() == 1) {
        ++shots_;
        gold_ = fired.gold();
      }
    } else if (f.packet_id == fish_protocols::e_mst_l2c_bc_create_fish) {
      fish_protocols::packetl2c_bc_create_fish created;
      if (created.ParseFromString(f.body)) fish_.push_back(created.fish_info().id());
    } else if (f.packet_id == fish_protocols::e_mst_l2c_bc_fish_die) {
      fish_protocols::packetl2c_bc_fish_die died;
      if (!died.ParseFromString(f.body)) return;
      std::erase(fish_, died.fish_id());
      if (died.kill_id() != self_) return;
      ++kills_;
      std::printf("kill: fish kind %d, gold %d\n", died.fishcfgid(), died.score() + died.fishscore());
    } else if (f.packet_id == host::kWorldNoticePacketId && f.body.size() >= 4) {
      std::printf("notice (type %u): %s\n", le32(f.body, 0), f.body.c_str() + 4);
    } else if (f.packet_id == host::kMailPacketId) {
      const std::vector<std::string> texts = mail_texts(f.body);
      if (!texts.empty()) std::printf("mail from %s: %s: %s\n", texts[1].c_str(), texts[0].c_str(), texts[2].c_str());
    }
  }
  std::optional<int32_t> newest_fish() const {
    return fish_.empty() ? std::nullopt : std::optional<int32_t>(fish_.back());
  }
  void add_fish(int32_t id) { fish_.push_back(id); }
  int kills() const { return kills_; }
  int shots() const { return shots_; }
  // The gold after the last shot taken, or `otherwise` before any.
  int64_t gold(int64_t otherwise) const { return shots_ ? gold_ : otherwise; }

 private:
  int32_t self_;
  std::vector<int32_t> fish_;
  int kills_ = 0;
  int shots_ = 0;
  int64_t gold_ = 0;
};

// Enters the room, raising the turret a level at a time while the room refuses its rate.
int enter_room(GameClient& client, int32_t room) {
  fish_protocols::packetc2l_enter_table enter;
  enter.set_roomid(room);
  for (int level = 0; level <= kMostTurretLevels; ++level) {
    if (!client.send_packet(enter)) return -1;
    const auto seated = client.wait_packet<fish_protocols::packetl2c_enter_table_result>();
    if (!seated) return -1;
    if (seated->result() != kRateTooLow) return seated->result();
    client.send_packet(fish_protocols::packetc2l_turret_levelup());
    const auto raised = client.wait_packet<fish_protocols::packetl2c_turret_levelup_result>();
    if (!raised || raised->result() != msg_type_def::e_rmt_success) return kRateTooLow;
  }
  return kRateTooLow;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  options opt;
  if (!parse(argc, argv, &opt)) {
    std::fprintf(stderr, "usage: %s [--port N] [--player ID] [--nickname TEXT] [--room N] [--seconds N]\n", argv[0]);
    return 2;
  }
  GameClient client(opt.port);
  if (!client.connected()) {
    std::fprintf(stderr, "try_client: nothing listens on 127.0.0.1:%d (is scripts/run up?)\n", opt.port);
    return 1;
  }
  if (client.login(opt.player, opt.nickname) != 1) {
    std::fprintf(stderr, "try_client: the host refused player %lld\n", static_cast<long long>(opt.player));
    return 1;
  }
  std::printf("logged in as player %lld (%s)\n", static_cast<long long>(opt.player), opt.nickname.c_str());
  const int entered = enter_room(client, opt.room);
  if (entered != msg_type_def::e_rmt_success) {
    std::fprintf(stderr, "try_client: room %d refused the player (result %d)\n", opt.room, entered);
    return 1;
  }
  play_view view(static_cast<int32_t>(opt.player));
  for (const auto& f : client.skipped()) view.take(f);
  client.send_packet(fish_protocols::packetc2l_get_scene_info());
  const auto scene = client.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
  if (!scene) {
    std::fprintf(stderr, "try_client: no scene information\n");
    return 1;
  }
  int64_t gold_before = 0;
  int32_t rate = 1;
  for (const auto& seat : scene->scene_info().seat_info()) {
    if (seat.player_id() != opt.player) continue;
    gold_before = seat.player_gold();
    rate = std::max(1, seat.turret_rate());
  }
  for (const auto& fish : scene->scene_info().fish_infos()) view.add_fish(fish.id());
  std::printf("sitting in room %d at cannon rate %d with %lld gold\n", opt.room, rate,
              static_cast<long long>(gold_before));

  int32_t bullet = 1;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(opt.seconds);
  auto next_shot = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < until) {
    const auto now = std::chrono::steady_clock::now();
    const std::optional<int32_t> target = view.newest_fish();
    if (target && now >= next_shot) {
      fish_protocols::packetc2l_manual_fire fire;
      fire.set_bullet_id(bullet);
      fire.set_bullet_angle(30);
      fire.set_bullet_rate(rate);
      fire.set_room_rate(1);
      fire.set_bullet_power(1);
      client.send_packet(fire);
      fish_protocols::packetc2l_hit_fish hit;
      hit.set_bullet_id(bullet++);
      hit.set_fish_id(*target);
      client.send_packet(hit);
      next_shot = now + kShotGap;
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kShotGap);
    const std::optional<GameClient::frame> f = client.next_frame(wait);
    if (!f) {
      if (!client.connected()) break;
      continue;
    }
    view.take(*f);
  }
  // The leave's answer comes after the frames of the last shots, which it skips.
  const std::size_t seen = client.skipped().size();
  client.send_packet(fish_protocols::packetc2l_leave_table());
  const auto left = client.wait_packet<fish_protocols::packetl2c_leave_table_result>();
  for (std::size_t i = seen; i < client.skipped().size(); ++i) view.take(client.skipped()[i]);
  const int64_t gold = left ? left->sync_gold() : view.gold(gold_before);
  std::printf("summary: %d shots, %d kills, gold %lld before, %lld after\n", view.shots(), view.kills(),
              static_cast<long long>(gold_before), static_cast<long long>(gold));
  return 0;
}
