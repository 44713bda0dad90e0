/*
 * Keeps the players' records of the day in a cache, lets them change at once while their stored
 * form is still being read, and writes the changed ones back from a timer. When a read is
 * answered, adopt merges the stored document with what was gained meanwhile, and the result is
 * written. Corrections and rank robots change a record first and then pass it to
 * broadcastGradeRank, which puts a copy into today's list. init has to run before load, because
 * loadConfig sets maxRank and gives the list its database source.
 */
#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_sys.h"

#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_days.h"

#include <utility>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/play/legendary_record.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/items/item_owner.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/module/game_interfaces.h"

namespace fish_legendaryfish_grade {

using days::day_query;
using fish_space::logic_of;

namespace {

constexpr int32_t kHoopTorpedo = 96;
constexpr int kStatLegendaryRoom = 44;
constexpr int kReportBuffer = 64;
constexpr signed char kRobotVip = 3;

// The arguments follow the order of LegendaryPlayer_KEY: the day, then the player.
bson_doc today_key(int32_t player_id) {
  return PointsPlayer::saved_query(today_midnight(), player_id);
}

// May be null, so each user checks it; the lookups and room rules ask again on every call and keep
// no pointer to the system.
boost::shared_ptr<LegendaryFishGradeSys> the_system() {
  return GlobalSysMgr::get_instance()->get_sys<LegendaryFishGradeSys>();
}

constexpr double kBossRateScale = 1000.0;

// The legendary room: corrections set the player's points; its special boss gathers the
// shooters' contributions and announces its group's countdown when it leaves; its boss
// information is the boss group's live fish at "LegendaryFishRate" x 1000. It binds
// nothing at the start-up's binding step.
class legendary_room_rules : public grade_room_rules<LegendaryFishGradeSys> {
 public:
  bool announces_boss_countdown() const override { return true; }
  bool feeds_special_boss() const override { return true; }
  bool boss_info(fish_space::item_owner& player, int32_t& score, int32_t& rate) const override {
    const auto sys = the_system();
    // getPlayer also makes the record when none is cached. On this and the next refusal score and
    // rate are left untouched.
    if (!sys || !sys->getPlayer(player.get_host_player())) return false;
    const fish_space::i_player_table* table = player.get_table();
    if (!table) return false;
    score = sys->getRoomBossValue(table);
    // Three decimals survive and the rest is cut off: a rate of 1.25 is given as 1250.
    rate = static_cast<int32_t>(table->legendary_fish_rate() * kBossRateScale);
    return true;
  }
};

}  // namespace

// The list made here has zero limits and no source; it keeps dayRanks from being null until
// loadConfig replaces it.
LegendaryFishGradeSys::LegendaryFishGradeSys()
    : dayRanks(std::make_unique<PointsRankList>(grade::rank_limits{0, 0, 0}, grade::rank_bands())) {
  cache_.set_rules({
      .create = [] { return std::make_shared<PointsPlayer>(); },
      // A read that fails counts as no stored record: the record of today is written anew.
      .read = [](int32_t id, const player_ptr& into,
                 std::function<void(bool, bool)> answer) {
        // The callback holds into, so the record being filled lives until the answer. The second
        // flag is true only when a document came, was not empty and fitted the field types.
        auto found = [into, answer = std::move(answer)](bool ok, const bson_doc& doc) {
          answer(true, ok && !doc.empty() && into->fromDocument(doc));
        };
        read_later(*db_game::get_instance(), tbl_brinemorLegendaryFishPlayer, today_key(id), std::nullopt,
                   std::move(found));
      },
      .adopt = &adopt,
      .store = [this](PointsPlayer& record) { (void)writePlayer(record); },
      .period = &today_midnight,
      // Found or not, the record of today is written once its stored record is read.
      .answered =
          [this](PointsPlayer& record) {
            // writePlayer skips an unchanged record, so without this mark a record that matched
            // its stored form would not be written.
            record.set_changed(true);
            (void)writePlayer(record);
          },
  });
}

LegendaryFishGradeSys::~LegendaryFishGradeSys() = default;

void LegendaryFishGradeSys::init() {
  subscribeEvents();
  (void)play::register_room_rules(kLegendaryRoomId, std::make_shared<legendary_room_rules>());
  play::register_legendary_lookups(play::legendary_lookups{
      [](player_id_t id) {
        auto sys = the_system();
        return sys && sys->findPlayer(static_cast<int32_t>(id)) != nullptr;
      },
      []() -> play::legendary_room_counters* {
        // Null tells the caller that there is no system to count for.
        auto sys = the_system();
        return sys ? &sys->counters() : nullptr;
      }});
  // The list must have its source and limits before load asks for today's ranking.
  loadConfig();
  counters_ = {};
  storeTimer = 0.0;
}

void LegendaryFishGradeSys::subscribeEvents() {
  (void)subscriptions_.add(play::subscribe<&LegendaryFishGradeSys::onFishDie>(this, play::fish_killed::add_drops));
  (void)subscriptions_.add(play::subscribe<&LegendaryFishGradeSys::onPlayerEnterRoom>(this));
  profile_.subscribe({
      .looks = [this](int32_t id, short head, short frame) {
        // Only a cached record takes the new looks; no read is started for a player who is not
        // cached.
        if (const player_ptr record = findPlayer(id)) grade::take_looks(*record->headid, *record->frameid, head, frame);
      },
      .left = [this](int32_t id) { cache_.leave(id); },
  });
  (void)subscriptions_.add(play::subscribe<&LegendaryFishGradeSys::on_item_composed>(this));
}

void LegendaryFishGradeSys::loadConfig() {
  const auto& rows = Fish_JuKunPaiHangCFG::instance()->getMapData();
  // Held in a uint8_t, so the largest EndRank of the table must not exceed 255.
  maxRank = static_cast<uint8_t>(xml_table::largestEndRank(rows, [](const auto& row) { return row.mType == 1; }));
  // The live list reads twice the ranked places.
  grade::ranked_source source = [](int64_t day, int limit, std::function<void(std::vector<bson_doc>)> done) {
    read_sorted_later(*db_game::get_instance(), tbl_brinemorLegendaryFishPlayer, day_query(day),
                      sort_legendary_top_hatch, 2 * limit,
                      [done = std::move(done)](bool, std::vector<bson_doc> found) { done(std::move(found)); });
  };
  // Replacing the list drops every day held so far; getRank reads a day again when it is next
  // asked for.
  dayRanks = std::make_unique<PointsRankList>(grade::rank_limits{maxRank, 0, maxRank}, grade::rank_bands(),
                                              std::move(source));
  // A mark left from before would keep getRank from reading that day into the new list.
  building_.clear();
}

void LegendaryFishGradeSys::heartbeat(double elapsed) {
  // Ticked on every heartbeat, ahead of the gate below, so the settlement does not wait for the
  // store period.
  settlement_.tick(elapsed);
  storeTimer += elapsed;
  if (storeTimer <= kStorePeriod) return;
  // Set to zero rather than lowered by the period, so time beyond it is dropped: after 60.4 s the
  // next round starts at 0, not 0.4.
  storeTimer = 0.0;
  (void)storeAll();
  reportStats();
}

void LegendaryFishGradeSys::exit() { (void)storeAll(); }

void LegendaryFishGradeSys::reportStats() {
  CMemoryBuffer buffer(kReportBuffer);
  buffer.writeInt(kStatLegendaryRoom);
  // The listeners get a pointer to the live counters, so these may be cleared only after the event
  // has been fired.
  play::fire(play::statistics{buffer, this, &counters_, nullptr});
  counters_ = {};
}

void LegendaryFishGradeSys::on_item_composed(play::item_composed& composed) {
  if (composed.item_id == kHoopTorpedo) counters_.composeHoopTorpedoCount += composed.count;
}

// ---- player cache ----------------------------------------------------------------------

LegendaryFishGradeSys::player_ptr LegendaryFishGradeSys::getPlayer(i_game_player* player) {
  if (!player) return {};
  const auto id = static_cast<int32_t>(player->get_player_id());
  // The lambda runs only when nothing is cached. Its record is usable at once, and adopt later
  // brings in the stored values.
  return cache_.get(id, [&] {
    auto made = std::make_shared<PointsPlayer>();
    grade::take_profile(*made, *player, *made->viplv);
    // The day is part of the key the record is stored under, so a record kept past midnight is
    // still written to the day it was made for.
    made->genTime->set(today_midnight());
    made->isRobot->set(false);
    return made;
  });
}

void LegendaryFishGradeSys::adopt(PointsPlayer& record, PointsPlayer& stored) {
  // The stored record with what was gained meanwhile and the live identity.
  const int32_t gained = record.hatchPoints->get();
  // These values are copied out first because fromDocument below overwrites the whole record.
  const int32_t gained_bonus = record.bonus->get();
  const int32_t best = record.topHatchPoints->get();
  const std::string nickname = record.nickName->get();
  const signed char vip = record.viplv->get();
  const short head = record.headid->get();
  const short frame = record.frameid->get();
  // When the document does not fit, the record stays as it was, with everything gained meanwhile.
  // Otherwise the hatch fields come from the stored document, which is why no hatch may start
  // during the read.
  if (!record.fromDocument(stored.peek_bson(true))) return;
  // Sums are added and the best gain is compared: 500 stored and 40 gained give 540 hatch points,
  // while a stored best of 120 stays 120 against a new 40. A zero gain is skipped so that it does
  // not mark the field.
  if (gained != 0) record.hatchPoints->set(record.hatchPoints->get() + gained);
  if (gained_bonus != 0) record.bonus->set(record.bonus->get() + gained_bonus);
  if (best > record.topHatchPoints->get()) record.topHatchPoints->set(best);
  // The live identity wins over the stored one, and a field is marked only when the two differ.
  set_if_changed(*record.nickName, nickname);
  set_if_changed(*record.viplv, vip);
  set_if_changed(*record.headid, head);
  set_if_changed(*record.frameid, frame);
}

LegendaryFishGradeSys::player_ptr LegendaryFishGradeSys::newPlayer(int32_t player_id) {
  auto record = std::make_shared<PointsPlayer>();
  record->nickName->set(std::to_string(player_id));
  record->playerId->set(player_id);
  record->genTime->set(today_midnight());
  record->isRobot->set(false);
  record->headid->set(kDefaultHead);
  record->frameid->set(kDefaultFrame);
  cache_.put(player_id, record);
  return record;
}

bool LegendaryFishGradeSys::storePlayer(PointsPlayer& record) {
  const int32_t id = record.playerId->get();
  // The pointers are compared because the record passed in need not be the cached one; only the
  // cached record waits for the read, any other is written now.
  if (cache_.reading(id) && findPlayer(id).get() == &record) {
    (void)cache_.store(id);  // written when its stored record has been read
    return true;
  }
  return writePlayer(record);
}

bool LegendaryFishGradeSys::writePlayer(PointsPlayer& record) {
  // Nothing to write counts as success.
  if (!record.is_changed()) return true;
  return write_saved(record, tbl_brinemorLegendaryFishPlayer, record.saved_selector(), true, "LegendaryFishGradeSys::storePlayer");
}

bool LegendaryFishGradeSys::storeAll() {
  cache_.store_all();
  return true;
}

// ---- rank robots, corrections and queries ----------------------------------------------

LegendaryFishGradeSys::player_ptr LegendaryFishGradeSys::addRankRobot(int32_t player_id, const std::string& nickname,
                                                                      int32_t points) {
  if (player_id == 0) return {};
  // An id whose read is under way is refused as well, so a robot never replaces a player's record
  // before its stored form has arrived.
  if (findPlayer(player_id) || cache_.reading(player_id)) {
    get_logger()->infoFmt("巨鲲场 添加排行机器人失败 pid:%d ", player_id);
    return {};
  }
  get_logger()->infoFmt("巨鲲场 添加排行机器人 pid:%d points:%d", player_id, points);
  auto record = std::make_shared<PointsPlayer>();
  record->nickName->set(nickname);
  record->playerId->set(player_id);
  record->genTime->set(today_midnight());
  record->viplv->set(kRobotVip);
  record->headid->set(kDefaultHead);
  record->frameid->set(kDefaultFrame);
  record->isRobot->set(true);
  // hatchPoints stays 0, as the ranking goes by the best gain alone.
  record->topHatchPoints->set(points);
  // The record has to be in the cache first, since cache_.store finds it by id.
  cache_.put(player_id, record);
  (void)cache_.store(player_id);
  broadcastGradeRank(*record, nullptr);
  return record;
}

void LegendaryFishGradeSys::applyCheckPoints(int32_t player_id, int32_t value) {
  // A record being read takes the correction when its stored record is read.
  cache_.with(player_id, [this, player_id, value](const player_ptr& found) {
    // found is empty when neither the cache nor the database has a record. The new one is held by
    // the cache as well, so the reference passed to correct stays valid.
    correct(found ? *found : *newPlayer(player_id), value);
  });
}

void LegendaryFishGradeSys::correct(PointsPlayer& record, int32_t value) {
  // Set, not compared with the old value, so a correction can also lower the points; the list is
  // refreshed in either case.
  record.topHatchPoints->set(value);
  broadcastGradeRank(record, nullptr);
}

const Fish_JuKunPaiHangCFGData* LegendaryFishGradeSys::findRankReward(int place) const {
  for (const auto& [id, row] : Fish_JuKunPaiHangCFG::instance()->getMapData()) {
    // Both ends belong to the row: one from 4 to 10 holds places 4, 7 and 10.
    if (row.mType == 1 && row.mStartRank <= place && place <= row.mEndRank) return &row;
  }
  return nullptr;
}

void LegendaryFishGradeSys::insertRoomRank(const PointsRank& entry) {
  const int64_t day = yesterday_midnight();
  // The key and the document take their date from the same day, so both name the same player and
  // day whatever genTime the entry carries.
  const bson_doc key = bson_doc().add("genTime", bson_date{day * 1000}).add("playerId", entry.playerId);
  db_game* db = db_game::get_instance();
  // A refusal is logged and not passed on, so the caller goes on with the next place.
  if (!write_through(*db, db_worker::document_key(tbl_brinemorLegendaryFishRoomRank, key),
                     db_worker::write{db_worker::write::kind::insert, tbl_brinemorLegendaryFishRoomRank, key,
                                      room_rank_doc(entry, day), false, true})) {
    get_logger()->errorFmt("LegendaryFishGradeSys::insertRoomRank : %s", db->get_last_error().c_str());
  }
}

int32_t LegendaryFishGradeSys::getHatchPoints(int32_t player_id) const {
  const player_ptr record = findPlayer(player_id);
  // A result of 0 can mean no points as well as no cached record.
  return record ? record->hatchPoints->get() : 0;
}

// ---- event handlers --------------------------------------------------------------------

void LegendaryFishGradeSys::onPlayerEnterRoom(play::seat_asked& seat) {
  if (seat.flag != 0) return;  // another table of the same room
  i_game_player* host = seat.host_player;
  const fish_space::item_owner* logic = fish_space::item_owner_of(host);
  // Robots get no record by entering; theirs are made by addRankRobot.
  if (!logic || logic->get_room_id() != kLegendaryRoomId || host->is_robot()) return;
  // For a first visit this also starts the read of the stored record.
  const player_ptr record = getPlayer(host);
  if (!record) return;
  // The name and VIP level may have changed since the record was cached. Comparing first means
  // that entering again with the same values causes no write.
  set_if_changed(*record->nickName, host->get_nickname());
  set_if_changed(*record->viplv, static_cast<signed char>(logic->get_vip_level()));
}

}  // namespace fish_legendaryfish_grade
