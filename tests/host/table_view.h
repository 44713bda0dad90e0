// What a scripted client of game_host saw of its table: the fish it was told of (with their
// kinds) and the kills of one player (the first kept apart), of a wanted kind when kinds are
// wanted. Test thread only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "game_client.h"

namespace host_test {

struct table_view {
  explicit table_view(int32_t killer) : killer(killer) {}

  int32_t killer;
  std::vector<int32_t> fish;  // newest last
  std::optional<fish_protocols::packetl2c_bc_fish_die> kill;
  std::vector<fish_protocols::packetl2c_bc_fish_die> kills;  // every such kill, in order
  std::size_t read = 0;  // the client's skipped frames read so far
  std::map<int32_t, int32_t> kind_of;  // fish id -> its Fish_FishCFG kind
  std::set<int32_t> wanted;            // the kinds whose kill counts; empty: any

  void add(int32_t id, int32_t kind) {
    fish.push_back(id);
    kind_of[id] = kind;
  }
  // The newest fish of a wanted kind (any fish without wanted kinds); 0 when none.
  int32_t target() const {
    const std::vector<int32_t> newest = targets(1);
    return newest.empty() ? 0 : newest.front();
  }
  // The newest `most` such fish, newest first.
  std::vector<int32_t> targets(std::size_t most) const {
    std::vector<int32_t> out;
    for (auto it = fish.rbegin(); it != fish.rend() && out.size() < most; ++it) {
      const auto kind = kind_of.find(*it);
      if (wanted.empty() || (kind != kind_of.end() && wanted.count(kind->second))) out.push_back(*it);
    }
    return out;
  }
  void take(const testsupport::GameClient::frame& f) {
    if (f.packet_id == fish_protocols::e_mst_l2c_bc_create_fish) {
      fish_protocols::packetl2c_bc_create_fish created;
      if (created.ParseFromString(f.body)) add(created.fish_info().id(), created.fish_info().fish_id());
    } else if (f.packet_id == fish_protocols::e_mst_l2c_bc_fish_die) {
      fish_protocols::packetl2c_bc_fish_die died;
      if (!died.ParseFromString(f.body)) return;
      std::erase(fish, died.fish_id());
      kind_of.erase(died.fish_id());
      const bool counts = wanted.empty() || wanted.count(died.fishcfgid()) != 0;
      if (died.kill_id() != killer || !counts) return;
      if (!kill) kill = died;
      kills.push_back(died);
    }
  }
  void catch_up(const testsupport::GameClient& client) {
    for (; read < client.skipped().size(); ++read) take(client.skipped()[read]);
  }
};

}  // namespace host_test
