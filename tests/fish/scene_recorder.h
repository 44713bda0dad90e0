// A fish_scene_port that records what the fish and their managers tell the scene, its
// table and its room, a logger that keeps error lines, and the loading of the scene
// fixture tables (tests/fixtures/fish_scene/) into the process-wide tables.
#pragma once

#include <google/protobuf/message.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "game_brinemor/fish/fish_scene_port.h"
#include "sshare/frame/logger.h"

namespace fish_test {

class scene_recorder : public fish_space::fish_scene_port {
 public:
  void broadcast(uint16_t packet_id, const boost::shared_ptr<google::protobuf::Message>& message) override {
    sent.emplace_back(packet_id, message);
  }
  int32_t room_id() const override { return room; }
  int32_t get_current_boss() const override { return current_boss; }
  void set_current_boss(int32_t kind_id) override { current_boss = kind_id; }
  void on_boss_created(int32_t kind_id) override { bosses_created.push_back(kind_id); }
  void add_fish_stat(const fish_space::fish_stat_record& record) override { fish_stats.push_back(record); }
  void write_shark_room_outlay(const fish_space::SharkOutlayStat& stat) override { shark_records.push_back(stat); }
  void notice_boss_countdown(int32_t group_id) override { countdown_groups.push_back(group_id); }

  // The sent messages of one packet id, cast to their type.
  template <class M>
  std::vector<const M*> sent_of(uint16_t packet_id) const {
    std::vector<const M*> out;
    for (const auto& [id, message] : sent) {
      if (id == packet_id) out.push_back(static_cast<const M*>(message.get()));
    }
    return out;
  }

  int32_t room = 1;
  int32_t current_boss = 0;
  std::vector<std::pair<uint16_t, boost::shared_ptr<google::protobuf::Message>>> sent;
  std::vector<int32_t> bosses_created;
  std::vector<fish_space::fish_stat_record> fish_stats;
  std::vector<fish_space::SharkOutlayStat> shark_records;
  std::vector<int32_t> countdown_groups;
};

// Keeps the error lines while it lives.
class error_lines : public CLOG {
 public:
  error_lines() { set_logger(this); }
  ~error_lines() override { set_logger(nullptr); }
  void errorFmt(const char* fmt, ...) override {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    lines.emplace_back(text);
  }
  void errorStr(const std::string& text) override { lines.push_back(text); }
  void error(const char* text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

// Loads the scene fixture tables once per process; also registers the server-wide
// systems the fish report to.
void loadSceneTables();

}  // namespace fish_test
