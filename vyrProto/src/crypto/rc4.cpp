/*
 * Shuffles a 256-byte permutation by the key, then keeps shuffling it as keystream is drawn; XOR
 * makes the same call encipher and decipher.
 */
#include "rc4.h"

#include <cassert>
#include <utility>

namespace vyr {

Rc4::Rc4(std::span<const std::uint8_t> key) {
  assert(!key.empty() && key.size() <= 256);
  for (std::size_t k = 0; k < s_.size(); ++k) s_[k] = static_cast<std::uint8_t>(k);
  std::uint8_t j = 0;
  for (std::size_t k = 0; k < s_.size(); ++k) {
    j = static_cast<std::uint8_t>(j + s_[k] + key[k % key.size()]);
    std::swap(s_[k], s_[j]);
  }
}

void Rc4::process(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
  assert(input.size() == output.size());
  for (std::size_t k = 0; k < input.size(); ++k) {
    i_ = static_cast<std::uint8_t>(i_ + 1);
    j_ = static_cast<std::uint8_t>(j_ + s_[i_]);
    std::swap(s_[i_], s_[j_]);
    // Byte k is read before it is written, so input and output may be the same span, as in
    // cipher_tail.
    output[k] = input[k] ^ s_[static_cast<std::uint8_t>(s_[i_] + s_[j_])];
  }
}

}  // namespace vyr
