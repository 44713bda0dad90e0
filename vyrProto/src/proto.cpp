/*
 * Builds the outer layers of an outgoing message: a header with fixed version and magic, and the
 * length-prefixed frame around a payload.
 */
#include "proto.h"

namespace vyr {

MSGBASE make_base(std::uint8_t category, std::uint8_t protocol) {
  MSGBASE base;
  base.head.Category = category;
  base.head.Protocol = protocol;
  base.head.ProtocolVersion = kProtocolVersion;
  base.head.msgMagic = kMsgMagic;
  return base;
}

Bytes make_frame(std::span<const std::uint8_t> payload) {
  Bytes frame;
  frame.reserve(kFrameLengthSize + payload.size());
  // Only 16 bits survive the cast, hence the size limit on callers; 300 goes out as 0x2C, 0x01.
  const auto len = static_cast<std::uint16_t>(payload.size());
  frame.push_back(static_cast<std::uint8_t>(len & 0xFF));
  frame.push_back(static_cast<std::uint8_t>(len >> 8));
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

}  // namespace vyr
