// The player events an operator (or the pay road's delivery) writes for the host into the
// collection kPlayerEventCollection of the game database, one document each:
//   {player_id: <id>, kind: 23 | 29 | 42, a: <int32>, b: <int32, default 0>,
//    diamonds: <int32, optional>, gold: <int32, optional>}
// Kind 23 is a recharge of amount a: it adds its diamonds and gold (a recharge naming
// neither adds a diamonds) and a to the player's total recharge. Kinds 29 and 42 raise the
// turret or player level by a. Each then reaches the module's player_event (id, kind, a, b).
//
// The attribute store's worker reads the documents not yet applied nor refused. A document
// applied is marked twice: first in the player's attribute document (its key in
// kAppliedField, in the same write as the attributes it changed), then in its own document
// (kAppliedAtField, the time), after which its key leaves the attribute document. A document
// whose key the attribute document holds is only marked again, so that a stop between the
// two marks applies nothing twice. A document that does not read as an event is marked
// refused (kRefusedField, the reason) and never applied.
#pragma once

#include <cstdint>
#include <string>

struct _bson_t;

namespace host {

inline constexpr const char* kPlayerEventCollection = "host_player_events";
inline constexpr const char* kAppliedField = "applied_events";
inline constexpr const char* kAppliedAtField = "applied_at";
inline constexpr const char* kRefusedField = "refused";

inline constexpr int32_t kEventRecharge = 23;
inline constexpr int32_t kEventTurretLevels = 29;
inline constexpr int32_t kEventPlayerLevels = 42;
// The most levels one document may raise.
inline constexpr int32_t kMostLevelsAtOnce = 100;

struct player_event {
  // The document's "_id" as the BSON bytes of {"_id": value}: its filter, and what the
  // attribute document keeps.
  std::string key;
  int64_t player_id = 0;
  int32_t kind = 0;
  int32_t a = 0;
  int32_t b = 0;
  int64_t diamonds = 0;
  int64_t gold = 0;
};

// Appends the value of the key's "_id" to `to` under `field`; false when the key holds none.
bool append_event_key(_bson_t* to, const char* field, const std::string& key);

}  // namespace host
