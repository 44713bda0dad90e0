/*
 * Loads the channel and recharge tables from their files into process-wide cells and answers
 * lookups on them. The two attribute tables tie attribute names to record members, and read_list
 * passes them to the shared table reader. load_game_config must succeed before find_channel or
 * find_rechange is used, since both read the cells. check_datum_type needs no cell; it judges an
 * item the caller already holds.
 */
#include "gameConfig/game_config.h"

#include "file_text.h"
#include "gameConfig/xml_table.h"

namespace portico::gameconfig {
namespace {

using CA = Attr<ChannelCfgInfo>;
using C = ChannelCfgInfo;
// Declaration order: the order in which a missing attribute is reported.
const CA kChannelAttrs[] = {
    {"ID", &C::ID},
    {"IsPayWeb", &C::IsPayWeb},
    {"ShowUI", &C::ShowUI},
    {"Desc", &C::Desc},
    {"Name", &C::Name},
    {"VersionName", &C::VersionName},
    {"VersionCode", &C::VersionCode},
    {"Path", &C::Path},
    {"Platform", &C::Platform},
    {"PackageName", &C::PackageName},
    {"Logo", &C::Logo},
    {"EnableSplash", &C::EnableSplash},
    {"EnableRealName", &C::EnableRealName},
    {"Info", &C::Info},
    {"ChargingCharge", &C::ChargingCharge},
    {"Company", &C::Company},
    {"ExchangeLimit", &C::ExchangeLimit},
    {"RankShow", &C::RankShow},
};

using RA = Attr<RechangeCfgInfo>;
using R = RechangeCfgInfo;
// needlevel and NeedLevel differ only in case but fill two separate members, so neither entry is a
// duplicate.
const RA kRechangeAttrs[] = {
    {"ID", &R::ID},
    {"Name", &R::Name},
    {"Desc", &R::Desc},
    {"ActivityId", &R::ActivityId},
    {"Icon", &R::Icon},
    {"StartTime", &R::StartTime},
    {"EndTime", &R::EndTime},
    {"Group", &R::Group},
    {"needlevel", &R::needlevel},
    {"NeedVIP", &R::NeedVIP},
    {"Type", &R::Type},
    {"Price", &R::Price},
    {"DiamondPrice", &R::DiamondPrice},
    {"NeedLevel", &R::NeedLevel},
    {"FirstGold", &R::FirstGold},
    {"FirstTicket", &R::FirstTicket},
    {"VIPExp", &R::VIPExp},
    {"Index", &R::Index},
    {"LastGift", &R::LastGift},
    {"NextGift", &R::NextGift},
    {"ShopType", &R::ShopType},
    {"CumulativeRecharge", &R::CumulativeRecharge},
    {"ItemID", &R::ItemID},
    {"ItemCount", &R::ItemCount},
    {"Count", &R::Count},
    {"DailyGiftPackage", &R::DailyGiftPackage},
    {"TimeLimit", &R::TimeLimit},
    {"Category", &R::Category},
    {"BuffID", &R::BuffID},
    {"RebateValue", &R::RebateValue},
    {"HotIcon", &R::HotIcon},
    {"PackageProbability", &R::PackageProbability},
    {"Originalprice", &R::Originalprice},
    {"GOLDOriginalprice", &R::GOLDOriginalprice},
    {"DiamondsOriginalprice", &R::DiamondsOriginalprice},
    {"GiftCeiling", &R::GiftCeiling},
    {"LowerGiftLimit", &R::LowerGiftLimit},
    {"HighestGain", &R::HighestGain},
    {"TipsDisplay", &R::TipsDisplay},
};

constexpr const char* kPurchaseTypeRestricted = "pd";
constexpr const char* kItemTypeOpenToRestricted = "13";

// Reads, parses and only then sets the cell, so a file that fails to read or parse leaves the cell
// untouched and its error goes to the caller.
template <typename Rec>
Status load_into(const std::string& path, OnceCell<std::vector<Rec>>& cell) {
  auto text = read_text_file(path);
  if (!text) return text.error();
  auto list = Rec::read_list(text.value());
  if (!list) return list.error();
  cell.set(list.take());
  return ok_status();
}

}  // namespace

Result<std::vector<ChannelCfgInfo>> ChannelCfgInfo::read_list(std::string_view text) {
  return read_table<ChannelCfgInfo>(text, kChannelAttrs);
}

Result<std::vector<RechangeCfgInfo>> RechangeCfgInfo::read_list(std::string_view text) {
  return read_table<RechangeCfgInfo>(text, kRechangeAttrs);
}

Status load_game_config(const std::string& channel_path, const std::string& rechange_path) {
  // The channel table goes first and its failure skips the second load. If the recharge table
  // fails instead, the channel cell is already filled, so an error does not mean that nothing was
  // loaded.
  if (auto s = load_into(channel_path, CHANNEL_CFG_LIST); !s) return s;
  return load_into(rechange_path, RECHANGE_CFG_LIST);
}

// Scans the list from the front, so the first of several equal ids wins. The pointer refers into
// the cell's list and is not the caller's to delete; an unknown id gives nullptr.
const ChannelCfgInfo* find_channel(std::string_view id) {
  for (const auto& c : CHANNEL_CFG_LIST.get())
    if (c.ID == id) return &c;
  return nullptr;
}

// Works like find_channel, but compares integer ids.
const RechangeCfgInfo* find_rechange(std::int32_t id) {
  for (const auto& r : RECHANGE_CFG_LIST.get())
    if (r.ID == id) return &r;
  return nullptr;
}

// Tells whether an item may be bought under a purchase type. Only the type "pd" is restricted: it
// gets items of Type "13" and no others, while any other purchase type, an empty one included,
// gets every item.
bool check_datum_type(const RechangeCfgInfo& item, std::string_view purchase_type) {
  // Tested first because such an item is open to all purchase types; for Type "12" the answer
  // depends on purchase_type.
  if (item.Type == kItemTypeOpenToRestricted) return true;
  return purchase_type != kPurchaseTypeRestricted;
}

}  // namespace portico::gameconfig
