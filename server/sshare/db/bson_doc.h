// BSON documents for the persistence layer: an owning document with a chainable builder,
// an array builder, and a non-owning reader over elements. They wrap libbson's bson_t so
// that database callers never touch the C API. Values carry no thread affinity; one
// object is used by one thread at a time.
#pragma once

#include <bson/bson.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class bson_doc;

// A BSON UTC datetime in milliseconds since 1970.
struct bson_date {
  int64_t ms = 0;
};

// A 12-byte ObjectId.
struct bson_object_id {
  std::array<uint8_t, 12> bytes{};
  bool operator==(const bson_object_id& o) const { return bytes == o.bytes; }
  // A new id made by the driver.
  static bson_object_id generate();
  std::string to_hex() const;
};

// One element of a document or array; valid only while the document it points into lives
// (keep a sub_doc() in a variable before reading its elements).
class bson_elem {
 public:
  explicit bson_elem(const bson_iter_t& it) : it_(it) {}

  bson_type_t type() const { return bson_iter_type(&it_); }
  std::string_view key() const { return bson_iter_key(&it_); }
  bool is_number() const;

  // Exact accessors; each requires the matching type().
  int32_t int32() const { return bson_iter_int32(&it_); }
  int64_t int64() const { return bson_iter_int64(&it_); }
  double dbl() const { return bson_iter_double(&it_); }
  bool boolean() const { return bson_iter_bool(&it_); }
  int64_t date_ms() const { return bson_iter_date_time(&it_); }
  // The whole string, NUL bytes included.
  std::string utf8() const;
  bson_object_id oid() const;
  // An embedded document or array as a document of its own (copied).
  bson_doc sub_doc() const;

  // A number of any type truncated toward zero to 32 bits; INT32_MIN for anything else
  // (and for a number outside the 32-bit range).
  int32_t number_as_int32() const;

 private:
  bson_iter_t it_;
};

// An owning BSON document. Copies are deep.
class bson_doc {
 public:
  bson_doc();
  ~bson_doc();
  bson_doc(const bson_doc& o);
  bson_doc(bson_doc&& o) noexcept;
  bson_doc& operator=(const bson_doc& o);
  bson_doc& operator=(bson_doc&& o) noexcept;
  // Takes a copy of a libbson document.
  static bson_doc copy_of(const bson_t* raw);
  // Parses extended JSON; an empty document when the text does not parse.
  static bson_doc from_json(const std::string& json);

  // Builders; each appends one element and returns the document.
  bson_doc& add(std::string_view key, int v);
  bson_doc& add(std::string_view key, long v);
  bson_doc& add(std::string_view key, long long v);
  bson_doc& add(std::string_view key, bool v);
  bson_doc& add(std::string_view key, double v);
  bson_doc& add(std::string_view key, const char* v);
  bson_doc& add(std::string_view key, const std::string& v);
  bson_doc& add(std::string_view key, bson_date v);
  bson_doc& add(std::string_view key, const bson_object_id& v);
  bson_doc& add(std::string_view key, const bson_doc& sub);
  bson_doc& add_array(std::string_view key, const bson_doc& array);
  bson_doc& add_null(std::string_view key);

  bool empty() const { return bson_count_keys(&doc_) == 0; }
  uint32_t size() const { return bson_count_keys(&doc_); }
  bool has_field(std::string_view key) const;
  // The first element of that name.
  std::optional<bson_elem> get(std::string_view key) const;
  // All elements in order.
  std::vector<bson_elem> elements() const;
  // The first key, empty for an empty document.
  std::string first_key() const;

  // Relaxed extended JSON, for log lines and tests.
  std::string to_json() const;
  bool operator==(const bson_doc& o) const { return bson_equal(&doc_, &o.doc_); }
  bool operator!=(const bson_doc& o) const { return !(*this == o); }

  const bson_t* raw() const { return &doc_; }
  bson_t* raw_mut() { return &doc_; }

 private:
  bson_t doc_;
};

// The document's number under key into out (as int32, cast to T); out unchanged when
// absent or not a number.
template <class T>
void read_number(const bson_doc& doc, std::string_view key, T& out) {
  const std::optional<bson_elem> value = doc.get(key);
  if (value && value->is_number()) out = static_cast<T>(value->number_as_int32());
}

// Builds a BSON array: elements are keyed "0", "1", … in append order.
class bson_array_builder {
 public:
  template <class T>
  bson_array_builder& push(const T& v) {
    doc_.add(std::to_string(next_++), v);
    return *this;
  }
  const bson_doc& doc() const { return doc_; }
  uint32_t size() const { return next_; }

 private:
  bson_doc doc_;
  uint32_t next_ = 0;
};
