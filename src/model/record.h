// Records of the web service's MongoDB documents, described by field lists: one generic
// strict reader over bson_t (exact keys, "_id" and unknown keys skipped, duplicate and
// missing fields reported, no implicit conversions), one writer and one log form, all
// driven by a record's list. Pure functions over plain values; any thread.
#pragma once

#include <bson/bson.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "result.h"

namespace portico::model {

// A BSON UTC date-time: milliseconds since 1970-01-01 00:00:00 UTC.
struct DateTime {
  std::int64_t millis = 0;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

DateTime now_datetime();

// One field of record R: its document key and where it lives in R.
template <typename R>
struct Field {
  using Member = std::variant<std::string R::*, std::int32_t R::*, std::uint32_t R::*,
                              std::int64_t R::*, bool R::*, DateTime R::*>;
  std::string_view key;
  Member member;
  bool masked = false;  // shown as *** in the log form
};

// An owned, initially empty bson_t; move-only.
class BsonDoc {
 public:
  BsonDoc() : doc_(bson_new()) {}
  explicit BsonDoc(bson_t* adopted) : doc_(adopted) {}
  BsonDoc(BsonDoc&& other) noexcept : doc_(other.doc_) { other.doc_ = nullptr; }
  BsonDoc& operator=(BsonDoc&& other) noexcept {
    std::swap(doc_, other.doc_);
    return *this;
  }
  BsonDoc(const BsonDoc&) = delete;
  BsonDoc& operator=(const BsonDoc&) = delete;
  ~BsonDoc() {
    if (doc_) bson_destroy(doc_);
  }
  bson_t* get() const { return doc_; }
  bson_t& operator*() const { return *doc_; }

 private:
  bson_t* doc_;
};

namespace detail {
// The failure text of reading one element into a member, or "" on success.
std::string read_text(const bson_iter_t& it, std::string& out);
std::string read_i32(const bson_iter_t& it, std::int32_t& out);
std::string read_u32(const bson_iter_t& it, std::uint32_t& out);
std::string read_i64(const bson_iter_t& it, std::int64_t& out);
std::string read_bool(const bson_iter_t& it, bool& out);
std::string read_datetime(const bson_iter_t& it, DateTime& out);
std::string log_datetime(const DateTime& t);
std::string log_text(std::string_view text);
}  // namespace detail

// Reads `doc` into R by R's field list; the error text is one of "duplicate field `k`",
// "missing field `k`", "invalid type: ..., expected ...", "invalid value: ...",
// "expecting DateTime". No partly read record is ever returned.
template <typename R>
Result<R> read_record(const bson_t& doc) {
  const auto& fields = R::fields();
  R record{};
  std::vector<bool> given(fields.size(), false);
  bson_iter_t it;
  if (!bson_iter_init(&it, &doc)) return Error{"invalid BSON document"};
  while (bson_iter_next(&it)) {
    std::string_view key(bson_iter_key(&it), bson_iter_key_len(&it));
    std::size_t i = 0;
    while (i < fields.size() && fields[i].key != key) ++i;
    if (i == fields.size()) continue;
    if (given[i]) return Error{"duplicate field `" + std::string(key) + "`"};
    std::string failure = std::visit(
        [&](auto member) -> std::string {
          auto& slot = record.*member;
          using T = std::decay_t<decltype(slot)>;
          if constexpr (std::is_same_v<T, std::string>) return detail::read_text(it, slot);
          else if constexpr (std::is_same_v<T, std::int32_t>) return detail::read_i32(it, slot);
          else if constexpr (std::is_same_v<T, std::uint32_t>) return detail::read_u32(it, slot);
          else if constexpr (std::is_same_v<T, std::int64_t>) return detail::read_i64(it, slot);
          else if constexpr (std::is_same_v<T, bool>) return detail::read_bool(it, slot);
          else return detail::read_datetime(it, slot);
        },
        fields[i].member);
    if (!failure.empty()) return Error{std::move(failure)};
    given[i] = true;
  }
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (!given[i]) return Error{"missing field `" + std::string(fields[i].key) + "`"};
  return record;
}

// Appends R's fields to `doc` in list order: texts as strings, i32 as int32, u32 and i64
// as int64, flags as booleans, date-times as UTC date-times.
template <typename R>
void append_record(bson_t& doc, const R& record) {
  for (const auto& f : R::fields()) {
    const char* key = f.key.data();
    int len = static_cast<int>(f.key.size());
    std::visit(
        [&](auto member) {
          const auto& v = record.*member;
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::string>)
            bson_append_utf8(&doc, key, len, v.data(), static_cast<int>(v.size()));
          else if constexpr (std::is_same_v<T, std::int32_t>) bson_append_int32(&doc, key, len, v);
          else if constexpr (std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::int64_t>)
            bson_append_int64(&doc, key, len, static_cast<std::int64_t>(v));
          else if constexpr (std::is_same_v<T, bool>) bson_append_bool(&doc, key, len, v);
          else bson_append_date_time(&doc, key, len, v.millis);
        },
        f.member);
  }
}

// "Name { key: value, ... }" with masked fields shown as ***.
template <typename R>
std::string log_form(const R& record) {
  std::string out(R::kName);
  out += " {";
  bool first = true;
  for (const auto& f : R::fields()) {
    out += first ? " " : ", ";
    first = false;
    out += f.key;
    out += ": ";
    if (f.masked) {
      out += "***";
      continue;
    }
    std::visit(
        [&](auto member) {
          const auto& v = record.*member;
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::string>) out += detail::log_text(v);
          else if constexpr (std::is_same_v<T, bool>) out += v ? "true" : "false";
          else if constexpr (std::is_same_v<T, DateTime>) out += detail::log_datetime(v);
          else out += std::to_string(v);
        },
        f.member);
  }
  out += " }";
  return out;
}

}  // namespace portico::model
