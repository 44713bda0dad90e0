/*
 * Holds the one plugged lobby without owning it; a lobby already replaced cannot unplug its
 * successor.
 */
#include "game_brinemor/play/lobby_reloads.h"

namespace {
lobby_reloads* g_started = nullptr;
}  // namespace

lobby_reloads* lobby_reloads::started() { return g_started; }

void lobby_reloads::plug(lobby_reloads* lobby) { g_started = lobby; }

void lobby_reloads::unplug(lobby_reloads* lobby) {
  if (g_started == lobby) g_started = nullptr;
}
