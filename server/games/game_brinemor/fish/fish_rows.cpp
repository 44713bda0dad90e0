// The shared fish code's table lookups (common/fish/fish_rows.h) over the game's tables.
#include "common/fish/fish_rows.h"

#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/tables/fish_generatorcfg.h"

namespace fish_space {

// Copies both values out of the row; a kind without a row gives nullopt.
std::optional<fish_margins> find_fish_margins(int fishKind) {
  const Fish_FishCFGData* row = Fish_FishCFG::instance()->requireData(fishKind);
  if (!row) return std::nullopt;
  return fish_margins{row->mShowRadius, row->mLayer};
}

std::optional<generator_row> find_generator_row(int rowId) {
  const Fish_GeneratorCFGData* row = Fish_GeneratorCFG::instance()->getData(rowId);
  if (!row) return std::nullopt;
  // The third value is the address of the row's own parameters, not a copy, so it must not be used
  // once the table drops that row.
  return generator_row{row->mID, row->mType, &row->mParam};
}

}  // namespace fish_space
