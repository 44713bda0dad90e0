// Log records: a record is a struct whose field list (kind and name, in document order)
// drives both its members and the document it writes, as BRINE_XML_TABLE does for a
// table's rows. The feature that writes a record declares it in its own folder, beside
// the collection it goes to; db_log only queues it (log_insert, log_count).
//
// Kinds: Int (int32), Long (int64), Double, Text (string); Day and Now carry no member and
// write the day stamp (today's local midnight) or the event stamp (now) as a date.
// Threads: the game thread, the log queue's producer.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "sshare/db/bson_doc.h"
#include "sshare/db/db_queue.h"

namespace fish_space {

bson_date log_day_stamp();
bson_date log_event_stamp();

// Whether a count record's zero values go into its "$inc" document.
enum class log_zeros : uint8_t { kept, left_out };

// The "$inc" document of counters named at run time ("index_" and an id, ...); the
// left_out form leaves zero values out.
class inc_doc {
 public:
  explicit inc_doc(log_zeros zeros = log_zeros::kept) : zeros_(zeros) {}
  template <class T>
  inc_doc& add(const std::string& name, T value) {
    if constexpr (std::is_arithmetic_v<T>) {
      if (zeros_ == log_zeros::left_out && value == 0) return *this;
    }
    fields_.add(name, value);
    return *this;
  }
  bool empty() const { return fields_.empty(); }
  const bson_doc& fields() const { return fields_; }
  bson_doc update() const { return bson_doc().add("$inc", fields_); }

 private:
  log_zeros zeros_;
  bson_doc fields_;
};

// The query of a daily counter: {"genTime": day stamp}.
inline bson_doc log_day_query() { return bson_doc().add("genTime", log_day_stamp()); }
// A counter's name built from a prefix and an id ("index_" and 3 give "index_3").
inline std::string log_field_name(const char* prefix, int id) { return prefix + std::to_string(id); }

struct log_stamp_day {};
struct log_stamp_now {};

namespace log_kind {
struct Int {
  using member = int32_t;
  static void add(inc_doc& d, const char* name, member v) { d.add(name, static_cast<int>(v)); }
};
struct Long {
  using member = int64_t;
  static void add(inc_doc& d, const char* name, member v) { d.add(name, static_cast<long long>(v)); }
};
struct Double {
  using member = double;
  static void add(inc_doc& d, const char* name, member v) { d.add(name, v); }
};
struct Text {
  using member = std::string;
  static void add(inc_doc& d, const char* name, const member& v) { d.add(name, v); }
};
struct Day {
  using member = log_stamp_day;
  static void add(inc_doc& d, const char* name, member) { d.add(name, log_day_stamp()); }
};
struct Now {
  using member = log_stamp_now;
  static void add(inc_doc& d, const char* name, member) { d.add(name, log_event_stamp()); }
};
}  // namespace log_kind

}  // namespace fish_space

#define BRINE_LR_MEMBER(Kind, name) [[no_unique_address]] ::fish_space::log_kind::Kind::member name{};
#define BRINE_LR_APPEND(Kind, name) ::fish_space::log_kind::Kind::add(out, #name, name);

// Declares struct Name with one member per entry of FIELDS(F), F(Kind, name), and
// fields(zeros), the entries as a document in list order (under left_out, zero values
// are left out). Build one with designated initialisers: Name{.playerId = 5}.
#define BRINE_LOG_RECORD(Name, FIELDS)                                               \
  struct Name {                                                                      \
    FIELDS(BRINE_LR_MEMBER)                                                          \
    bson_doc fields(::fish_space::log_zeros zeros = ::fish_space::log_zeros::kept) const { \
      ::fish_space::inc_doc out(zeros);                                              \
      FIELDS(BRINE_LR_APPEND)                                                        \
      return out.fields();                                                           \
    }                                                                                \
  };

namespace fish_space {

// Queues the record as one inserted document.
template <class R>
void log_insert(db_queue& db, const std::string& collection, const R& record) {
  db.push_insert_ns(collection, record.fields());
}

// Queues the daily counter {key} "$inc" {counts} as an upsert; with left_out, zero counts
// are left out and nothing is queued when every count is zero. Returns whether it queued.
template <class K, class C>
bool log_count(db_queue& db, const std::string& collection, const K& key, const C& counts,
               log_zeros zeros = log_zeros::kept) {
  const bson_doc inc = counts.fields(zeros);
  if (inc.empty()) return false;
  db.push_update_ns(collection, key.fields(), bson_doc().add("$inc", inc));
  return true;
}

}  // namespace fish_space
