// The grade rooms' saved records, declared as field lists, read the documents the rooms
// wrote before them: every value is taken, and a whole write gives back the same document,
// with the same field names, kinds and order; and the settled places' documents, written
// from field lists over the rank entries, keep the form the rooms wrote by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "game_brinemor/systems/armedshark_grade/armedshark_grade_records.h"
#include "game_brinemor/systems/dragon_grade/dragon_grade_records.h"
#include "game_brinemor/systems/high_grade/high_grade_records.h"
#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_records.h"
#include "game_brinemor/systems/medium_grade/medium_grade_records.h"
#include "game_brinemor/systems/mythical_grade/mythical_grade_records.h"
#include "game_brinemor/systems/ticket_grade/ticket_grade_records.h"
#include "sshare/db/bson_doc.h"
#include "sshare/db/game_object.h"

namespace grade_saved_records_test {
namespace {

// Scales whole seconds to the milliseconds that a BSON date counts, so at(kDay) holds
// 1773072000000. The parameter is 64-bit, so the product is too; in 32 bits it would overflow.
bson_date at(int64_t seconds) { return bson_date{seconds * 1000}; }
constexpr int64_t kDay = 1773072000;  // a local midnight

// An array of the element documents, keyed "0", "1", ...
bson_doc array_of(std::initializer_list<bson_doc> elements) {
  bson_array_builder array;
  for (const bson_doc& element : elements) array.push(element);
  return array.doc();
}

// One case of the read-and-write-back test: a label, a way to make an empty record, and the
// document that record has to take and give back. The records are of unrelated room types, so they
// are handled only through their common base, game_object.
struct stored_form {
  const char* room;
  // A factory and not a ready record, so the test gets a fresh one with nothing set before the
  // read; a field the read missed then can't hold the right value from elsewhere.
  std::function<std::shared_ptr<game_object>()> make;
  bson_doc written;  // as the room wrote it whole
};

// Builds the table of stored documents, one row per record type. The order of the add calls is
// part of what is tested, so don't sort or group them: the weekly record starts with week and has
// no genTime, while the ticket record starts with playerId and has genTime in tenth place.
std::vector<stored_form> forms() {
  // The literals fix the kinds as well as the values: plain ints, bools, strings, dates, one
  // fraction (leftPlayTime, 42.5) and, for the dragon palace and the ticket room, arrays of small
  // documents. Writing a number as another kind here changes the form the record is held to.
  return {
      {"giant shark", [] { return std::make_shared<fish_armedshark_grade::ArmedSharkPlayer>(); },
       bson_doc()
           .add("genTime", at(kDay))
           .add("playerId", 7001)
           .add("dailyTopCards", 197121)
           .add("dailyTopCardType", 4)
           .add("dailyTopCardCount", 2)
           .add("dailyTopBomb", 300)
           .add("dailyBasePoints", 1000)
           .add("dailyExPoints", 200)
           .add("dailyTotalPoints", 1500)
           .add("lotteryCardCount", 3)
           .add("pointModifyTime", at(kDay + 3600))
           .add("isRobot", false)
           .add("vip", 3)
           .add("headid", 1301)
           .add("frameid", 1498)
           .add("nickName", "shark")},
      {"mythical beasts", [] { return std::make_shared<fish_mythical_grade::PointsRankPlayer>(); },
       bson_doc()
           .add("genTime", at(kDay))
           .add("pointModifyTime", at(kDay + 60))
           .add("playerId", 7002)
           .add("zhuQuePoints", 60)
           .add("caiShenPoints", 5)
           .add("baiHuPoints", 10)
           .add("totalPoints", 75)
           .add("receivedPointsAwardCount", 2)
           .add("viplv", 4)
           .add("isRobot", true)
           .add("headid", 11)
           .add("frameid", 12)
           .add("nickName", "beast")},
      {"medium", [] { return std::make_shared<fish_medium_grade::PointsRankPlayer>(); },
       bson_doc()
           .add("genTime", at(kDay))
           .add("pointModifyTime", at(kDay + 60))
           .add("singleModifyTime", at(kDay + 120))
           .add("playerId", 7003)
           .add("points", 500)
           .add("singleMax", 50)
           .add("viplv", 2)
           .add("isRobot", false)
           .add("headid", 1300)
           .add("frameid", 1499)
           .add("nickName", "medium")},
      {"legendary kun", [] { return std::make_shared<fish_legendaryfish_grade::PointsPlayer>(); },
       bson_doc()
           .add("genTime", at(kDay))
           .add("modifyTime", at(kDay + 3600))
           .add("playerId", 7004)
           .add("viplv", 4)
           .add("bonus", 5)
           .add("hatchIndex", 2)
           .add("hatchEggCount", 3)
           .add("hatchEndTime", at(kDay + 7200))
           .add("hatchPoints", 40)
           .add("isRobot", false)
           .add("topHatchPoints", 90)
           .add("headid", 21)
           .add("frameid", 22)
           .add("nickName", "kun")},
      {"dragon palace", [] { return std::make_shared<fish_dragon_grade::DragonPlayer>(); },
       bson_doc()
           .add("genTime", at(kDay))
           .add("modifyTime", at(kDay + 90))
           .add("playerId", 7005)
           .add("dimensity", 700)
           .add("todayDimensity", 300)
           .add("weekDimensityHistory", 1200)
           .add("weekCount", 2901)
           .add("headid", 31)
           .add("frameid", 32)
           .add("todayExchangeCount", 2)
           .add("m_todayExchangeCountEx", 1)
           .add("todayExchangeCountLv", 3)
           .add("vipLevel", 5)
           .add("isRobot", false)
           .add("nickName", "dragon")
           .add_array("exchangeInfoList", array_of({bson_doc().add("exchangeId", 4).add("count", 2),
                                                    bson_doc().add("exchangeId", 9).add("count", 1)}))
           .add_array("dragonSlayer_checks", array_of({bson_doc().add("check_id", 3).add("check_value", 2)}))},
      {"senior, daily", [] { return std::make_shared<fish_high_grade::HighGradeDailyPlayer>(); },
       bson_doc()
           .add("genTime", at(kDay))
           .add("modifyTime", at(kDay + 30))
           .add("playerId", 7006)
           .add("fishScore", 40)
           .add("monkeyScore", 60)
           .add("rankScore", 100)
           .add("headid", 41)
           .add("frameid", 42)
           .add("viplv", 6)
           .add("isRobot", true)
           .add("nickName", "senior")},
      {"senior, weekly", [] { return std::make_shared<fish_high_grade::HighGradeWeeklyPlayer>(); },
       bson_doc()
           .add("week", 2901)
           .add("modifyTime", at(kDay + 30))
           .add("playerId", 7006)
           .add("fishScore", 400)
           .add("monkeyScore", 600)
           .add("rankScore", 1000)
           .add("headid", 41)
           .add("frameid", 42)
           .add("viplv", 6)
           .add("isRobot", false)
           .add("nickName", "senior")},
      {"ticket", [] { return std::make_shared<fish_ticket_grade::PointsRankPlayer>(); },
       bson_doc()
           .add("playerId", 7007)
           .add("leftPlayTime", 42.5)
           .add("dailyTicket", 7)
           .add("lastlastRechargeRecordTime", at(kDay - 2 * 86400))
           .add("lastlastRechargeRecordCount", 10)
           .add("lastRechargeRecordTime", at(kDay - 86400))
           .add("lastRechargeRecordCount", 20)
           .add("curRechargeTime", at(kDay))
           .add("curRechargeCount", 30)
           .add("genTime", at(kDay))
           .add_array("questCheck", array_of({bson_doc().add("QuestId", 1).add("Count", 0).add("Received", true),
                                              bson_doc().add("QuestId", 2).add("Count", 3).add("Received", false)}))
           .add("nickName", "ticket")},
  };
}

// Runs each stored form through a round trip: an empty record reads the document, then writes
// itself whole, and the two documents are compared. A field missing from a record's list, renamed,
// moved or given another kind shows up as a difference, and that would mean saved data no longer
// matches the record.
TEST(GradeSavedRecords, ADocumentWrittenBeforeTheFieldListsIsReadAndWrittenBackAsItWas) {
  // The vector that forms() returns is a temporary, but the range-for keeps it alive until the
  // loop ends, so the reference to each row stays valid.
  for (const stored_form& form : forms()) {
    SCOPED_TRACE(form.room);
    const std::shared_ptr<game_object> record = form.make();
    // A refused read ends the test here, since comparing an unread record would say nothing. The
    // comparison below is an EXPECT, so one room's difference still lets the rooms after it be
    // checked.
    ASSERT_TRUE(record->from_bson(form.written));
    // The argument true asks for the whole document and not just for changed fields; the record
    // was only read, so a write of changes could not be compared with the full form.
    const bson_doc again = record->peek_bson(true);
    EXPECT_EQ(again, form.written) << again.to_json() << "\n" << form.written.to_json();
  }
}

// The settled places' documents, written from field lists, keep the form the rooms wrote
// by hand: the period first, then the same names, int32 numbers and order.
TEST(GradeSavedRecords, ASettledPlaceIsWrittenWithItsFormerNamesKindsAndOrder) {
  // The entry is filled by hand, each number different from the others, so two fields exchanged in
  // the field list can't pass unnoticed. The points also agree with each other: 1000 + 200 + 300 =
  // 1500.
  fish_armedshark_grade::PointsRank shark;
  shark.playerId = 7001;
  shark.nickName = "shark";
  shark.rank = 2;
  shark.vip = 3;
  shark.headid = 1301;
  shark.frameid = 1498;
  shark.dailyTotalPoints = 1500;
  shark.dailyBasePoints = 1000;
  shark.dailyExPoints = 200;
  shark.dailyTopBomb = 300;
  shark.dailyTopCards = 197121;
  // This room's settled document is the shortest: it stops after totalPoints and carries no headid
  // or frameid, so none are set here.
  fish_mythical_grade::PointsRank beast;
  beast.playerId = 7002;
  beast.nickName = "beast";
  beast.rank = 1;
  beast.vip = 4;
  beast.totalPoints = 75;
  // The entry's viplv is expected in the document under the name vip, so the member's name and the
  // stored name differ on purpose in this test's table.
  fish_legendaryfish_grade::PointsRank kun;
  kun.playerId = 7004;
  kun.nickName = "kun";
  kun.rank = 3;
  kun.viplv = 4;
  kun.hatchPoints = 40;
  kun.topHatchPoints = 90;
  // Two more names differ between entry and document: points is stored as gainDimensity, and the
  // day is stored as balanceTime where the other rooms have genTime. The period here is two
  // fields, balanceTime and weekCount, and both come before the player.
  fish_dragon_grade::PointsRank dragon;
  dragon.playerId = 7005;
  dragon.nickName = "dragon";
  dragon.rank = 5;
  dragon.weekCount = 2901;
  dragon.points = 1200;
  dragon.vipLevel = 5;
  dragon.headid = 31;
  dragon.frameid = 32;
  // Pairs what a room's function makes from its entry with the same document spelled out by hand,
  // so one loop can compare the four rooms.
  struct settled_form {
    const char* room;
    bson_doc written;
    bson_doc before;  // as the room wrote it by hand
  };
  // The functions get the day in plain seconds, while the expected documents hold it as a date in
  // milliseconds, so the conversion is tested too. Keep the dragon palace as the fourth row,
  // because the read-back below takes it by index.
  const settled_form forms[] = {
      {"giant shark", fish_armedshark_grade::settled_rank_doc(shark, kDay),
       bson_doc()
           .add("genTime", at(kDay))
           .add("playerId", 7001)
           .add("nickName", "shark")
           .add("rank", 2)
           .add("vip", 3)
           .add("headid", 1301)
           .add("frameid", 1498)
           .add("dailyTotalPoints", 1500)
           .add("dailyBasePoints", 1000)
           .add("dailyExPoints", 200)
           .add("dailyTopBomb", 300)
           .add("dailyTopCards", 197121)},
      {"mythical beasts", fish_mythical_grade::settled_rank_doc(beast, kDay),
       bson_doc()
           .add("genTime", at(kDay))
           .add("playerId", 7002)
           .add("nickName", "beast")
           .add("rank", 1)
           .add("vip", 4)
           .add("totalPoints", 75)},
      {"legendary kun", fish_legendaryfish_grade::room_rank_doc(kun, kDay),
       bson_doc()
           .add("genTime", at(kDay))
           .add("playerId", 7004)
           .add("nickName", "kun")
           .add("rank", 3)
           .add("vip", 4)
           .add("hatchPoints", 40)
           .add("topHatchPoints", 90)},
      {"dragon palace", fish_dragon_grade::settled_rank_doc(dragon, kDay),
       bson_doc()
           .add("balanceTime", at(kDay))
           .add("weekCount", 2901)
           .add("playerId", 7005)
           .add("nickName", "dragon")
           .add("rank", 5)
           .add("gainDimensity", 1200)
           .add("vipLevel", 5)
           .add("headid", 31)
           .add("frameid", 32)},
  };
  for (const settled_form& form : forms) {
    SCOPED_TRACE(form.room);
    // On a mismatch both documents are printed as JSON, the made one first, so a difference in
    // name or order can be read from the test's output.
    EXPECT_EQ(form.written, form.before) << form.written.to_json() << "\n" << form.before.to_json();
  }
  // And the dragon palace reads such a document back into the entry.
  const fish_dragon_grade::PointsRank read = fish_dragon_grade::rank_entry_of(forms[3].written);
  // Reading back has to undo the renaming done on writing: gainDimensity 1200 returns as points.
  // Index 3 is the dragon palace's row, and the document read is the one its own function made, so
  // these checks cover a full trip from entry to document and back.
  EXPECT_EQ(read.playerId, 7005);
  EXPECT_EQ(read.nickName, "dragon");
  EXPECT_EQ(read.rank, 5);
  EXPECT_EQ(read.weekCount, 2901);
  EXPECT_EQ(read.points, 1200);
  EXPECT_EQ(read.vipLevel, 5);
  EXPECT_EQ(read.headid, 31);
  EXPECT_EQ(read.frameid, 32);
}

// Each record's read query and writer's selector, from its key declaration, byte for byte
// the documents the rooms asked for when they wrote them by hand.
TEST(GradeSavedRecordKeys, TheReadQueryAndTheSelectorAreTheDocumentsTheRoomsWroteByHand) {
  // The key fields are set in seconds, yet the expected documents hold a date of day * 1000, so
  // both the query and the selector must convert the time themselves.
  const int64_t day = 1773072000;  // a local midnight
  // Copies the raw BSON into a string. The length is passed because BSON has zero bytes inside, at
  // which a plain C string would stop. Comparing bytes catches what a comparison of values could
  // miss: {playerId: 7} takes 19 bytes with a 32-bit number and 23 with a 64-bit one, and
  // exchanged keys change the bytes as well.
  const auto bytes = [](const bson_doc& doc) {
    return std::string(reinterpret_cast<const char*>(bson_get_data(doc.raw())), doc.raw()->len);
  };
  const bson_doc id_only = bson_doc().add("playerId", 7);
  // The day comes first here because the medium and legendary kun rooms ask in that order; the
  // byte comparison would reject the same two keys the other way round.
  const bson_doc day_then_id = bson_doc().add("genTime", bson_date{day * 1000}).add("playerId", 7);

  fish_armedshark_grade::ArmedSharkPlayer shark;
  fish_dragon_grade::DragonPlayer dragon;
  fish_mythical_grade::PointsRankPlayer mythical;
  fish_medium_grade::PointsRankPlayer medium;
  fish_legendaryfish_grade::PointsPlayer legendary;
  fish_ticket_grade::PointsRankPlayer ticket;
  // Only fields used as keys are set. A selector is made from the record's current values, so a
  // key left unset would not give the 7 the table expects.
  shark.playerId->set(7);
  dragon.playerId->set(7);
  // The week is set although the expected selector is playerId alone: the dragon palace reads by
  // player and week but writes by player only, and the week must stay out of the selector.
  dragon.weekCount->set(12);
  mythical.playerId->set(7);
  // The same split holds for the mythical beasts: the read asks for player and day, the write
  // selects by player, even with the day set on the record.
  mythical.genTime->set(day);
  medium.genTime->set(day);
  medium.playerId->set(7);
  legendary.genTime->set(day);
  legendary.playerId->set(7);
  ticket.playerId->set(7);

  // Each record gives two rows, the read query made from arguments and the write selector made
  // from a filled record. The arguments follow the record's own key order: the mythical beasts
  // take player then day, medium and legendary kun take day then player. The dragon palace's week
  // is passed as int64_t{12} but compared with a plain 12, so the query must store it in the
  // narrower kind.
  const struct {
    const char* name;
    bson_doc made;
    bson_doc by_hand;
  } cases[] = {
      {"giant shark, read", fish_armedshark_grade::ArmedSharkPlayer::saved_query(7), id_only},
      {"giant shark, write", shark.saved_selector(), id_only},
      {"dragon palace, read", fish_dragon_grade::DragonPlayer::saved_query(7, int64_t{12}),
       bson_doc().add("playerId", 7).add("weekCount", 12)},
      {"dragon palace, write", dragon.saved_selector(), id_only},
      {"mythical beasts, read", fish_mythical_grade::PointsRankPlayer::saved_query(7, day),
       bson_doc().add("playerId", 7).add("genTime", bson_date{day * 1000})},
      {"mythical beasts, write", mythical.saved_selector(), id_only},
      {"medium, read", fish_medium_grade::PointsRankPlayer::saved_query(day, 7), day_then_id},
      {"medium, write", medium.saved_selector(), day_then_id},
      {"legendary kun, read", fish_legendaryfish_grade::PointsPlayer::saved_query(day, 7), day_then_id},
      {"legendary kun, write", legendary.saved_selector(), day_then_id},
      {"ticket, read", fish_ticket_grade::PointsRankPlayer::saved_query(7), id_only},
      {"ticket, write", ticket.saved_selector(), id_only},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bytes(c.made), bytes(c.by_hand)) << c.name << ": " << c.made.to_json() << " / " << c.by_hand.to_json();
  }
}

}  // namespace
}  // namespace grade_saved_records_test
