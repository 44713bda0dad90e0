// The optional body cipher of a connection: RC4 with a fresh key schedule per
// frame, the header left in clear. Stateless; any thread.
#pragma once

#include <cstdint>
#include <span>

#include "proto.h"

namespace vyr {

// Category and Protocols of the frames that always leave in clear.
inline constexpr std::uint8_t kClearCategory = 107;
inline constexpr std::uint8_t kClearProtocolLow = 198;
inline constexpr std::uint8_t kClearProtocolHigh = 199;

// Enciphers an outgoing frame (length prefix included) in place: frames of
// fewer than 20 bytes and the clear Category/Protocols are left as they are,
// otherwise everything after the 19 header bytes. Requires a key of 1 to 256 bytes.
void encipher_frame(Bytes& frame, std::span<const std::uint8_t> key);

// Deciphers a received payload (length prefix removed) in place: payloads of
// fewer than 18 bytes are left as they are, otherwise everything after the
// 17 header bytes. Requires a key of 1 to 256 bytes.
void decipher_payload(Bytes& payload, std::span<const std::uint8_t> key);

}  // namespace vyr
