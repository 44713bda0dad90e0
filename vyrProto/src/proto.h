// The agent protocol frame: a u16 little-endian length, then a payload that
// starts with MSGROOT (and, for every message of this system, MSGBASE).
// Header fields are carried as plain values and never verified on receipt.
// Plain records; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "wire.h"

namespace vyr {

// Bytes of the frame's length prefix.
inline constexpr std::size_t kFrameLengthSize = 2;
// Largest payload length a frame may announce.
inline constexpr std::size_t kMaxPayloadSize = 62999;

// Values this system writes into a header.
inline constexpr std::uint16_t kProtocolVersion = 194;
inline constexpr std::uint32_t kMsgMagic = 0;

struct MSGROOT : WireRecord<MSGROOT> {
  std::array<std::uint8_t, 3> CheckSum2{};
  std::uint8_t CheckSum = 0;
  std::int8_t Code = 0;
  std::uint8_t CategorySum = 0;
  std::uint8_t Category = 0;
  std::uint32_t msgMagic = 0;
  std::uint16_t ProtocolVersion = 0;
  std::uint8_t ZipFlag = 0;
  std::uint8_t Protocol = 0;
  std::uint8_t Index = 0;
  std::uint8_t ProtocolSum = 0;

  static constexpr std::string_view record_name = "MSGROOT";
  static constexpr auto fields() {
    return std::tuple{Field{"CheckSum2", &MSGROOT::CheckSum2},
                      Field{"CheckSum", &MSGROOT::CheckSum},
                      Field{"Code", &MSGROOT::Code},
                      Field{"CategorySum", &MSGROOT::CategorySum},
                      Field{"Category", &MSGROOT::Category},
                      Field{"msgMagic", &MSGROOT::msgMagic},
                      Field{"ProtocolVersion", &MSGROOT::ProtocolVersion},
                      Field{"ZipFlag", &MSGROOT::ZipFlag},
                      Field{"Protocol", &MSGROOT::Protocol},
                      Field{"Index", &MSGROOT::Index},
                      Field{"ProtocolSum", &MSGROOT::ProtocolSum}};
  }
};

// The first bytes of a whole frame, length prefix included.
struct MSGROOT_HSize : WireRecord<MSGROOT_HSize> {
  std::uint16_t msglen = 0;
  MSGROOT root;

  static constexpr std::string_view record_name = "MSGROOT_HSize";
  static constexpr auto fields() {
    return std::tuple{Field{"msglen", &MSGROOT_HSize::msglen}, Field{"root", &MSGROOT_HSize::root}};
  }
};

// The prefix of every request and response payload.
struct MSGBASE : WireRecord<MSGBASE> {
  MSGROOT head;
  std::uint32_t dwObjectID = 0;

  static constexpr std::string_view record_name = "MSGBASE";
  static constexpr auto fields() {
    return std::tuple{Field{"head", &MSGBASE::head}, Field{"dwObjectID", &MSGBASE::dwObjectID}};
  }
};

inline constexpr std::size_t kRootSize = MSGROOT::wire_size();
inline constexpr std::size_t kHSize = MSGROOT_HSize::wire_size();
inline constexpr std::size_t kBaseSize = MSGBASE::wire_size();
static_assert(kRootSize == 17 && kHSize == 19 && kBaseSize == 21);

// The header this system writes: the given Category and Protocol, version 194,
// every other field 0.
MSGBASE make_base(std::uint8_t category, std::uint8_t protocol);

// The frame of a payload: its u16 little-endian length, then the payload.
// Requires 1 <= payload size <= kMaxPayloadSize.
Bytes make_frame(std::span<const std::uint8_t> payload);

}  // namespace vyr
