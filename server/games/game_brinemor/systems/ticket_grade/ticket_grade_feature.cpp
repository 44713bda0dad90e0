// What the ticket grade feature brings to the module (base/feature.h): its room's system
// and the room's packet family.
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/ticket_grade/ticket_grade_packets.h"
#include "game_brinemor/systems/ticket_grade/ticket_grade_records.h"
#include "game_brinemor/systems/ticket_grade/ticket_grade_sys.h"

// The arrays and the declaration are function-local statics, built on the first call; later calls
// return the same object, so the pointers inside it stay valid.
const feature& ticket_grade_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(fish_ticket_grade::TicketGradeSys)};
  static const char* const tables[] = {
      "Fish_GoldenTurtleFishCFG",
      "Fish_GoldenTurtleHitCFG",
      "Fish_GoldenTurtleTaskCFG",
  };
  // Holds addresses, not copies: the strings are defined in another source file, and taking an
  // address does not depend on their having been constructed yet.
  static const std::string* const collections[] = {
      &tbl_pumpTicketRoom,
      &tbl_pumpTicketRoomQuest,
      &tbl_brinemorTicketPlayer,
  };
  static const feature declaration{.name = "ticket_grade",
                                   .global_systems = systems,
                                   .packets = &ticket_grade_packet_lines,
                                   .tables = tables,
                                   .collections = collections};
  return declaration;
}
