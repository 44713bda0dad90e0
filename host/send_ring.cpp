#include "host/send_ring.h"

#include <liburing.h>
#include <sys/socket.h>

#include <cerrno>

namespace host {

send_ring::~send_ring() { close(); }

bool send_ring::open(unsigned entries) {
  if (ring_ || entries == 0) return ring_ != nullptr;
  auto* ring = new io_uring{};
  // Every write of a submission is issued even when one fails (without that a failed one
  // would leave the rest in the ring), and completions are posted at the submission's end,
  // not by interrupting the thread. Kernels without these flags refuse the ring.
  io_uring_params params{};
  params.flags = IORING_SETUP_SUBMIT_ALL | IORING_SETUP_COOP_TASKRUN;
  if (io_uring_queue_init_params(entries, ring, &params) < 0) {
    delete ring;
    return false;
  }
  // The ring's own descriptor is looked up once, not at every submission.
  (void)io_uring_register_ring_fd(ring);
  ring_ = ring;
  return true;
}

void send_ring::close() {
  if (!ring_) return;
  io_uring_queue_exit(ring_);
  delete ring_;
  ring_ = nullptr;
}

bool send_ring::submit(const write* writes, std::size_t count, int* results) {
  for (std::size_t i = 0; i < count; ++i) results[i] = -EAGAIN;
  std::size_t done = 0;
  while (ring_ && done < count) {
    std::size_t queued = 0;
    while (done + queued < count) {
      io_uring_sqe* sqe = io_uring_get_sqe(ring_);
      if (!sqe) break;
      const write& one = writes[done + queued];
      // MSG_DONTWAIT: a socket without room answers -EAGAIN at once instead of the write
      // being parked until it has some.
      io_uring_prep_send(sqe, one.fd, one.data, one.size, MSG_DONTWAIT | MSG_NOSIGNAL);
      io_uring_sqe_set_data64(sqe, done + queued);
      ++queued;
    }
    // Each write is tried while it is submitted, so its completion is there on return.
    int submitted = io_uring_submit_and_wait(ring_, static_cast<unsigned>(queued));
    while (submitted == -EINTR) submitted = io_uring_submit_and_wait(ring_, static_cast<unsigned>(queued));
    for (int seen = 0; seen < submitted; ++seen) {
      io_uring_cqe* cqe = nullptr;
      if (io_uring_wait_cqe(ring_, &cqe) != 0 || !cqe) break;
      const uint64_t index = io_uring_cqe_get_data64(cqe);
      if (index < count) results[index] = cqe->res;
      io_uring_cqe_seen(ring_, cqe);
    }
    // A ring that did not take the whole submission is not used again: what it left is
    // dropped with it, and answers -EAGAIN.
    if (submitted != static_cast<int>(queued)) close();
    done += queued;
  }
  return ring_ != nullptr;
}

}  // namespace host
