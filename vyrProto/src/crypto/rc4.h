// The RC4 stream cipher. One state per direction and frame; not thread-safe,
// owned by the caller.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace vyr {

class Rc4 {
 public:
  // Key schedule. Requires a key of 1 to 256 bytes.
  explicit Rc4(std::span<const std::uint8_t> key);

  // XORs each input byte with the next keystream byte into output; the
  // indexes carry over to the next call. Requires equal lengths.
  void process(std::span<const std::uint8_t> input, std::span<std::uint8_t> output);

 private:
  std::array<std::uint8_t, 256> s_{};
  std::uint8_t i_ = 0;
  std::uint8_t j_ = 0;
};

}  // namespace vyr
