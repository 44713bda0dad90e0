// The play road's trace switch: whether the trace lines of the hot path (each shot's gold
// change and the like) are formatted and logged at all. The logger has no level query, so
// the module keeps its own switch: the engine sets it once at start-up from the host's
// "play_trace" setting (off when absent); the game thread reads it.
#pragma once

namespace fish_space::play_trace {

inline bool g_enabled = false;

inline bool enabled() { return g_enabled; }
inline void set_enabled(bool on) { g_enabled = on; }

}  // namespace fish_space::play_trace
