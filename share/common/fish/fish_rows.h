// What the routes and the generators read of the game's tables, looked up by id: a fish
// kind's field margins and a generator row. The shared fish code declares the lookups and
// the game that links it defines them over its own tables (in the module:
// game_brinemor/fish/fish_rows.cpp). Game thread only.
#pragma once

#include <optional>
#include <vector>

namespace fish_space {

// How far past the field a fish kind's route lives: "ShowRadius" for straight legs,
// "Layer" for the leg after an arc.
struct fish_margins {
  int show_radius = 0;
  int layer = 0;
};

// The margins of `fishKind`; nothing for a kind without a row, logged as a table error.
std::optional<fish_margins> find_fish_margins(int fishKind);

// A generator row: its id, its kind ("Type") and its parameter list ("Param"), which
// lives as long as the table.
struct generator_row {
  int id = 0;
  int type = 0;
  const std::vector<int>* param = nullptr;
};

// The generator row of `rowId`, or nothing (not logged).
std::optional<generator_row> find_generator_row(int rowId);

}  // namespace fish_space
