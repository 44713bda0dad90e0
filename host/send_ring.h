// A beat's socket writes submitted together: one system call hands the kernel every
// recipient's bytes, each tried at once without waiting on its socket, instead of one send
// per recipient. Where the kernel refuses the ring (too old, or turned off), open() says
// so and the caller writes each at once.
#pragma once

#include <cstddef>
#include <cstdint>

struct io_uring;

namespace host {

class send_ring {
 public:
  struct write {
    int fd;
    const void* data;
    std::size_t size;
  };

  send_ring() = default;
  ~send_ring();
  send_ring(const send_ring&) = delete;
  send_ring& operator=(const send_ring&) = delete;

  // Sets up a ring of `entries` writes a submission; false when the kernel refuses it.
  [[nodiscard]] bool open(unsigned entries);
  bool is_open() const { return ring_ != nullptr; }
  // Writes each one's bytes to its socket, none waiting for room: results[i] is the bytes
  // written (perhaps fewer than its size) or -errno (-EAGAIN when the socket took nothing).
  // More writes than the ring's entries go in several submissions, in order. False when
  // the ring failed and closed: the writes it did not make answer -EAGAIN.
  bool submit(const write* writes, std::size_t count, int* results);
  void close();

 private:
  io_uring* ring_ = nullptr;
  unsigned entries_ = 0;
};

}  // namespace host
