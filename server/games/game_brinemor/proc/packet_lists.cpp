#include "game_brinemor/proc/packet_lists.h"

void regedit_proc_fish_rank() {}
void regedit_fish_match_packets() {}
void regedit_proc_bombfairyland() {}
void regedit_fish_activity_packets() {}
void regedit_fish_dragon_palace_packets() {}
void regedit_proc_fish_activity2() {}
void regedit_proc_fish_armedshark_palace() {}
void regedit_proc_fish_legendaryfish_palace() {}
void regedit_proc_fish_mythical_palace() {}
void regedit_proc_fish_ticket_palace() {}
void regedit_proc_fish_monkey_palace() {}
