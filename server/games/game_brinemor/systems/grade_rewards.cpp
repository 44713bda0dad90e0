#include "game_brinemor/systems/grade_rewards.h"

#include <boost/format.hpp>

#include <exception>
#include <variant>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/item_ids.h"
#include "game_brinemor/play/lobby_reloads.h"
#include "sshare/frame/logger.h"
#include "sshare/module/game_interfaces.h"

namespace grade {
namespace {

std::string host_text(i_game_ehandler& host, const char* key) {
  const char* text = host.get_text(key);
  return text ? text : "";
}

std::string formatted(const std::string& pattern, const std::vector<fish_space::notice_arg>& args,
                      const rewarded_place& place, const char* key) {
  if (pattern.empty()) return pattern;
  try {
    boost::format text(pattern);
    for (const fish_space::notice_arg& arg : args) std::visit([&text](const auto& value) { text % value; }, arg);
    return text.str();
  } catch (const std::exception& e) {
    get_logger()->errorFmt("rank mail %s of player %d: pattern \"%s\" does not fit its %zu values (%s)", key,
                           place.player_id, pattern.c_str(), args.size(), e.what());
    return pattern;
  }
}

}  // namespace

void send_rank_notice(i_game_player* host, const char* key, int32_t vip, const std::string& nickname,
                      std::initializer_list<fish_space::notice_arg> args) {
  if (!host) return;
  i_game_ehandler* handler = host_handler();
  const char* pattern = handler ? handler->get_text(key) : nullptr;
  if (!pattern) return;
  fish_space::send_world_notice_pattern(host, pattern, key, vip, nickname, args);
}

int send_reward_mails(const reward_mail_texts& texts, const std::vector<rewarded_place>& places) {
  i_game_ehandler* host = host_handler();
  if (!host) return 0;
  const std::string title = host_text(*host, texts.title_key);
  const std::string sender = host_text(*host, texts.sender_key);
  const std::string pattern = host_text(*host, texts.content_key);
  const std::string key_prefix = "room_" + std::to_string(texts.room_id) + "_rank_";
  int sent = 0;
  for (const rewarded_place& place : places) {
    std::vector<mail_item> items;
    int64_t tickets = 0;
    for (size_t i = 0; i + 1 < place.rewards.size(); i += 2) {
      items.push_back(mail_item{place.rewards[i], place.rewards[i + 1]});
      if (place.rewards[i] == fish_space::kTicketItem) tickets += place.rewards[i + 1];
    }
    const std::string place_title =
        place.title_args.empty() ? title : formatted(title, place.title_args, place, texts.title_key);
    host->send_mail(place_title, sender.c_str(), formatted(pattern, place.content_args, place, texts.content_key), 0,
                    place.player_id, 0, &items, texts.reason, texts.fixed_key ? *texts.fixed_key : key_prefix + std::to_string(place.rank));
    ++sent;
    if (tickets == 0 || !texts.lowers_contribution) continue;
    if (lobby_reloads* lobby = lobby_reloads::started()) {
      (void)lobby->add_contribution(place.player_id, static_cast<int32_t>(-tickets));
    } else {
      get_logger()->errorFmt("rank mail %s of player %d: no started lobby; its contribution is not lowered by %lld",
                             texts.content_key, place.player_id, static_cast<long long>(tickets));
    }
  }
  return sent;
}

}  // namespace grade
