// The agent messages of this service: the greeting MSG_CONNECT, the request
// MSG_VARNEX_ACTION and the answer MSG_VARNEX_RESULT, all of Category 84.
// Plain records; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "vyrProto/src/proto.h"

namespace portico::gameNet {

using vyr::Bytes;
using vyr::Field;
using vyr::MSGBASE;

inline constexpr std::uint8_t kAgentCategory = 84;  // 'T'
inline constexpr std::uint8_t kConnectProtocol = 47;  // '/'
inline constexpr std::uint8_t kConnectBody = 1;
// Protocols of MSG_VARNEX_RESULT: each one above a request Protocol.
inline constexpr std::array<std::uint8_t, 4> kResultProtocols = {49, 51, 53, 55};  // '1' '3' '5' '7'

inline constexpr std::size_t kNameSize = 32;
inline constexpr std::size_t kErrorSize = 256;

// The greeting sent first on every connection.
struct MSG_CONNECT : vyr::WireRecord<MSG_CONNECT> {
  MSGBASE base;
  std::uint8_t flag = 0;

  static constexpr std::string_view record_name = "MSG_CONNECT";
  static constexpr auto fields() {
    return std::tuple{Field{"base", &MSG_CONNECT::base}, Field{"flag", &MSG_CONNECT::flag}};
  }
};

struct MSG_VARNEX_ACTION : vyr::WireRecord<MSG_VARNEX_ACTION> {
  MSGBASE base;
  std::array<std::uint8_t, kNameSize> name{};
  std::uint32_t propid = 0;
  std::uint32_t reserved1 = 0;
  std::int32_t point = 0;
  std::uint32_t reserved2 = 0;
  std::array<std::uint8_t, 32> reserved3{};

  static constexpr std::string_view record_name = "MSG_VARNEX_ACTION";
  static constexpr auto fields() {
    return std::tuple{Field{"base", &MSG_VARNEX_ACTION::base},         Field{"name", &MSG_VARNEX_ACTION::name},
                      Field{"propid", &MSG_VARNEX_ACTION::propid},     Field{"reserved1", &MSG_VARNEX_ACTION::reserved1},
                      Field{"point", &MSG_VARNEX_ACTION::point},       Field{"reserved2", &MSG_VARNEX_ACTION::reserved2},
                      Field{"reserved3", &MSG_VARNEX_ACTION::reserved3}};
  }
};

struct MSG_VARNEX_RESULT : vyr::WireRecord<MSG_VARNEX_RESULT> {
  MSGBASE hero;
  std::uint8_t res = 0;
  std::array<std::uint8_t, kNameSize> userNameRaw{};
  std::array<std::uint8_t, kErrorSize> errorRaw{};

  static constexpr std::string_view record_name = "MSG_VARNEX_RESULT";
  static constexpr auto fields() {
    return std::tuple{Field{"hero", &MSG_VARNEX_RESULT::hero}, Field{"res", &MSG_VARNEX_RESULT::res},
                      Field{"name", &MSG_VARNEX_RESULT::userNameRaw}, Field{"error", &MSG_VARNEX_RESULT::errorRaw}};
  }
};

static_assert(MSG_CONNECT::wire_size() == 22);
static_assert(MSG_VARNEX_ACTION::wire_size() == 101);
static_assert(MSG_VARNEX_RESULT::wire_size() == 310);

// res of a successful MSG_VARNEX_RESULT.
inline constexpr std::uint8_t kResultSuccess = 1;
// In-memory size of the result record; answers are cut or zero-filled to it.
inline constexpr std::size_t kResultRecordSize = 316;

// The request Protocol of an action kind 1 to 4; nothing for any other kind.
std::optional<std::uint8_t> action_protocol(int kind);

// The greeting payload (22 bytes).
Bytes connect_payload();

// The request payload (101 bytes): the name's first 32 bytes, zero-filled.
Bytes action_payload(std::uint8_t protocol, std::string_view name, std::uint32_t propid, std::int32_t point);

// A raw text field's bytes in order with every zero byte left out.
std::string text_from_raw(std::span<const std::uint8_t> raw);

}  // namespace portico::gameNet
