// The player's own fields of its "brinemor_player" document, one line each: kind, document
// name and the value a new player starts with (`unset` where the entry or a table decides
// it). The list drives the declaration (in this order, after the systems' fields), the
// typed accessors of logic_player and of its door (player_doc) and the new player's values.
#pragma once

#include <cstddef>
#include <optional>

#include "sshare/db/field.h"

#define LOGIC_PLAYER_FIELDS(F)                  \
  F(I64, Exp, unset)                            \
  F(I32, TotalGetTicket, unset)                 \
  F(I32, TotalGetTombola, unset)                \
  F(I16, TurretID, 1)                           \
  F(I16, WingID, unset)                         \
  F(I16, headid, unset)                         \
  F(I16, frameid, unset)                        \
  F(Map, items, unset)                          \
  F(I64, TotalPlayerIncome, unset)              \
  F(Double, ModeFixRate, 1.0)                   \
  F(Double, BigPoolFixRate, 1.0)                \
  F(Double, PersonalFixRate, 1.0)               \
  F(Double, PersonalEarnParam, unset)           \
  F(I32, BigPoolBulletCount, unset)             \
  F(I64, loginGold, unset)                      \
  F(Bool, loginGoldFlush, unset)                \
  F(Map, checks, unset)                         \
  F(I64, NewPlayerCheckMap, 1)                  \
  F(Time, LastItemCheck, unset)                 \
  F(Time, FishCheckFlishTime, unset)            \
  F(Map, fish_checks, unset)                    \
  F(Map, enterRoomCount_checks, unset)          \
  F(Map, VipexpDecayRateCheck, unset)           \
  F(I32, StoneDropDecayRate, unset)             \
  F(I8, DailyAdTimes, unset)                    \
  F(I8, RoomRate, 1)                            \
  F(I8, BulletPower, 1)                         \
  F(Bool, DailyTriggerBrokenSwitchPool, unset)  \
  F(Bool, DailyTriggerGoldUnderSwitchPool, unset) \
  F(Bool, DailyTriggerBrokenGift, 0)            \
  F(I16, DailyTriggerBrokenGiftId, unset)       \
  F(Bool, DailyTriggerGoldUnderSwitchTotalPool, unset) \
  F(I64, DailyLoginGold, unset)                 \
  F(I8, DropGoldingotTimes, unset)              \
  F(I8, ReceveTomorrowGiftCount, unset)         \
  F(Bool, CanReceiveTomorrowGift, unset)        \
  F(I8, sharkKillCount, unset)                  \
  F(I64, PlayerGoldOutlay, unset)               \
  F(Time, PlayerLastChargeTime, unset)          \
  F(I64, Abandonedbullets, 0)                   \
  F(I64, AbandonedChipBullets, 0)               \
  F(I64, sharkOutlay, unset)                    \
  F(I64, SpPlayerRecDominantGoldPool, unset)    \
  F(I64, SpPlayerRecRecessiveGoldPool, unset)   \
  F(I64, PlayerRecDominantGoldPool, unset)      \
  F(I64, PlayerRecRecessiveGoldPool, unset)     \
  F(I32, PlayerRecBuffCount, unset)             \
  F(I64, PlayerBuffIncome, unset)               \
  F(I64, SpNewPlayerDominantGoldPool, unset)    \
  F(I64, SpNewPlayerRecessiveGoldPool, unset)   \
  F(I64, NewPlayerDominantGoldPool, unset)      \
  F(I64, NewPlayerRecessiveGoldPool, unset)     \
  F(I64, PersonalPool, unset)                   \
  F(Bool, OnPersonalCtr, unset)                 \
  F(Time, resetTime, unset)                     \
  F(Bool, noValuePlayer, unset)                 \
  F(I32, DayDropProp, unset)                    \
  F(I32, DayDropMat, unset)                     \
  F(Bool, DayBroken, unset)                     \
  F(I32, DayDropGoldCoint, 10)                  \
  F(Double, ContributionValue, unset)           \
  F(Double, NewPlayerContributionValue, unset)  \
  F(Double, ContributeHistory, unset)           \
  F(Double, DailyAutoFireTimeLeft, unset)       \
  F(I32, MediumExchangeTimes, unset)            \
  F(I32, MediumExexchangeTimes, unset)          \
  F(I8, NewPlayerMediumExchangeTimes, 50)       \
  F(I8, EarnRateState, unset)                   \
  F(I32, LoginDay, unset)                       \
  F(I32, VipexpRewardCount, unset)              \
  F(Time, ChannelRecordStartTime, unset)        \
  F(I32, MediumExchangeDailyTimes, unset)       \
  F(I32, SharkNormalBombDailyTimes, unset)      \
  F(I32, SharkSuperBombDailyTimes, unset)       \
  F(I32, MythicalZQDailyTimes, unset)           \
  F(I32, MythicalBHDailyTimes, unset)           \
  F(I32, MythicalCSDailyTimes, unset)

namespace fish_space {

// Field kinds of the list: the field class and the document type code.
namespace player_field_kind {
struct I8 { using type = Tfield<signed char>; static constexpr int code = e_field_int8; };
struct I16 { using type = Tfield<short>; static constexpr int code = e_field_int16; };
struct I32 { using type = Tfield<int>; static constexpr int code = e_field_int32; };
struct I64 { using type = Tfield<long long>; static constexpr int code = e_field_int64; };
struct Bool { using type = Tfield<bool>; static constexpr int code = e_field_bool; };
struct Double { using type = Tfield<double>; static constexpr int code = e_field_double; };
struct Time { using type = Tfield<long long>; static constexpr int code = e_field_time; };
struct Map { using type = field_map; static constexpr int code = e_field_map; };
}  // namespace player_field_kind

// The player's fields by their place in the list.
enum class player_field : std::size_t {
#define BRINE_PF_ENUM(kind, name, start) name,
  LOGIC_PLAYER_FIELDS(BRINE_PF_ENUM)
#undef BRINE_PF_ENUM
  count
};

// The accessor of one field by its document name, in a class that holds the fields by their
// place as `fields_` (logic_player).
#define BRINE_PF_ACCESSOR(kind, name, start)                                         \
  player_field_kind::kind::type& name() const {                                      \
    return static_cast<player_field_kind::kind::type&>(                              \
        *fields_[static_cast<std::size_t>(player_field::name)]);                     \
  }

struct player_field_row {
  const char* name;
  int code;
  std::optional<double> start;  // a new player's value; nothing where the list says unset
};

// The list as rows, in declaration order.
extern const player_field_row kPlayerFieldRows[static_cast<std::size_t>(player_field::count)];

class check_map;
class logic_player;

// The player's saved fields by their document names, for a caller that holds the player but
// not its class: player_doc::PersonalPool(player) is the player's PersonalPool() (one direct
// call each, player/player_doors.cpp).
namespace player_doc {
#define BRINE_PF_DOOR(kind, name, start) player_field_kind::kind::type& name(const logic_player& player);
LOGIC_PLAYER_FIELDS(BRINE_PF_DOOR)
#undef BRINE_PF_DOOR
// The check map of a map field of the list (logic_player::get_check_map).
check_map& check_map_of(const logic_player& player, player_field which);
}  // namespace player_doc

}  // namespace fish_space
