// The ranked rooms' read-through record cache over a scripted store: one read per id, the
// steps asked meanwhile run at the answer, no store while a read is under way, the period
// step on whatever enters the cache, and a record whose player leaves mid-read kept and
// stored at the answer. The rooms' suites show the same through their systems.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game_brinemor/systems/grade_room.h"

namespace grade_room_test {
namespace {

struct record {
  int points = 0;
  int day = 0;  // the period the record is of
  bool made = false;
};
using record_ptr = std::shared_ptr<record>;
using cache = grade::record_cache<record, record_ptr>;

// A store whose reads answer when the test says, and which counts the writes.
struct scripted_store {
  std::map<int32_t, int> documents;  // id -> stored points, of day `stored_day`
  int stored_day = 1;
  int today = 1;
  std::map<int32_t, std::vector<std::function<void(bool, bool)>>> waiting;
  std::map<int32_t, record_ptr> into;
  std::vector<int32_t> writes;
  int reads = 0;

  cache::rules rules() {
    return {
        .create = [] { return std::make_shared<record>(); },
        .read = [this](int32_t id, const record_ptr& target, std::function<void(bool, bool)> answer) {
          ++reads;
          into[id] = target;
          waiting[id].push_back(std::move(answer));
        },
        .adopt = [](record& made, record& stored) { made.points += stored.points; },
        .period_step = [this](record& r) {
          if (r.day != today) {
            r.day = today;
            r.points = 0;
          }
        },
        .store = [this](record& r) { writes.push_back(r.points); },
    };
  }
  // Answers the id's read: found (ok) or failed.
  void answer(int32_t id, bool ok = true) {
    auto answers = std::move(waiting[id]);
    waiting.erase(id);
    const auto found = documents.find(id);
    const bool loaded = ok && found != documents.end();
    if (loaded) {
      into[id]->points = found->second;
      into[id]->day = stored_day;
    }
    for (auto& a : answers) a(ok, loaded);
  }
};

record_ptr make_new(int day) {
  auto r = std::make_shared<record>();
  r->made = true;
  r->day = day;
  return r;
}

TEST(GradeRecordCache, OneReadPerIdTheStepsAskedMeanwhileAndNoStoreWhileItReads) {
  scripted_store store;
  store.documents[1] = 500;
  cache records(store.rules());
  const record_ptr made = records.get(1, [] { return make_new(1); });
  ASSERT_TRUE(made);
  EXPECT_EQ(records.get(1, [] { return make_new(1); }), made) << "the cached record, no second read";
  int steps = 0;
  records.with(1, [&](const record_ptr& r) {
    EXPECT_EQ(r, made);
    EXPECT_EQ(r->points, 540) << "after the answer";
    ++steps;
  });
  made->points += 40;
  EXPECT_FALSE(records.store(1));
  records.store_all();
  EXPECT_TRUE(store.writes.empty()) << "nothing written while the read is under way";
  EXPECT_EQ(store.reads, 1);
  EXPECT_EQ(steps, 0);
  store.answer(1);
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(made->points, 540);
  EXPECT_EQ(store.writes, std::vector<int32_t>{540}) << "the store asked meanwhile, made at the answer";
  EXPECT_FALSE(records.reading(1));
  EXPECT_TRUE(records.store(1));
}

TEST(GradeRecordCache, WhateverEntersTheCacheTakesThePeriodStep) {
  struct Case {
    const char* name;
    bool made;  // a record made meanwhile, else a read without one (a lobby entry)
  } cases[] = {{"a document read for no record", false}, {"a document taken into a made record", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scripted_store store;
    store.documents[2] = 700;
    store.stored_day = 1;
    store.today = 2;
    cache records(store.rules());
    if (c.made) {
      (void)records.get(2, [] { return make_new(2); });
    } else {
      records.preload(2);
      EXPECT_FALSE(records.find(2)) << "answered later";
    }
    store.answer(2);
    ASSERT_TRUE(records.find(2));
    EXPECT_EQ(records.find(2)->day, 2);
    EXPECT_EQ(records.find(2)->points, 0) << "yesterday's points are not today's";
  }
}

TEST(GradeRecordCache, APlayerWhoLeavesMidReadIsStoredAtTheAnswerAndFindsItsRecordOnReturn) {
  scripted_store store;
  store.documents[3] = 300;
  cache records(store.rules());
  const record_ptr made = records.get(3, [] { return make_new(1); });
  made->points = 7;
  records.leave(3);
  EXPECT_FALSE(records.find(3));
  EXPECT_TRUE(store.writes.empty());
  EXPECT_EQ(records.get(3, [] { return make_new(1); }), made) << "back before the answer: the same record";
  // A step asked while it reads (a shot's count) is in what is stored.
  records.with(3, [](const record_ptr& r) { r->points += 10; });
  records.leave(3);
  store.answer(3);
  EXPECT_EQ(store.writes, std::vector<int32_t>{317}) << "stored once, after the steps asked meanwhile";
  EXPECT_FALSE(records.find(3));

  // A read for no record whose player left caches nothing.
  store.documents[4] = 50;
  records.preload(4);
  records.leave(4);
  store.answer(4);
  EXPECT_FALSE(records.find(4));
}

TEST(GradeRecordCache, AFailedReadKeepsTheMadeRecordAndDropsTheStepsWaitingForIt) {
  scripted_store store;
  store.documents[5] = 900;
  cache records(store.rules());
  const record_ptr made = records.get(5, [] { return make_new(1); });
  bool ran = false;
  records.with(5, [&](const record_ptr&) { ran = true; });
  store.answer(5, false);
  EXPECT_EQ(records.find(5), made);
  EXPECT_EQ(made->points, 0);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(records.reading(5));
}

}  // namespace
}  // namespace grade_room_test
