// Messages of one kind handed out again once every holder has let go of them: a holder
// keeps a shared pointer for as long as it reads the message (a table's queue until its
// flush, a robot's inbox until its step), and a message only the set still holds is
// cleared and filled anew instead of being allocated. Not thread-safe: the holders must
// let go on the thread that takes.
#ifndef SSHARE_FRAME_REUSED_MESSAGES_H
#define SSHARE_FRAME_REUSED_MESSAGES_H

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <vector>

template <class Message, std::size_t Cap = 64>
class reused_messages {
 public:
  // A cleared message. Messages go out and come back in the order they were taken, so
  // only the oldest one handed out is tried; when it is still held, a new one joins the
  // set (up to Cap, past which the message is the caller's alone).
  boost::shared_ptr<Message> take() {
    if (!held_.empty()) {
      if (next_ >= held_.size()) next_ = 0;
      boost::shared_ptr<Message>& oldest = held_[next_];
      if (oldest.use_count() == 1) {
        ++next_;
        oldest->Clear();
        return oldest;
      }
    }
    auto fresh = boost::make_shared<Message>();
    if (held_.size() >= Cap) return fresh;
    held_.insert(held_.begin() + static_cast<std::ptrdiff_t>(next_), fresh);
    ++next_;
    return fresh;
  }

  std::size_t size() const { return held_.size(); }

 private:
  std::vector<boost::shared_ptr<Message>> held_;
  std::size_t next_ = 0;
};

#endif  // SSHARE_FRAME_REUSED_MESSAGES_H
