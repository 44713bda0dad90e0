/*
 * Resolves a target name to a logger through one atomic function pointer, so the provider can be
 * swapped while other threads log. The built-in provider creates a logger on first use and caches
 * it by name.
 */
#include "logging.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vyr {

namespace {

spdlog::logger& default_target(std::string_view target) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::shared_ptr<spdlog::logger>> loggers;
  std::lock_guard lock(mutex);
  auto& slot = loggers[std::string(target)];
  if (!slot) {
    auto fallback = spdlog::default_logger();
    slot = std::make_shared<spdlog::logger>(std::string(target), fallback->sinks().begin(), fallback->sinks().end());
    // Levels are copied once, so later changes to the default logger's level do not reach a cached
    // target.
    slot->set_level(fallback->level());
    slot->flush_on(fallback->flush_level());
  }
  return *slot;
}

std::atomic<LogTargetProvider> g_provider{&default_target};

}  // namespace

void set_log_target_provider(LogTargetProvider provider) { g_provider.store(provider ? provider : &default_target); }

spdlog::logger& log_target(std::string_view target) { return g_provider.load()(target); }

}  // namespace vyr
