/*
 * Turns the five lottery requests into calls on the sender's mini game systems and lists the
 * family's packets for registration. A request reaches its handler, which names the system and a
 * small adapter; lottery_body finds the system and runs the adapter, which passes on just the
 * message fields the game uses. No reply is built here: the dice, egg and dragon games send their
 * own messages from lottery.
 */
#include "game_brinemor/systems/mini_games/mini_games_packets.h"

#include "fish_logic.pb.h"
#include "game_brinemor/play/player_systems.h"
#include "game_brinemor/proc/proc_fish_logic.h"
#include "game_brinemor/systems/mini_games/dice_game_mgr.h"
#include "game_brinemor/systems/mini_games/egg_treasure_mgr.h"
#include "game_brinemor/systems/mini_games/flood_dragon_fly_mgr.h"
#include "game_brinemor/systems/mini_games/mysterious_shell_mgr.h"
#include "game_brinemor/systems/mini_games/treasure_bowl_mgr.h"

namespace fish_space {
namespace {

namespace fp = fish_protocols;

// The calls; their results are not looked at.
int shell_lottery(MysteriousShellMgr& shells, const fp::packetc2l_req_lottery_mysterous_shell& msg) {
  return shells.lottery(msg.index(), true);
}
// The opType is handed on as it came, since lottery sorts it: 3 takes the prize and any other
// value spends a roll, with 1 and 2 as the bets that have faces.
int dice_lottery(DiceGameMgr& game, const fp::packetc2l_req_lottery_dice_game& msg) {
  return game.lottery(msg.optype());
}
// The index does not choose the prize; it comes back to the table in the result.
int egg_lottery(EggTreasureMgr& eggs, const fp::packetc2l_egg_treasure_lottery& msg) {
  return eggs.lottery(msg.index());
}
// The request's index is not read: the bowl's row was drawn at its trigger.
int bowl_lottery(TreasureBowlMgr& bowls, const fp::packetc2l_treasure_bowl_lottery&) { return bowls.lottery(); }
// Nothing is read from the message, because the value and the rate were fixed when the dragon was
// killed.
int dragon_lottery(FloodDragonFlyMgr& dragons, const fp::packetc2l_flood_dragon_fly_lottery&) {
  return dragons.lottery();
}

// A lottery request's body: the player's game system S (absent: the frame's error and
// false) runs Call.
template <class S, auto Call, class M>
bool lottery_body(logic_player& player, const boost::shared_ptr<i_game_player>&, const boost::shared_ptr<M>& msg) {
  // The system is looked up among the player's own, so a request acts on the sender's game. The
  // shared pointer holds it for the length of the call.
  const boost::shared_ptr<S> game = require_sys<S>(play::systems_of(player));
  (void)Call(*game, *msg);
  // True also covers a request the game refused: a dice request without an open game gets 2 from
  // lottery, sends nothing and still ends here.
  return true;
}

// The system and the adapter are named by hand while M follows from msg, so pairing a handler with
// the adapter of another message does not compile.
bool on_req_lottery_mysterous_shell(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                                    const boost::shared_ptr<fp::packetc2l_req_lottery_mysterous_shell>& msg) {
  return lottery_body<MysteriousShellMgr, &shell_lottery>(player, host, msg);
}
// One packet serves both rolling and taking the prize, so a game that is not triggered anew takes
// at most three accepted requests.
bool on_req_lottery_dice_game(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                              const boost::shared_ptr<fp::packetc2l_req_lottery_dice_game>& msg) {
  return lottery_body<DiceGameMgr, &dice_lottery>(player, host, msg);
}
// No countdown is started for an egg, so until the player leaves the table or the system exits,
// this request is what opens it.
bool on_egg_treasure_lottery(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                             const boost::shared_ptr<fp::packetc2l_egg_treasure_lottery>& msg) {
  return lottery_body<EggTreasureMgr, &egg_lottery>(player, host, msg);
}
bool on_treasure_bowl_lottery(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                              const boost::shared_ptr<fp::packetc2l_treasure_bowl_lottery>& msg) {
  return lottery_body<TreasureBowlMgr, &bowl_lottery>(player, host, msg);
}
// A request may come before the countdown ends; the draw then clears the value and the clock, so
// the timeout does not pay it again.
bool on_flood_dragon_fly_lottery(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                                 const boost::shared_ptr<fp::packetc2l_flood_dragon_fly_lottery>& msg) {
  return lottery_body<FloodDragonFlyMgr, &dragon_lottery>(player, host, msg);
}

}  // namespace
}  // namespace fish_space

// In registration order, as the game lists them.
#define MINI_GAMES_PACKETS(REQUEST, REPLY)                                                 \
  REPLY(packetl2c_bc_trigger_mysterous_shell)                                              \
  REQUEST(packetc2l_req_lottery_mysterous_shell, on_req_lottery_mysterous_shell, in_lobby) \
  REPLY(packetl2c_req_lottery_mysterous_shell_result)                                      \
  REPLY(packetl2c_bc_mysterous_shell_lottery_result)                                       \
  REPLY(packetl2c_bc_trigger_dice_game)                                                    \
  REQUEST(packetc2l_req_lottery_dice_game, on_req_lottery_dice_game, in_lobby)             \
  REPLY(packetl2c_req_lottery_dice_game_result)                                            \
  REPLY(packetl2c_bc_dice_game_lottery_result)                                             \
  REPLY(packetl2c_bc_trigger_egg_treasure)                                                 \
  REQUEST(packetc2l_egg_treasure_lottery, on_egg_treasure_lottery, in_lobby)               \
  REPLY(packetl2c_egg_treasure_lottery_result)                                             \
  REPLY(packetl2c_bc_trigger_treasure_bowl)                                                \
  REQUEST(packetc2l_treasure_bowl_lottery, on_treasure_bowl_lottery, in_lobby)             \
  REPLY(packetl2c_treasure_bowl_lottery_result)                                            \
  REPLY(packetl2c_bc_trigger_flood_dragon_fly)                                             \
  REQUEST(packetc2l_flood_dragon_fly_lottery, on_flood_dragon_fly_lottery, in_lobby)       \
  REPLY(packetl2c_flood_dragon_fly_lottery_result)

// The list is handed over by name, to be expanded with the REQUEST and REPLY it takes as
// parameters. A request line carries its handler and in_lobby, a reply line only the packet type,
// so a new request also needs a handler like those above.
BRINE_PACKET_LIST(mini_games_packet_lines, MINI_GAMES_PACKETS)
