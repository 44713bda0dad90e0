/*
 * Moves binding lists into LockedTable; a lookup returns a shared pointer by value, which keeps
 * the function alive after the table's lock is released.
 */
#include "handler.h"

#include "logging.h"

namespace vyr {

CommandTable bind_command(std::vector<std::pair<std::uint8_t, std::shared_ptr<CommandHandler>>> commands) {
  log_target(kHandlerTarget).info("bind_command count:{}", commands.size());
  return CommandTable(std::move(commands));
}

SubCommandTable bind_sub_command(std::vector<std::pair<std::uint8_t, SubCommandFn>> sub_commands) {
  return SubCommandTable(std::move(sub_commands));
}

SubCommandFn find_sub_command(const SubCommandTable& table, std::uint8_t protocol) { return table.find(protocol); }

}  // namespace vyr
