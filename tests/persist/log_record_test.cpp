// Log records declared by their feature: each writes, byte for byte, the document its
// writer built field by field before (names, BSON types and order), and the record form
// leaves zero counts out when asked.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "game_brinemor/fish/fish_records.h"
#include "game_brinemor/player/benefits_records.h"
#include "game_brinemor/systems/arena_match/arena_match_records.h"
#include "game_brinemor/systems/armedshark_grade/armedshark_grade_records.h"
#include "game_brinemor/systems/dragon_grade/dragon_grade_records.h"
#include "game_brinemor/systems/freedom_match/freedom_match_records.h"
#include "game_brinemor/systems/high_grade/high_grade_records.h"
#include "game_brinemor/systems/mini_games/mini_games_records.h"
#include "game_brinemor/systems/mythical_grade/mythical_grade_records.h"
#include "game_brinemor/systems/ticket_grade/ticket_grade_records.h"
#include "sshare/db/log_record.h"

namespace {

using fish_space::log_day_stamp;
using fish_space::log_event_stamp;
using fish_space::log_zeros;

// Compares the encoded BSON, so a changed field name, order or integer width fails the test just
// as a wrong value does. The lengths are compared first, and && then keeps memcmp from reading
// past the shorter document.
bool same_bytes(const bson_doc& a, const bson_doc& b) {
  return a.raw()->len == b.raw()->len && std::memcmp(bson_get_data(a.raw()), bson_get_data(b.raw()), a.raw()->len) == 0;
}

// One row of the table. Both sides are functions rather than finished documents because the time
// stamps are read while a document is being built, and the loop needs the hand-built side twice.
struct record_case {
  const char* name;
  std::function<bson_doc()> record;
  std::function<bson_doc()> before;  // the document as the writer built it by hand
};

// The expected documents are spelled out field by field and share nothing with the record
// declarations but the stamp functions. Reordering, renaming or widening a member of a record
// therefore breaks its row.
TEST(LogRecords, EachWritesTheDocumentItsWriterBuiltByHand) {
  // Field order belongs to the expectation and differs between records: the arena entry key has
  // playerId before genTime, while the dice room key has genTime first.
  const record_case cases[] = {
      {"arena entry key", [] { return fish_space::arena_player_day{.playerId = 5}.fields(); },
       [] { return bson_doc().add("playerId", 5).add("genTime", log_day_stamp()); }},
      {"arena entry counts", [] { return fish_space::arena_entry_counts{.cost = 100, .count = 1}.fields(); },
       [] { return bson_doc().add("cost", 100).add("count", 1); }},
      {"arena score", [] { return fish_space::arena_score_record{.playerId = 5, .score = 70, .joinCount = 2}.fields(); },
       [] {
         // The score carries the event stamp, not the day stamp of the entry key above, so the
         // clock can move on between two builds of this row.
         return bson_doc().add("genTime", log_event_stamp()).add("playerId", 5).add("score", 70).add("joinCount", 2);
       }},
      {"freedom entry key", [] { return fish_space::freedom_player_day{.playerId = 5, .roomId = 4}.fields(); },
       [] { return bson_doc().add("playerId", 5).add("genTime", log_day_stamp()).add("roomId", 4); }},
      {"execute detail",
       [] {
         // genTime is not among the initialisers: fields() has to supply it, and the hand-built
         // side expects it in first place.
         return fish_space::execute_detail{.playerId = 5, .nickName = "nick", .fishId = 9, .roomId = 2, .gold = 300,
                                           .bulletrate = 10}
             .fields();
       },
       [] {
         // Names are compared letter by letter. This record spells bulletrate in lower case, while
         // the treasure bowl record writes bulletRate.
         return bson_doc()
             .add("genTime", log_day_stamp())
             .add("playerId", 5)
             .add("nickName", std::string("nick"))
             .add("fishId", 9)
             .add("roomId", 2)
             .add("gold", 300)
             .add("bulletrate", 10);
       }},
      {"mythical boss",
       [] {
         // The five values all differ, so two members written under each other's names would show
         // up as a mismatch.
         return fish_space::mythical_boss_record{.playerId = 5, .bossId = 2, .bossRate = 20, .turretRate = 10,
                                                 .points = 30}
             .fields();
       },
       [] {
         return bson_doc()
             .add("genTime", log_event_stamp())
             .add("playerId", 5)
             .add("bossId", 2)
             .add("bossRate", 20)
             .add("turretRate", 10)
             .add("points", 30);
       }},
      {"shark bomb key", [] { return fish_space::shark_bomb_day{.type = 1, .bombtype = 2}.fields(); },
       [] { return bson_doc().add("genTime", log_day_stamp()).add("type", 1).add("bombtype", 2); }},
      {"advanced room counts: 64-bit fields stay 64-bit, zeros left out",
       [] {
         // Three members are set and the others keep their defaults. With left_out, a default that
         // was not zero would appear as an extra field and fail the row.
         fish_space::AdvancedRoomStat stat;
         stat.yuDropTimes = 3;
         stat.monkeyOutlay = 5;
         stat.monkeyJackpotTimes = 1;
         return stat.fields(log_zeros::left_out);
       },
       [] {
         // The cast matters: a plain 5 is an int, which BSON stores in four bytes under another
         // type tag than the eight-byte integer expected for monkeyOutlay.
         return bson_doc().add("yuDropTimes", 3).add("monkeyOutlay", static_cast<long long>(5)).add("monkeyJackpotTimes", 1);
       }},
      {"dice room key", [] { return fish_space::dice_room_day{.roomId = 7}.fields(); },
       [] { return bson_doc().add("genTime", log_day_stamp()).add("roomId", 7); }},
      {"treasure bowl draw",
       [] { return fish_space::treasure_bowl_record{.playerId = 5, .bulletRate = 10, .index = 2, .gold = 99}.fields(); },
       [] {
         return bson_doc()
             .add("genTime", log_event_stamp())
             .add("playerId", 5)
             .add("bulletRate", 10)
             .add("index", 2)
             .add("gold", 99);
       }},
      {"ticket counts, zeros kept", [] { return fish_space::ticket_room_counts{.goldingotOutlay = 4}.fields(); },
       [] { return bson_doc().add("tombolaOutlay", 0).add("goldingotOutlay", 4).add("goldIncome", 0); }},
      {"ticket counts, zeros left out",
       [] { return fish_space::ticket_room_counts{.goldingotOutlay = 4}.fields(log_zeros::left_out); },
       [] { return bson_doc().add("goldingotOutlay", 4); }},
      {"play ad key", [] { return fish_space::play_ad_day{.playerId = 5}.fields(); },
       [] { return bson_doc().add("genTime", log_day_stamp()).add("playerId", 5); }},
      {"play ad counts",
       [] { return fish_space::play_ad_counts{.doubleBenifitsCount = 1, .doubleBenifitsGold = 40}.fields(); },
       [] { return bson_doc().add("doubleBenifitsCount", 1).add("doubleBenifitsGold", 40); }},
      {"broken gift key", [] { return fish_space::broken_gift_day{.channel = "000042", .turretRate = 30}.fields(); },
       [] {
         // The channel is text. Written as a number, 000042 would lose its leading zeros and its
         // type.
         return bson_doc().add("genTime", log_day_stamp()).add("channel", std::string("000042")).add("turretRate", 30);
       }},
      {"broken gift counts", [] { return fish_space::broken_gift_counts{.triggerCount = 1}.fields(); },
       [] { return bson_doc().add("triggerCount", 1); }},
      {"shark outlay key", [] { return fish_space::shark_outlay_day{.fishid = 4, .type = 2}.fields(); },
       [] { return bson_doc().add("genTime", log_day_stamp()).add("fishid", 4).add("type", 2); }},
      {"shark income", [] { return fish_space::shark_income{.income = 7}.fields(); },
       [] { return bson_doc().add("income", 7); }},
      {"shark outlay detail",
       [] {
         // The detail spells fishId, whereas the shark outlay key spells fishid, and both forms
         // must stay as they are.
         return fish_space::shark_outlay_detail{.playerId = 5, .nickName = "n", .fishId = 4, .type = 2, .index = 2,
                                                .count = 3, .gold = 60, .bulletrate = 10}
             .fields();
       },
       [] {
         // Although this is a detail record, it is stamped by day, as the execute detail is.
         return bson_doc()
             .add("genTime", log_day_stamp())
             .add("playerId", 5)
             .add("nickName", std::string("n"))
             .add("fishId", 4)
             .add("type", 2)
             .add("index", 2)
             .add("count", 3)
             .add("gold", 60)
             .add("bulletrate", 10);
       }},
      {"boss item day key", [] { return fish_space::boss_item_day{}.fields(); },
       [] { return bson_doc().add("time", log_day_stamp()); }},
  };
  for (const record_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The event stamp may pass a second between the two builds: the hand-built document
    // is taken on both sides of the record.
    const bson_doc early = c.before();
    // If the second turns between early and record, record equals late; if it turns between record
    // and late, record equals early. A change of day is covered in the same way. The order of
    // these three builds is what makes one match certain as long as the stamp changes at most
    // once.
    const bson_doc record = c.record();
    const bson_doc late = c.before();
    // The message prints early alone, so after a tick the genTime shown may differ without being
    // the cause of the failure.
    EXPECT_TRUE(same_bytes(record, early) || same_bytes(record, late)) << record.to_json() << " vs " << early.to_json();
  }
}

}  // namespace
