// The host's text table (its file's form, its misses logged once per key) and how the host
// stand-in answers texts, passes world notices and mails on, and takes a robot out after
// the module's removal call.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/host_records.h"
#include "host/host_support.h"
#include "host/text_table.h"
#include "services.h"
#include "sshare/frame/logger.h"

namespace {

// Keeps the warning lines.
class warning_log : public CLOG {
 public:
  // vsnprintf ends the text inside the buffer, so a warning longer than 511 bytes is cut. The
  // tests search the kept lines for a key and count them, which needs no more than that.
  void warnFmt(const char* fmt, ...) override {
    char line[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    warnings.emplace_back(line);
  }
  std::vector<std::string> warnings;
};

// The stream is a temporary, so the file is flushed and closed at the end of its statement, before
// a caller loads the path. Binary mode keeps "\r\n" and odd bytes as the test wrote them. A second
// call in the same directory overwrites the first file, so each text has to be loaded before the
// next is written.
std::string write_file(const testsupport::TempDir& dir, const std::string& text) {
  const std::string path = dir.path() + "/texts.txt";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(TextTable, ReadsKeyValueLinesAndRefusesWhatIsNotOne) {
  testsupport::TempDir dir;
  warning_log log;
  host::text_table table(log);
  std::string error;

  // One file holds each form to be tolerated: a byte order mark before the comment, a blank line,
  // spaces around a key, a CRLF ending, and an entry with nothing after '='. Three entries remain,
  // and the first one's value keeps its leading space but loses the '\r'.
  ASSERT_TRUE(table.load(write_file(dir, "\xEF\xBB\xBF# comment\n\n  Mail_From = 系统\r\n"
                                         "BCSharkBomb=恭喜%1%%2%=%3%\nEmpty=\n"),
                         &error))
      << error;
  EXPECT_EQ(table.size(), 3u);
  EXPECT_STREQ(table.find("Mail_From"), " 系统") << "the key is trimmed, the value kept after '='";
  EXPECT_STREQ(table.find("BCSharkBomb"), "恭喜%1%%2%=%3%") << "only the first '=' splits";
  EXPECT_STREQ(table.find("Empty"), "");

  struct Case {
    const char* name;
    std::string text;
    const char* reason;
  } cases[] = {
      {"a line without '='", "a=1\njust words\n", "line 2: not key=value"},
      {"no key", "=1\n", "line 1: no key"},
      {"a key twice", "a=1\nb=2\na=3\n", "line 3: key a comes twice"},
      {"bytes that are not UTF-8", "a=\xC3\x28\n", "line 1: not UTF-8"},
      {"an overlong form", "a=\xC0\xAF\n", "line 1: not UTF-8"},
      {"a surrogate", "a=\xED\xA0\x80\n", "line 1: not UTF-8"},
  };
  // The table still holds the three entries of the good load when the first case runs, so a size
  // of 0 shows that a refused load drops the earlier contents too. In the repeated-key case it
  // also shows that the good lines read before the bad one are not kept.
  for (const Case& c : cases) {
    EXPECT_FALSE(table.load(write_file(dir, c.text), &error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(table.size(), 0u) << c.name;
  }
  // The error string still carries the last case's text here, so this match needs a fresh reason
  // from load.
  EXPECT_FALSE(table.load(dir.path() + "/none.txt", &error));
  EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

TEST(TextTable, AMissingKeyIsNullAndWarnedOncePerKey) {
  testsupport::TempDir dir;
  warning_log log;
  host::text_table table(log);
  std::string error;
  ASSERT_TRUE(table.load(write_file(dir, "Mail_From=系统\n"), &error)) << error;
  // Three rounds over two missing keys make six misses, yet two warnings are expected, in the
  // order the keys were first missed. The key that is present adds none.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(table.find("zty1"), nullptr);
    EXPECT_EQ(table.find("xsyj1"), nullptr);
    EXPECT_NE(table.find("Mail_From"), nullptr);
  }
  ASSERT_EQ(log.warnings.size(), 2u);
  EXPECT_NE(log.warnings[0].find("zty1"), std::string::npos) << log.warnings[0];
  EXPECT_NE(log.warnings[1].find("xsyj1"), std::string::npos) << log.warnings[1];
}

// The shipped table holds every key the module asks for.
TEST(TextTable, TheShippedTableHasTheModulesKeys) {
  warning_log log;
  host::text_table table(log);
  std::string error;
  // This reads the data file in the source tree, not one written by the test, so removing or
  // renaming a key there fails here.
  ASSERT_TRUE(table.load(testsupport::source_dir() + "/data/host_texts.txt", &error)) << error;
  // EXPECT rather than ASSERT in the loop lets one run name every missing key.
  for (const char* key : {"BCHitFish", "BCGetChip", "BCKillTicketFish", "BCExcute", "BCGetDimensity",
                          "BCTorpedoGetTicket", "BCUseTorpedo", "BCLuckyLottery", "BCDiceFish", "BCSharkGradeRank", "BCSharkLuck",
                          "BCSharkBomb", "BCAdvancedGradeRank", "BCDragonGradeRank", "Mail_From",
                          "SendGiftPacksTitle5", "SendGiftPacksContent5", "SendGiftPacksTitle3",
                          "SendGiftPacksContent3", "xsyj1", "xsyj2", "zty1", "zty2", "BCLegendaryGradeRank",
                          "SendGiftPacksTitle8", "SendGiftPacksContent8", "BH.HuanLe", "BH.ShuaiShen",
                          "BH.YingXiong", "BH.GOLDHOOP_SINGLE", "BH.GOLDHOOP_TOTAL", "BH.WEEK",
                          "OrdinaryTorpedoRewardTitle", "OrdinaryTorpedoRewardContent", "CuTurretRewardTitle",
                          "CuTurretRewardContent", "SilverTurretRewardTitle", "SilverTurretRewardContent",
                          "GoldTurretRewardTitle", "GoldTurretRewardContent", "DiamondTurretRewardTitle",
                          "DiamondTurretRewardContent", "keyStandRewardTitle", "keyStandRewardContent",
                          "HappyWeeklyRankingTitle", "HappyWeeklyRankingContent", "shortlistedTitle",
                          "shortlistedReward", "KillCrabLifeTitle", "KillCrabLifeContent"})
    EXPECT_NE(table.find(key), nullptr) << key;
  EXPECT_TRUE(log.warnings.empty());
}

// Texts come from what a test set, then the source; players added take the source and
// the notice hook; a mail reaches the hook with every field.
TEST(HostSupport, TextsNoticesAndMailsGoThroughTheHandlersHooks) {
  host::host_ehandler host;
  const std::string sender = "系统";
  // The source returns a pointer into the captured string, which has to live as long as its texts
  // are read; a pointer into a temporary would dangle. A null answer means the source has no such
  // text.
  host.set_text_source([&sender](const std::string& key) { return key == "Mail_From" ? sender.c_str() : nullptr; });
  std::vector<std::pair<std::string, int32_t>> notices;
  host.set_world_notice_hook([&notices](const std::string& text, int32_t type) { notices.emplace_back(text, type); });
  std::vector<host::recorded_mail> mails;
  // The hook receives the record by reference, so the copy pushed here is what the checks below
  // read.
  host.set_mail_hook([&mails](const host::recorded_mail& mail) { mails.push_back(mail); });

  EXPECT_STREQ(host.get_text("Mail_From"), "系统");
  EXPECT_EQ(host.get_text("zty1"), nullptr);
  // Setting a text under a key the source also answers makes the two disagree, so the next lookup
  // shows which one is asked first.
  host.set_text("Mail_From", "set");
  EXPECT_STREQ(host.get_text("Mail_From"), "set") << "a text set wins over the source";

  auto player = boost::make_shared<host::host_player>(5, "p");
  host.add_player(player);
  std::string pattern;
  ASSERT_TRUE(player->get_notice_pattern("Mail_From", pattern));
  // The player still gets the source's text, not "set": a text set on the host does not reach the
  // patterns of a player added later.
  EXPECT_EQ(pattern, "系统");
  // Neither the source nor the player has this key, so the lookup reports false. After the
  // player's own pattern is set, the same call succeeds.
  EXPECT_FALSE(player->get_notice_pattern("BCHitFish", pattern));
  player->set_notice_pattern("BCHitFish", "own");
  ASSERT_TRUE(player->get_notice_pattern("BCHitFish", pattern));
  EXPECT_EQ(pattern, "own");
  player->send_world_notice("big win", 198);
  // Comparing the whole vector also proves that the notice reached the hook once and that none
  // came before it.
  EXPECT_EQ(notices, (std::vector<std::pair<std::string, int32_t>>{{"big win", 198}}));

  std::vector<mail_item> items{{10, 2}, {3, 500}};
  host.send_mail("title", "系统", "body", 0, 5, 0, &items, 140, "room_6_rank_1");
  // A null sender and a null item list are accepted, and the record shows them as an empty string
  // and an empty list.
  host.send_mail("t2", nullptr, "", 0, 6, 0, nullptr, 0, "");
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[0].title, "title");
  EXPECT_EQ(mails[0].sender, "系统");
  EXPECT_EQ(mails[0].content, "body");
  EXPECT_EQ(mails[0].player_id, 5);
  ASSERT_EQ(mails[0].items.size(), 2u);
  EXPECT_EQ(mails[0].items[1].count, 500);
  EXPECT_EQ(mails[0].kind, 140);
  EXPECT_EQ(mails[0].key, "room_6_rank_1");
  EXPECT_EQ(mails[1].sender, "") << "no sender: empty";
  EXPECT_TRUE(mails[1].items.empty());
}

// An engine that records the players that left it.
struct leave_engine : i_game_engine {
  bool init(host_config*) override { return true; }
  void heartbeat(double) override {}
  void exit() override {}
  // The admit flag lets a test turn robots away at the door; it is cleared at the end of the test
  // below.
  bool player_enter(boost::shared_ptr<i_game_player>) override { return admit; }
  void player_notify(boost::shared_ptr<i_game_player>) override {}
  void player_leave(int64_t id, int32_t) override { left.push_back(id); }
  void player_event(int32_t, int32_t, int32_t, int32_t) override {}
  int player_follow(boost::shared_ptr<i_game_player>, int32_t) override { return 0; }
  bool is_ready() override { return true; }
  void player_enter_by_code(int32_t, int32_t code) override { codes.push_back(code); }

  bool admit = true;
  std::vector<int64_t> left;
  std::vector<int32_t> codes;
};

// A removal closes a client's session; a robot leaves once the module's call returned,
// once, with the player-left event; a robot the engine refuses is not kept.
TEST(HostSupport, ARemovedRobotLeavesAfterTheCallAndOnlyOnce) {
  host::host_ehandler host;
  leave_engine engine;
  // Holds the jobs the removal hook posts. The test runs them by hand, which separates what
  // happens inside remove_player from what happens after it.
  std::vector<std::function<void()>> later;
  std::vector<int64_t> closed, told;
  // Robots get ids counting up from 900, so the three requests in this test use 900, 901 and 902.
  host.set_request3_hook(host::robot_request_hook(host, engine, 900));
  host.set_remove_hook(host::removal_hook(
      host, engine, [&later](boost::function<void()> job) { later.emplace_back(std::move(job)); },
      [&closed](int64_t id) {
        // False says that the id has no client session. The hook then treats the player as a robot
        // and posts its leaving, while true for 7 ends the matter with the closed session.
        if (id != 7) return false;
        closed.push_back(id);
        return true;
      },
      [&told](int64_t id) { told.push_back(id); }));
  // Event 3 carries the id of the player that left as the first integer in its buffer.
  std::vector<int32_t> fired;
  (void)host.get_event_manager()->subscribe(
      3, [&fired](CMemoryBuffer* buffer, CEvent*, void*, void*, void*) { fired.push_back(buffer->readInt()); });
  auto client = boost::make_shared<host::host_player>(7, "client");
  host.add_player(client);
  (void)host.request3(201, 5000, 1, 1);
  (void)host.request3(202, 5000, 1, 1);
  ASSERT_TRUE(host.find_player(900));
  // One client added directly and two robots made by requests.
  ASSERT_EQ(host.player_count(), 3u);

  (void)host.remove_player(7);
  EXPECT_EQ(closed, std::vector<int64_t>{7}) << "a client's session is closed";
  (void)host.remove_player(900);
  (void)host.remove_player(900);
  // Both removals of 900 have been asked for by now, but the engine must not hear of a leaving
  // while the module is still inside its own call.
  EXPECT_TRUE(engine.left.empty()) << "nothing leaves inside the module's call";
  EXPECT_TRUE(host.find_player(900));
  for (auto& job : later) job();
  // Two removals were asked for, yet the engine, the event and the last callback each see 900 a
  // single time.
  EXPECT_EQ(engine.left, std::vector<int64_t>{900}) << "the second removal finds it gone";
  EXPECT_EQ(fired, std::vector<int32_t>{900});
  EXPECT_EQ(told, std::vector<int64_t>{900});
  EXPECT_FALSE(host.find_player(900));
  // The other robot was not named in any removal and stays.
  EXPECT_TRUE(host.find_player(901));

  engine.admit = false;
  (void)host.request3(203, 5000, 1, 1);
  EXPECT_FALSE(host.find_player(902)) << "a robot the engine refused is dropped";
  // Client 7 and robot 901 remain. Removing 7 closed its session but did not take the player out
  // of the host, and the refused 902 adds nothing.
  EXPECT_EQ(host.player_count(), 2u);
}

}  // namespace
