/*
 * Declares the saved document fields of several per-player systems from constant row tables. An
 * init hands its table to declare_on_player, which declares the rows on the system's player and
 * keeps the resulting fields in table order. Code then reaches a field by its position, so a table
 * and the matching enum in the header must change together. The two row types pass their tables to
 * row_object at construction instead.
 */
#include "game_brinemor/player/player_systems.h"

#include "game_brinemor/player/logic_player.h"

namespace fish_space {

// Without a player fields_ stays as it was, so field_count() is still 0 after a first call and
// field() would throw from at().
void player_document_fields::declare_on_player(game_sys_base& sys, const saved_row* rows, std::size_t count) {
  if (logic_player* player = sys.get_player()) fields_ = declare_rows(*player, rows, count);
}

}  // namespace fish_space

namespace {

using fish_space::saved_row;

// Returns the base pointer whatever the map type, so that different maps fit the same factory
// column of saved_row.
template <class Map>
boost::shared_ptr<game_object_map> make_pooled_map() {
  return Map::create();
}

// "roomid" is also the key name RedEnvelopeMap gives its container, so the two strings must stay
// equal.
const saved_row kRedEnvelopeItemRows[] = {
    {"roomid", e_field_int8, nullptr},
    {"geer", e_field_int8, nullptr},
    {"acc", e_field_int32, nullptr},
};
const saved_row kShopCheckRows[] = {
    {"item_id", e_field_int32, nullptr},
    {"shop_id", e_field_int32, nullptr},
    {"received", e_field_bool, nullptr},
};

const saved_row kBenefitsRows[] = {
    {"hasReceiveAlmsCount", e_field_int8, nullptr},
    {"recvBenefitTime", e_field_time, nullptr},
    {"LastRecvBenefitDateTime", e_field_time, nullptr},
};
// The header's enum names only index 0, DailyOutlay; the other rows have a position but no name
// there.
const saved_row kRoomWeightRows[] = {
    {"DailyOutlay", e_field_int32, nullptr},
    {"MediumGiftRechargedCount", e_field_int32, nullptr},
    {"SharkGiftRechargedCount", e_field_int32, nullptr},
    {"MythicalGiftRechargedCount", e_field_int32, nullptr},
    {"SharkPlayFishNewplayerGiftCount", e_field_int32, nullptr},
    {"SharkPlayFishNewplayerCount", e_field_int32, nullptr},
    {"MythicalPointsNewplayerGiftCount", e_field_int32, nullptr},
    {"MythicalPointsNewplayerCount", e_field_int32, nullptr},
    {"MediumExchangeNewplayerGiftTimes", e_field_int32, nullptr},
    {"MediumExchangeNewplayerTimes", e_field_int32, nullptr},
};
const saved_row kLotteryRows[] = {
    {"goldfishkillcount", e_field_int32, nullptr},
    {"lotteryPool", e_field_int32, nullptr},
    {"m_lotteryCount", e_field_int32, nullptr},
    {"lotteryValuePool", e_field_int32, nullptr},
};
const saved_row kRedEnvelopeRows[] = {
    {"redpacketCheck", e_field_map, make_pooled_map<RedEnvelopeMap>},
    {"CurRedEnvelopeRoomIndex", e_field_int8, nullptr},
    {"CurRedEnvelopeGeer", e_field_int8, nullptr},
};
const saved_row kLegendaryShopRows[] = {
    {"LegendaryShopCheck", e_field_map, make_pooled_map<legendary_shop_check_map>},
    {"shopFlushTime", e_field_time, nullptr},
};

}  // namespace

RedEnvelopeItem::RedEnvelopeItem() : row_object(kRedEnvelopeItemRows, std::size(kRedEnvelopeItemRows)) {}

shop_check::shop_check() : row_object(kShopCheckRows, std::size(kShopCheckRows)) {}

void BenefitsMgr::init() { declare_on_player(*this, kBenefitsRows, std::size(kBenefitsRows)); }

void RoomWeightMgr::init() { declare_on_player(*this, kRoomWeightRows, std::size(kRoomWeightRows)); }

void PlayerLottery::init() { declare_on_player(*this, kLotteryRows, std::size(kLotteryRows)); }

void RedEnvelopeMgr::init() { declare_on_player(*this, kRedEnvelopeRows, std::size(kRedEnvelopeRows)); }

void LegendaryShopMgr::init() { declare_on_player(*this, kLegendaryShopRows, std::size(kLegendaryShopRows)); }

// The count check keeps a call before init from throwing in field(). The cast is unchecked and
// relies on row 0 of kLegendaryShopRows using the legendary_shop_check_map factory.
legendary_shop_check_map* LegendaryShopMgr::get_shop_map() {
  if (field_count() == 0) return nullptr;
  return static_cast<legendary_shop_check_map*>(fish_space::field_container(field(LegendaryShopCheck)));
}
