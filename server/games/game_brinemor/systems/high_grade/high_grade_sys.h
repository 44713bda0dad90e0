// HighGradeSys: the server-wide system of the high-grade special rooms (type id 31), created by
// GlobalSysMgr::init. Holds the senior jackpot that the hit attempts on its kinds feed and
// the income counters that their destruction feeds; its init subscribes both, and its
// feature's registration hook registers the rules of room 3. Host's calling thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>

#include "game_brinemor/play/play_events.h"
#include "game_brinemor/base/game_system.h"

namespace fish_high_grade {

class HighGradeSys : public game_sys_base {
  GAME_SYS_TYPE(31)

 public:
  static constexpr int64_t kJackpotCap = 999999999999;

  void init() override;
  static void register_rules();

  // Every hit attempt on kinds 703, 27 and 28: the senior jackpot (capped) and the kind's
  // counter grow by the amount.
  void addJackpot(int32_t kind_id, int32_t amount) {
    jackpot_ = std::min(jackpot_ + amount, kJackpotCap);
    kind_jackpot_[kind_id] += amount;
  }
  int64_t getJackpot() const { return jackpot_; }
  int64_t getKindJackpot(int32_t kind_id) const {
    auto it = kind_jackpot_.find(kind_id);
    return it == kind_jackpot_.end() ? 0 : it->second;
  }
  // Kind-703 fish, and kinds 27 and 28; an income not 0 sets the income flag.
  void addKind703Income(int32_t income) { kind703_income_ += income; flag(income); }
  void addSecondIncome(int32_t income) { second_income_ += income; flag(income); }
  int64_t getKind703Income() const { return kind703_income_; }
  int64_t getSecondIncome() const { return second_income_; }
  bool hasIncome() const { return income_flag_; }

 private:
  void flag(int32_t income) { if (income != 0) income_flag_ = true; }
  void on_fish_hit(play::fish_hit& hit);
  void on_fish_destroyed(play::fish_destroyed& destroyed);

  play::subscriptions subscriptions_;

  int64_t jackpot_ = 0;
  std::map<int32_t, int64_t> kind_jackpot_;
  int64_t kind703_income_ = 0;
  int64_t second_income_ = 0;
  bool income_flag_ = false;
};

}  // namespace fish_high_grade
