// The packet registration lists: each registers one handler file's factories in
// packet_manager. logic_lobby::register_packets runs them once, in its order, on the
// host's calling thread. A list without handlers registers nothing.
#pragma once

// The general messages: proc_fish_protocol.cpp.
void regedit_fish_protocol_packets();
void regedit_proc_fish_rank();
// The table-play messages: proc_fish_logic.cpp.
void regedit_fish_logic_packets();
void regedit_fish_match_packets();
void regedit_proc_bombfairyland();
void regedit_fish_activity_packets();
void regedit_fish_dragon_palace_packets();
void regedit_proc_fish_activity2();
void regedit_proc_fish_armedshark_palace();
void regedit_proc_fish_legendaryfish_palace();
void regedit_proc_fish_mythical_palace();
void regedit_proc_fish_ticket_palace();
void regedit_proc_fish_monkey_palace();
