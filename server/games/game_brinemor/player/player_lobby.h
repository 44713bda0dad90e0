// What a player asks of the lobby it entered: the host's texts and mail, the golden-fish
// lottery's prize index and the inner players' list. The lobby (logic_lobby) implements
// it; the player's item use, lottery and tick reach the lobby through nothing else.
// Host's calling thread only.
#pragma once

#include <cstdint>
#include <string>

#include "game_brinemor/base/player_id.h"
#include "game_brinemor/tables/fish_luckydrawcfg.h"

class logic_lobby;

namespace fish_space {

class player_lobby {
 public:
  virtual ~player_lobby() = default;
  // The host's text for the key; null without the host's engine or a text for it.
  virtual const char* host_text(const std::string& key) = 0;
  // The host delivers a mail without attachments to the player; nothing without the
  // host's engine.
  virtual void send_player_mail(const std::string& title, const char* sender, const std::string& content,
                                player_id_t player_id) = 0;
  // The prize rows of the golden-fish lottery by star level.
  virtual const LuckyDrawStarIndex& lucky_draw_index() const = 0;
  // Whether the id is one of the lobby's inner players.
  virtual bool is_inside_player(player_id_t player_id) const = 0;
};

// The lobby's door (lobby/logic_lobby.cpp); null for no lobby.
player_lobby* lobby_door(logic_lobby* lobby);

}  // namespace fish_space
