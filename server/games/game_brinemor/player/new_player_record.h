// The new-player guide record: steps a player reaches on its registration day, each
// noted once per player by its bit in the saved "NewPlayerCheckMap" and announced to the
// statistics with event 10 {49, step}. The scene's fire and kill roads call the steps of
// the first shots and kills, the turret-level rewards those of the first rises. Game
// thread only.
#pragma once

namespace fish_space {

class logic_player;

// Step 2 (bit 0x2): the first shots. Step 3 (bit 0x4): the first kills. Nothing for a
// null player, outside the registration day (register days not 0) or when the bit is set.
void newPlayerRecordStep2(logic_player* player);
void newPlayerRecordStep3(logic_player* player);
// Step 10 (bit 0x80): the first scene shown at a table.
void newPlayerRecordStep10(logic_player* player);
// Step 11 (bit 0x100): the first lock card used.
void newPlayerRecordStep11(logic_player* player);
// Step 7: the next-day gift received; announced on every call (no bit, no day test).
void newPlayerRecordStep7(logic_player* player);
// Step 15 (bit 0x200): the first medium-grade exchange.
void newPlayerRecordStep15(logic_player* player);
// The turret's rises of the registration day: the first is step 4 (bit 0x8), the second
// step 5 (bit 0x10), later ones record nothing.
void newPlayerRecordStep16(logic_player* player);

}  // namespace fish_space
