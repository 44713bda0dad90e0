// What a scripted client of game_host saw of its table: the fish it was told of (with
// their kinds) and the first kill of one player. Test thread only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "game_client.h"

namespace host_test {

struct table_view {
  explicit table_view(int32_t killer) : killer(killer) {}

  int32_t killer;
  std::vector<int32_t> fish;  // newest last
  std::map<int32_t, int32_t> kinds;  // fish id -> its kind (fish_info.fish_id)
  std::optional<fish_protocols::packetl2c_bc_fish_die> kill;
  std::size_t read = 0;  // the client's skipped frames read so far

  void take(const testsupport::GameClient::frame& f) {
    if (f.packet_id == fish_protocols::e_mst_l2c_bc_create_fish) {
      fish_protocols::packetl2c_bc_create_fish created;
      if (created.ParseFromString(f.body)) see(created.fish_info().id(), created.fish_info().fish_id());
    } else if (f.packet_id == fish_protocols::e_mst_l2c_bc_fish_die) {
      fish_protocols::packetl2c_bc_fish_die died;
      if (!died.ParseFromString(f.body)) return;
      std::erase(fish, died.fish_id());
      if (died.kill_id() == killer && !kill) kill = died;
    }
  }
  // A fish told of (created or in the scene information) and its kind.
  void see(int32_t id, int32_t kind) {
    fish.push_back(id);
    kinds[id] = kind;
  }
  // The newest fish of the kind; 0 when none.
  int32_t newest_of(int32_t kind) const {
    for (auto it = fish.rbegin(); it != fish.rend(); ++it) {
      const auto found = kinds.find(*it);
      if (found != kinds.end() && found->second == kind) return *it;
    }
    return 0;
  }
  void catch_up(const testsupport::GameClient& client) {
    for (; read < client.skipped().size(); ++read) take(client.skipped()[read]);
  }
};

}  // namespace host_test
