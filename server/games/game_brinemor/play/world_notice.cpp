/*
 * Builds a notice text from a runtime pattern and sends it through the host player. The identity
 * overload looks up the pattern, VIP level and nickname, then hands over to the pattern overload,
 * which does all the formatting and sending. A formatting failure ends in a log line and never
 * reaches the caller as an exception from the formatter.
 */
#include "game_brinemor/play/world_notice.h"

#include <boost/format.hpp>

#include <cstdio>
#include <exception>

#include "sshare/frame/logger.h"
#include "sshare/module/game_interfaces.h"

namespace fish_space {
namespace {

constexpr int32_t kWorldNoticeType = 198;
constexpr const char* kTicketUnit = "话费";

// "[VipN]" for a VIP level above 0 (read as 16 bits), else empty.
std::string vip_prefix(int32_t vip) {
  const int16_t level = static_cast<int16_t>(vip);
  return level > 0 ? "[Vip" + std::to_string(level) + "]" : std::string();
}

}  // namespace

std::string ticket_text(int32_t ticket) {
  char text[64];
  // Dividing by 100.0 keeps the fraction: 1234 gives "12.34" before the unit, and 5 gives "0.05".
  std::snprintf(text, sizeof text, "%.2f%s", ticket / 100.0, kTicketUnit);
  return text;
}

void send_world_notice(const play::player_identity& player, const char* key, std::initializer_list<notice_arg> args) {
  i_game_player* host = player.get_host_player();
  if (!host) return;
  std::string pattern;
  if (!host->get_notice_pattern(key, pattern)) return;
  send_world_notice_pattern(host, pattern, key, player.get_vip_level(), player.get_nickname(), args);
}

void send_world_notice_pattern(i_game_player* host, const std::string& pattern, const char* key, int32_t vip,
                               const std::string& nickname, std::initializer_list<notice_arg> args) {
  if (!host) return;
  std::string text;
  try {
    boost::format notice(pattern);
    // Prefix and nickname take the first two places, so the caller's arguments start at the
    // pattern's third; an empty prefix still uses its place.
    notice % vip_prefix(vip) % nickname;
    for (const notice_arg& arg : args) std::visit([&notice](const auto& value) { notice % value; }, arg);
    text = notice.str();
  } catch (const boost::io::format_error& e) {
    // The logged count adds 2 for the prefix and nickname, which are not in args.
    get_logger()->errorFmt("world notice %s for player %lld dropped: pattern \"%s\" does not fit its %zu arguments (%s)",
                           key, static_cast<long long>(host->get_player_id()), pattern.c_str(), args.size() + 2, e.what());
    return;
  } catch (const std::exception& e) {
    get_logger()->errorFmt("world notice %s for player %lld dropped: %s", key, static_cast<long long>(host->get_player_id()),
                           e.what());
    return;
  }
  host->send_world_notice(text, kWorldNoticeType);
}

}  // namespace fish_space
