/*
 * Builds the outgoing agent payloads and converts between kinds, Protocols and raw text fields.
 */
#include "gameNet/proto.h"

#include <algorithm>

namespace portico::gameNet {

namespace {

// Action kind to request Protocol.
struct ActionKind {
  int kind;
  std::uint8_t protocol;
};
// Each answer's Protocol is one above its request's: kind 1 goes out as 52 and is answered as 53.
constexpr std::array<ActionKind, 4> kActionKinds = {{{1, 52}, {2, 54}, {3, 48}, {4, 50}}};  // '4' '6' '0' '2'

}  // namespace

std::optional<std::uint8_t> action_protocol(int kind) {
  for (const auto& entry : kActionKinds)
    if (entry.kind == kind) return entry.protocol;
  return std::nullopt;
}

Bytes connect_payload() {
  MSG_CONNECT greeting;
  greeting.base = vyr::make_base(kAgentCategory, kConnectProtocol);
  greeting.flag = kConnectBody;
  Bytes out;
  greeting.write(out);
  return out;
}

Bytes action_payload(std::uint8_t protocol, std::string_view name, std::uint32_t propid, std::int32_t point) {
  MSG_VARNEX_ACTION action;
  action.base = vyr::make_base(kAgentCategory, protocol);
  // Copies at most 32 bytes; after a shorter name the rest stays zero from the record's
  // initializer.
  std::copy_n(name.begin(), std::min(name.size(), kNameSize), action.name.begin());
  action.propid = propid;
  action.point = point;
  Bytes out;
  action.write(out);
  return out;
}

// Drops zeros anywhere, not only at the end, so a zero-filled name compares equal to its key
// again.
std::string text_from_raw(std::span<const std::uint8_t> raw) {
  std::string text;
  for (auto byte : raw)
    if (byte != 0) text.push_back(static_cast<char>(byte));
  return text;
}

}  // namespace portico::gameNet
