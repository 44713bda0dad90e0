#include "logging.h"

namespace vyr {

std::shared_ptr<spdlog::logger> log_target(const std::string& target) {
  if (auto found = spdlog::get(target)) return found;
  auto fallback = spdlog::default_logger();
  auto made = std::make_shared<spdlog::logger>(target, fallback->sinks().begin(), fallback->sinks().end());
  made->set_level(fallback->level());
  made->flush_on(fallback->flush_level());
  try {
    spdlog::register_logger(made);
  } catch (const spdlog::spdlog_ex&) {
    // Another thread registered the target first.
    if (auto found = spdlog::get(target)) return found;
  }
  return made;
}

}  // namespace vyr
