// The night's settlement of the torpedo ranking: a chain of worker reads, one step after
// another, each kept in the day's torpedo_settlement document once its writes are
// answered, so that a stop anywhere settles each step once at the next start.
#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/systems/grade_rewards.h"
#include "game_brinemor/systems/torpedo_activity/torpedo_activity_records.h"
#include "game_brinemor/systems/torpedo_activity/torpedo_activity_sys.h"
#include "game_brinemor/tables/fish_torpedorankrewardcfg.h"
#include "game_brinemor/tables/fish_torpedorankshortlistedcfg.h"
#include "game_brinemor/tables/fish_torpedoranktype.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/module/game_interfaces.h"

namespace fish_torpedo_activity {

namespace {

constexpr int32_t kMailReason = 118;
constexpr time_t kDay = 24 * 3600;
// Must stay consecutive and in the order of kWeekSenderNames, because senderName finds its text at
// list - kWeekLists[0]; list 6, for instance, takes entry 6 - 5 = 1.
constexpr std::size_t kWeekLists[] = {5, 6, 7};

// The mails' text keys of a list.
struct list_texts {
  const char* title;
  const char* content;
};
// Indexed by the list number. Lists 5 and 6 share their texts, so only the sender name put into
// the mail tells the two apart.
constexpr list_texts kListTexts[TorpedoRank::kLists] = {
    {"OrdinaryTorpedoRewardTitle", "OrdinaryTorpedoRewardContent"},
    {"CuTurretRewardTitle", "CuTurretRewardContent"},
    {"SilverTurretRewardTitle", "SilverTurretRewardContent"},
    {"GoldTurretRewardTitle", "GoldTurretRewardContent"},
    {"DiamondTurretRewardTitle", "DiamondTurretRewardContent"},
    {"keyStandRewardTitle", "keyStandRewardContent"},
    {"keyStandRewardTitle", "keyStandRewardContent"},
    {"HappyWeeklyRankingTitle", "HappyWeeklyRankingContent"},
};
// The sender names of lists 0 to 4 by the day rank type 0 to 2, then of lists 5 to 7.
constexpr const char* kDaySenderNames[] = {"BH.HuanLe", "BH.ShuaiShen", "BH.YingXiong"};
constexpr const char* kWeekSenderNames[] = {"BH.GOLDHOOP_SINGLE", "BH.GOLDHOOP_TOTAL", "BH.WEEK"};
// The awarded kinds' names in the shortlist mails (UTF-8).
constexpr const char* kKindNames[kAwardKinds] = {"普通鱼雷", "青铜鱼雷", "白银鱼雷", "黄金鱼雷", "钻石鱼雷"};

// Seconds to the milliseconds of a BSON date: 86400 becomes 86400000. checkUnfinishedNight divides
// by 1000 to get the day back.
bson_date date_of(time_t day) { return bson_date{static_cast<int64_t>(day) * 1000}; }
// The one key of a day's progress document, used alike when the day opens, when a step is marked
// and when the night ends, so they all meet in the same document.
bson_doc night_query(time_t day) { return bson_doc().add("day", date_of(day)); }

void write_night(db_worker::write w) {
  // The key has to be built before w is moved into the write, which leaves its collection and
  // query unspecified.
  const std::string key = db_worker::document_key(w.collection, w.query);
  (void)write_through(*db_game::get_instance(), key, std::move(w));
}

// An insert that stands for the one document of its key: written again, still one.
void insert_keyed(const std::string& collection, const bson_doc& key, const bson_doc& doc) {
  write_night({db_worker::write::kind::insert, collection, key, doc});
}

// The rank's reward row of the list: the first in map order whose band holds it.
const Fish_TorpedoRankRewardCFGData* findRewardRow(std::size_t list, int rank) {
  for (const auto& [id, row] : Fish_TorpedoRankRewardCFG::instance()->getMapData()) {
    if (row.mRankType == static_cast<int>(list) && row.mStartRank <= rank && rank <= row.mEndRank) return &row;
  }
  // Without a row payRankList sends this place no mail, while recordRankHistory still writes its
  // history row.
  return nullptr;
}

// Flattens two parallel columns into item, count, item, count. The shorter column decides the
// length: items {5, 6} with counts {10} give {5, 10}, and item 6 is dropped.
std::vector<int32_t> reward_pairs(const std::vector<int>& items, const std::vector<int>& counts) {
  std::vector<int32_t> pairs;
  for (std::size_t i = 0; i < std::min(items.size(), counts.size()); ++i) {
    pairs.push_back(items[i]);
    pairs.push_back(counts[i]);
  }
  return pairs;
}

// Whether a date after `day` up to `today` is a Monday (the week's lists are due).
bool spans_monday(time_t day, time_t today) {
  // Starts at the day after the settled one, so a settled Sunday checked on Monday is due, and a
  // settled Monday checked on Tuesday is not. A Saturday found on Tuesday is due too, as Monday
  // lies between. Seven days cover each weekday, so a longer gap needs no more turns. The half
  // days put the test at noon, where a clock change of an hour can't move it to a neighbouring
  // date.
  for (time_t d = day + kDay; d <= today + kDay / 2 && d <= day + 7 * kDay; d += kDay) {
    if (weekday_of(d + kDay / 2) == 1) return true;
  }
  return false;
}

// The rank type comes from the weekday of the given day, taken at noon against clock changes; a
// weekday without a row counts as type 0.
int32_t rank_type_of(time_t day) {
  const Fish_TorpedoRankTypeData* row = Fish_TorpedoRankType::instance()->getData(weekday_of(day + kDay / 2));
  return row ? row->mRankType : 0;
}

}  // namespace

// ---- the start -------------------------------------------------------------------------

void TorpedoActivitySys::checkUnfinishedNight() {
  // Other servers read no progress document and count as checked at once; markOpened likewise
  // writes none for them.
  if (!is_default_server()) {
    startChecked_ = true;
    return;
  }
  startAsking_ = true;
  // The answer may come after this object is gone. The lambda therefore holds a weak pointer to
  // alive_ and touches no member until that has proved the object still exists. The other answers
  // in this file follow the same rule.
  auto answer = [this, alive = std::weak_ptr<char>(alive_)](bool ok, std::vector<bson_doc> found) {
    if (alive.expired()) return;
    startAsking_ = false;
    // A failed read leaves startChecked_ false, which is what lets the question be asked again.
    if (!ok) {
      get_logger()->error("TorpedoActivitySys: the settlement progress was not read; asked again at the next check");
      return;
    }
    // Set before the content is looked at, so that an empty collection or a document without a
    // usable day also counts as answered.
    startChecked_ = true;
    if (found.empty()) return;
    const bson_doc& last = found.front();
    const std::optional<bson_elem> day = last.get("day");
    if (!day || day->type() != BSON_TYPE_DATE_TIME) return;
    const time_t settled = static_cast<time_t>(day->date_ms() / 1000);
    const time_t today = static_cast<time_t>(today_midnight());
    // A document of today belongs to the day markOpened has just begun, not to a night left
    // unfinished.
    if (settled >= today) return;
    std::vector<std::string> done;
    if (const std::optional<bson_elem> steps = last.get("done"); steps && steps->type() == BSON_TYPE_ARRAY) {
      const bson_doc kept = steps->sub_doc();
      for (const bson_elem& step : kept.elements()) {
        if (step.type() == BSON_TYPE_UTF8) done.push_back(step.utf8());
      }
    }
    // Either of these is the last step of its plan, and marks are written in plan order, so one of
    // them present means the whole night was settled.
    const bool finished = std::find(done.begin(), done.end(), kNightReset) != done.end() ||
                          std::find(done.begin(), done.end(), kNightWipe) != done.end();
    if (finished) return;
    // Both go back to the unfinished day before its steps run: payRankList picks the sender name
    // by curRankType_, which must be the type of the day being settled. resetDay later moves it on
    // to today's type.
    activityDay_ = settled;
    curRankType_ = rank_type_of(settled);
    beginNight(settled, spans_monday(settled, today), std::move(done), true);
  };
  // Sorted by day downwards with a limit of one, so only the latest day is looked at.
  read_sorted_later(*db_game::get_instance(), tbl_torpedo_settlement, bson_doc(), bson_doc().add("day", -1), 1,
                    std::move(answer));
}

// Creates the day's document with an empty done list, which is what checkUnfinishedNight finds
// after a stop. $setOnInsert acts only on a new document, so opening again on the same day keeps
// the marks already there.
void TorpedoActivitySys::markOpened() {
  if (!is_default_server()) return;
  write_night({db_worker::write::kind::update, tbl_torpedo_settlement, night_query(activityDay_),
               bson_doc().add("$setOnInsert", bson_doc().add_array("done", bson_doc()))});
}

// ---- the chain -------------------------------------------------------------------------

void TorpedoActivitySys::beginNight(time_t day, bool week, std::vector<std::string> done, bool restarted) {
  // Starts from a blank chain so that no position or flag of an earlier night remains. The plan
  // then has seven steps on an ordinary night (five lists, shortlist, reset) and eight when the
  // week is due (five lists, shortlist, week, wipe). The step that clears the records must come
  // last, since the steps before it read their winners from them.
  night_ = night_chain{};
  night_.active = true;
  night_.restarted = restarted;
  night_.day = day;
  night_.done = std::move(done);
  for (const char* step : kNightRankSteps) night_.plan.emplace_back(step);
  night_.plan.emplace_back(kNightShortlist);
  if (week) {
    night_.plan.emplace_back(kNightWeek);
    night_.plan.emplace_back(kNightWipe);
  } else {
    night_.plan.emplace_back(kNightReset);
  }
  get_logger()->info("欢乐炸开始结算");
  if (restarted) {
    get_logger()->infoFmt("TorpedoActivitySys: the night of %lld was not settled to its end; its missing steps run now",
                          static_cast<long long>(day));
  }
}

void TorpedoActivitySys::runNight() {
  // Can be called repeatedly: while a step waits for its answers, a further call does nothing, so
  // no step is started twice.
  if (!night_.active || night_.running) return;
  night_.failed = false;
  // Passes over steps marked before a restart as well as those of this run. A failed step is never
  // added to done, so the loop stops at it again.
  while (night_.next < night_.plan.size() &&
         std::find(night_.done.begin(), night_.done.end(), night_.plan[night_.next]) != night_.done.end()) {
    ++night_.next;
  }
  if (night_.next == night_.plan.size()) {
    endNight();
    return;
  }
  const std::string step = night_.plan[night_.next];
  // A step's mark is written only after its mails and rows, so a stop between the two makes the
  // step run again. Only the first step run after a restart can be in that position, hence one
  // warning per night.
  if (night_.restarted && !night_.warned) {
    night_.warned = true;
    get_logger()->warnFmt("TorpedoActivitySys: step %s of the night of %lld runs again after a stop; its mails may "
                          "go out a second time",
                          step.c_str(), static_cast<long long>(night_.day));
  }
  // Set before the step starts, because the step's own answers clear it again.
  night_.running = true;
  runStep(step);
}

void TorpedoActivitySys::runStep(const std::string& step) {
  // The five daily lists are matched by name; the last branch below takes the one name left in a
  // plan, the reset.
  for (std::size_t list = 0; list < kAwardKinds; ++list) {
    if (step == kNightRankSteps[list]) {
      if (list == 0) get_logger()->info("开始结算排行奖励");
      settleRankList(list, step, true);
      return;
    }
  }
  if (step == kNightShortlist) {
    settleShortlisted(step);
  } else if (step == kNightWeek) {
    settleWeekLists(step);
  } else if (step == kNightWipe) {
    wipeRecords(step);
  } else {
    resetDay(step);
  }
}

void TorpedoActivitySys::stepDone(const std::string& step) {
  // A sorted read is carried out after every write posted before it: its answer says the
  // step's writes are answered.
  auto answered = [this, alive = std::weak_ptr<char>(alive_), step](bool, std::vector<bson_doc>) {
    // Checks the night as well as the object, as the chain may have been dropped while the read
    // was under way.
    if (alive.expired() || !night_.active) return;
    // $addToSet keeps the step's name once even when the same mark is written again after a
    // repeat.
    write_night({db_worker::write::kind::update, tbl_torpedo_settlement, night_query(night_.day),
                 bson_doc().add("$addToSet", bson_doc().add("done", step))});
    // The name must be in done and running cleared before runNight is called: otherwise it would
    // return at once or choose the same step again.
    night_.done.push_back(step);
    night_.running = false;
    runNight();
  };
  read_sorted_later(*db_game::get_instance(), tbl_torpedo_settlement, night_query(night_.day), bson_doc(), 1,
                    std::move(answered));
}

// Leaves next and done as they are and only frees the chain, so the next runNight starts the same
// step from its beginning. None of the steps that can fail writes anything before its reads are
// in.
void TorpedoActivitySys::stepFailed(const std::string& step) {
  get_logger()->errorFmt("TorpedoActivitySys: step %s of the night's settlement not read; asked again at the next "
                         "check",
                         step.c_str());
  night_.running = false;
  night_.failed = true;
}

void TorpedoActivitySys::endNight() {
  // Behind the last mark: the state changes once every write of the night is answered.
  auto answered = [this, alive = std::weak_ptr<char>(alive_)](bool, std::vector<bson_doc>) {
    if (alive.expired()) return;
    // The chain is cleared before the state changes, so that settlingNight is already false when
    // leaveSettling runs.
    night_ = night_chain{};
    leaveSettling();
    get_logger()->info("欢乐炸结算完毕");
  };
  // Keeps runNight from asking for the end a second time while this read is pending.
  night_.running = true;
  read_sorted_later(*db_game::get_instance(), tbl_torpedo_settlement, night_query(night_.day), bson_doc(), 1,
                    std::move(answered));
}

// ---- the steps -------------------------------------------------------------------------

const std::string& TorpedoActivitySys::senderName(int32_t day_rank_type, std::size_t list) {
  // Only the daily lists depend on the rank type. Lists 5 to 7 use 0 in its place, so list 6 has
  // the single key (0, 6) whatever the day.
  const auto key = std::make_pair(list < kAwardKinds ? day_rank_type : 0, list);
  auto kept = senderNames_.find(key);
  if (kept != senderNames_.end()) return kept->second;
  const char* name_key = nullptr;
  if (list >= kWeekLists[0]) {
    name_key = kWeekSenderNames[list - kWeekLists[0]];
  } else if (day_rank_type >= 0 && day_rank_type < static_cast<int32_t>(std::size(kDaySenderNames))) {
    name_key = kDaySenderNames[day_rank_type];
  }
  i_game_ehandler* host = host_handler();
  const char* text = name_key && host ? host->get_text(name_key) : nullptr;
  // A missing text is kept as an empty one. The returned reference stays valid when more names are
  // added, since a std::map does not move its elements.
  return senderNames_.emplace(key, text ? text : "").first->second;
}

// The cursor is a copy and is reset first, so the caller's can be walked again by payRankList.
void TorpedoActivitySys::recordRankHistory(std::size_t list, int32_t second_rank_type, TorpedoRankCursor cursor) {
  const bson_date day = date_of(night_.day);
  for (cursor.reset(); cursor.hasNext(); cursor.next()) {
    const TorpedoRankEntry& entry = cursor.current();
    // List, place and settled day name one row, so a step that runs again after a stop does not
    // add a second row for the same place.
    const bson_doc key = bson_doc()
                             .add("rankType", static_cast<int>(list))
                             .add("rank", cursor.rank())
                             .add("genTime", day);
    const bson_doc doc = bson_doc()
                             .add("genTime", day)
                             .add("playerId", entry.playerId)
                             .add("nickName", entry.nickName)
                             .add("maxGold", entry.gold)
                             .add("useCount", entry.useCount)
                             .add("rank", cursor.rank())
                             .add("vipLevel", static_cast<int>(entry.vipLevel))
                             .add("rankType", static_cast<int>(list))
                             .add("rankType2", second_rank_type)
                             .add("gender", static_cast<int>(entry.gender));
    insert_keyed(tbl_TorpedoRank, key, doc);
  }
}

void TorpedoActivitySys::payRankList(std::size_t list, TorpedoRankCursor cursor, bool lowers_contribution) {
  const std::string& sender_name = senderName(curRankType_, list);
  std::vector<grade::rewarded_place> places;
  for (cursor.reset(); cursor.hasNext(); cursor.next()) {
    const Fish_TorpedoRankRewardCFGData* row = findRewardRow(list, cursor.rank());
    if (!row) continue;
    grade::rewarded_place place{cursor.current().playerId, cursor.rank(), reward_pairs(row->mRewardList, row->mRewardCount),
                                {}};
    // The number of arguments changes with the sender name: for place 3 the content gets the name
    // and 3, or 3 alone when there is no name, and then the title gets none.
    if (sender_name.empty()) {
      place.content_args = {int64_t{cursor.rank()}};
    } else {
      place.content_args = {sender_name, int64_t{cursor.rank()}};
      place.title_args = {sender_name};
    }
    places.push_back(std::move(place));
  }
  grade::reward_mail_texts texts{kListTexts[list].title, "Mail_From", kListTexts[list].content, kMailReason};
  texts.fixed_key = std::string();
  texts.lowers_contribution = lowers_contribution;
  (void)grade::send_reward_mails(texts, places);
}

void TorpedoActivitySys::settleRankList(std::size_t list, const std::string& step, bool lowers_contribution) {
  const time_t day = night_.day;
  const int32_t second_rank_type = rank_type_of(day);
  // History and mails come before stepDone, whose read must be queued behind their writes for the
  // mark to mean that they are done.
  auto settle = [this, list, step, lowers_contribution, second_rank_type](const TorpedoRankCursor& ranked) {
    recordRankHistory(list, second_rank_type, ranked);
    payRankList(list, ranked, lowers_contribution);
    stepDone(step);
  };
  auto answered = [this, alive = std::weak_ptr<char>(alive_), list, step, settle](bool ok, const rank_entries_ptr& read) {
    if (alive.expired() || !night_.active) return;
    if (!ok) {
      stepFailed(step);
      return;
    }
    // Ranks the entries this read brought, cut to maxRewardRank_ places.
    TorpedoRankCursor ranked;
    ranked.init(maxRewardRank_, read);
    settle(ranked);
  };
  // Without the day's rows the list settles what it holds.
  if (!rank_->refresh(list, maxRewardRank_, day, answered)) settle(rank_->cursor(list, maxRewardRank_));
}

void TorpedoActivitySys::settleShortlisted(const std::string& step) {
  get_logger()->info("开始结算入围奖励");
  // The five kinds' reads, one after another; the mails once all are in.
  auto found = std::make_shared<std::array<std::vector<bson_doc>, kAwardKinds>>();
  // The reader is kept behind a shared pointer so that each answer can call it again for the next
  // kind.
  auto read_kind = std::make_shared<std::function<void(std::size_t)>>();
  auto pay = [this, found, step] {
    for (std::size_t k = 0; k < kAwardKinds; ++k) {
      std::vector<int32_t> rewards;
      // The table's ids start at 1, so kind 0 takes row 1. Without a row the rewards stay empty,
      // but the places and their rows are still made.
      if (const auto* row = Fish_TorpedoRankShortlistedCFG::instance()->getData(static_cast<int>(k) + 1)) {
        rewards = reward_pairs(row->mRewardList, row->mRewardCount);
      }
      std::vector<grade::rewarded_place> places;
      for (const bson_doc& doc : (*found)[k]) {
        if (!doc.has_field("playerId")) continue;
        const int32_t player_id = low_bits(doc, "playerId");
        // Place 0, as these awards have no ranking; the kind's name fills both the title and the
        // content.
        places.push_back(grade::rewarded_place{player_id, 0, rewards, {std::string(kKindNames[k])},
                                               {std::string(kKindNames[k])}});
        std::string nickname;
        if (const std::optional<bson_elem> nick = doc.get("nickName"); nick && nick->type() == BSON_TYPE_UTF8) {
          nickname = nick->utf8();
        }
        // One row per kind, player and day, so a repeated step adds no second one.
        const bson_doc key = bson_doc()
                                 .add("torpedoType", static_cast<int>(k))
                                 .add("playerId", player_id)
                                 .add("genTime", date_of(night_.day));
        insert_keyed(tbl_TorpedoGuarantee, key,
                     bson_doc()
                         .add("genTime", date_of(night_.day))
                         .add("playerId", player_id)
                         .add("nickName", nickname)
                         .add("score", low_bits(doc, kTorpedoKinds[k].top_field()))
                         .add("torpedoType", static_cast<int>(k)));
      }
      grade::reward_mail_texts texts{"shortlistedTitle", "Mail_From", "shortlistedReward", kMailReason};
      texts.fixed_key = std::string();
      texts.lowers_contribution = false;
      (void)grade::send_reward_mails(texts, places);
    }
    stepDone(step);
  };
  // Each pending read holds the chain; the chain holds itself only weakly.
  *read_kind = [this, alive = std::weak_ptr<char>(alive_), found, chain = std::weak_ptr(read_kind), pay,
                step](std::size_t k) {
    if (k == kAwardKinds) {
      pay();
      return;
    }
    // This strong pointer goes into the answer and keeps the reader alive until it has run.
    // Holding it in the reader itself would be a cycle that is never freed.
    auto read_kind = chain.lock();
    auto answered = [this, alive, found, read_kind, k, step](bool ok, std::vector<bson_doc> docs) {
      if (alive.expired() || !night_.active) return;
      // Nothing has been paid yet, so the kinds already read are simply dropped and the step
      // begins again at kind 0.
      if (!ok) {
        stepFailed(step);
        return;
      }
      (*found)[k] = std::move(docs);
      (*read_kind)(k + 1);
    };
    // Takes the stored records whose award state for this kind is 1, in order of player id.
    read_sorted_later(*db_game::get_instance(), tbl_torpedo_activity, bson_doc().add(award_field(k), 1),
                      bson_doc().add("playerId", 1), 0, std::move(answered));
  };
  (*read_kind)(0);
}

void TorpedoActivitySys::settleWeekLists(const std::string& step) {
  get_logger()->info("周一 开始结算定海神针排行奖励");
  auto read = std::make_shared<std::array<TorpedoRankCursor, std::size(kWeekLists)>>();
  // Each pending read holds the chain; the chain holds itself only weakly.
  auto next = std::make_shared<std::function<void(std::size_t)>>();
  *next = [this, alive = std::weak_ptr<char>(alive_), read, chain = std::weak_ptr(next), step](std::size_t i) {
    // Reached only when all three lists are read, so a failed read leaves no list half settled.
    // The histories of all three are written before the first mail.
    if (i == std::size(kWeekLists)) {
      for (std::size_t j = 0; j < std::size(kWeekLists); ++j) recordRankHistory(kWeekLists[j], 0, (*read)[j]);
      for (std::size_t j = 0; j < std::size(kWeekLists); ++j) payRankList(kWeekLists[j], (*read)[j], false);
      stepDone(step);
      return;
    }
    // i is a position in kWeekLists, not a list number: 0 stands for list 5.
    const std::size_t list = kWeekLists[i];
    auto next = chain.lock();
    auto answered = [this, alive, read, next, i, step](bool ok, const rank_entries_ptr& entries) {
      if (alive.expired() || !night_.active) return;
      if (!ok) {
        stepFailed(step);
        return;
      }
      (*read)[i].init(maxRewardRank_, entries);
      (*next)(i + 1);
    };
    // When no read was started, the list is taken from what is held and the chain goes on within
    // this same call.
    if (!rank_->refresh(list, maxRewardRank_, night_.day, answered)) {
      (*read)[i] = rank_->cursor(list, maxRewardRank_);
      (*next)(i + 1);
    }
  };
  (*next)(0);
}

void TorpedoActivitySys::wipeRecords(const std::string& step) {
  db_worker::write w{db_worker::write::kind::remove, tbl_torpedo_activity, bson_doc(), bson_doc()};
  // Together with the empty query this removes the records of all players, the gold-hoop fields
  // and weekly coin included, so the new week starts from nothing.
  w.just_one = false;
  write_night(std::move(w));
  for (change_list& list : changes_) list.clear();
  stepDone(step);
}

void TorpedoActivitySys::resetDay(const std::string& step) {
  // Uses today's date and not the settled night's: the cleared records belong to the day now
  // beginning.
  const Fish_TorpedoRankTypeData* today = Fish_TorpedoRankType::instance()->getData(weekday_of(
      static_cast<time_t>(today_midnight()) + kDay / 2));
  curRankType_ = today ? today->mRankType : 0;
  bson_doc cleared;
  // Only the awarded kinds are cleared. The gold-hoop fields and the weekly coin must last until
  // the week's lists are settled, and wipeRecords then removes them. $unset ignores the zeros
  // given here.
  for (std::size_t k = 0; k < kAwardKinds; ++k) cleared.add(kTorpedoKinds[k].value_field(), 0);
  for (std::size_t k = 0; k < kAwardKinds; ++k) cleared.add(kTorpedoKinds[k].count_field(), 0);
  for (std::size_t k = 0; k < kAwardKinds; ++k) cleared.add(kTorpedoKinds[k].top_field(), 0);
  for (std::size_t k = 0; k < kAwardKinds; ++k) cleared.add(award_field(k), 0);
  db_worker::write w{db_worker::write::kind::update, tbl_torpedo_activity,
                     bson_doc().add("playerId", bson_doc().add("$ne", 0)),
                     bson_doc().add("$unset", cleared).add("$set", bson_doc().add("curRankType", curRankType_))};
  // Upsert off: a night without documents inserts none.
  w.upsert = false;
  // Without it the update would stop at the first matching record.
  w.multi = true;
  write_night(std::move(w));
  // Empties change lists 0 to 4 only; lists 5 to 7 keep their entries until the weekly wipe.
  for (std::size_t k = 0; k < kAwardKinds; ++k) changes_[kTorpedoKinds[k].change_list].clear();
  stepDone(step);
}

}  // namespace fish_torpedo_activity
