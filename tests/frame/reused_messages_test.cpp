/*
 * Checks a set of message objects that are lent out as shared pointers and lent again once no
 * caller holds them. Both tests draw through take() and tell the objects apart by address. The
 * queue vector plays the caller, so clearing it is what frees messages for the next takes. The
 * first test stays below the cap of four, the second goes past it.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "sshare/frame/reused_messages.h"

namespace {

struct note {
  int value = 0;
  void Clear() { value = 0; }
};

using notes = reused_messages<note, 4>;
using note_ptr = boost::shared_ptr<note>;

TEST(ReusedMessages, HeldMessagesAreNeverHandedOutAgain) {
  notes set;
  std::vector<note_ptr> queue;
  std::set<const note*> seen;
  for (int i = 1; i <= 3; ++i) {
    queue.push_back(set.take());
    queue.back()->value = i;
    EXPECT_TRUE(seen.insert(queue.back().get()).second) << "take " << i << " returned a message still queued";
  }
  // Checked after all the takes, because a message lent twice would show the later number in the
  // earlier slot.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(queue[i]->value, i + 1) << "a later take changed message " << i;

  // The flush lets go of all but the last; the next takes reuse the oldest, cleared.
  const note_ptr kept = queue.back();
  queue.clear();
  const note_ptr first = set.take();
  const note_ptr second = set.take();
  EXPECT_TRUE(seen.count(first.get()) && seen.count(second.get())) << "a released message was not taken again";
  EXPECT_NE(first.get(), kept.get());
  EXPECT_NE(second.get(), kept.get());
  EXPECT_NE(first.get(), second.get());
  // The released messages held 1 and 2, so a 0 proves that reuse cleared them.
  EXPECT_EQ(first->value, 0);
  EXPECT_EQ(second->value, 0);
  EXPECT_EQ(set.size(), 3u);
}

TEST(ReusedMessages, PastTheCapMessagesAreTheCallersAlone) {
  notes set;
  std::vector<note_ptr> queue;
  for (int i = 0; i < 6; ++i) queue.push_back(set.take());
  EXPECT_EQ(set.size(), 4u);
  std::set<const note*> distinct;
  for (const note_ptr& n : queue) distinct.insert(n.get());
  // All six are still held here, so no address can repeat through reuse.
  EXPECT_EQ(distinct.size(), 6u);
  // Messages past the cap go when their holder lets go; the kept ones are taken again.
  const std::set<const note*> kept{queue[0].get(), queue[1].get(), queue[2].get(), queue[3].get()};
  queue.clear();
  for (int i = 0; i < 4; ++i) {
    queue.push_back(set.take());
    EXPECT_TRUE(kept.count(queue.back().get())) << "take " << i << " after the flush allocated";
  }
  EXPECT_EQ(set.size(), 4u);
}

}  // namespace
