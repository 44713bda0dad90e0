/*
 * Applies RC4 in place to the bytes behind a clear header, with a new cipher state per call, so
 * one frame can be deciphered without the frames before it.
 */
#include "network.h"

#include "crypto/rc4.h"

namespace vyr {

namespace {

constexpr std::size_t kMinCipheredFrame = kHSize + 1;
constexpr std::size_t kMinCipheredPayload = kRootSize + 1;

void cipher_tail(Bytes& bytes, std::size_t from, std::span<const std::uint8_t> key) {
  Rc4 rc4(key);
  std::span<std::uint8_t> tail(bytes.data() + from, bytes.size() - from);
  rc4.process(tail, tail);
}

}  // namespace

void encipher_frame(Bytes& frame, std::span<const std::uint8_t> key) {
  if (frame.size() < kMinCipheredFrame) return;
  auto header = MSGROOT_HSize::read(frame);
  if (header && header.value().root.Category == kClearCategory &&
      (header.value().root.Protocol == kClearProtocolLow || header.value().root.Protocol == kClearProtocolHigh)) {
    return;
  }
  cipher_tail(frame, kHSize, key);
}

void decipher_payload(Bytes& payload, std::span<const std::uint8_t> key) {
  if (payload.size() < kMinCipheredPayload) return;
  // With the two-byte length prefix removed, offset 17 names the same byte that encipher_frame
  // reaches at 19.
  cipher_tail(payload, kRootSize, key);
}

}  // namespace vyr
