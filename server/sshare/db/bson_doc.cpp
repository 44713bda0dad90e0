/*
 * Wraps libbson in value types: bson_doc owns a bson_t that stays initialized between calls, and
 * bson_elem reads one value through an iterator. Documents are built by chained add calls, which
 * append without looking for an existing key, and are read back by scanning from the front. An
 * element points into its document's buffer, so use it while that document lives and before it is
 * changed or assigned. Strings, object ids and sub-documents read from an element are copies and
 * outlive it.
 */
#include "sshare/db/bson_doc.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "sshare/frame/utf8_text.h"

namespace {

int key_len(std::string_view key) { return static_cast<int>(key.size()); }

// Truncates toward zero; INT32_MIN when the value has no 32-bit form.
int32_t double_to_int32(double d) {
  // The bounds apply to the truncated result, so -2147483648.5 passes and becomes -2147483648. NaN
  // needs its own test because it fails both comparisons, and casting it would be undefined.
  if (std::isnan(d) || d >= 2147483648.0 || d <= -2147483649.0) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(d);
}

}  // namespace

bson_object_id bson_object_id::generate() {
  bson_oid_t oid;
  bson_oid_init(&oid, nullptr);
  bson_object_id id;
  std::memcpy(id.bytes.data(), oid.bytes, id.bytes.size());
  return id;
}

std::string bson_object_id::to_hex() const {
  bson_oid_t oid;
  std::memcpy(oid.bytes, bytes.data(), bytes.size());
  // 24 hex digits and the terminating zero.
  char text[25];
  bson_oid_to_string(&oid, text);
  return text;
}

bool bson_elem::is_number() const {
  const bson_type_t t = type();
  return t == BSON_TYPE_INT32 || t == BSON_TYPE_INT64 || t == BSON_TYPE_DOUBLE;
}

std::string bson_elem::utf8() const {
  uint32_t len = 0;
  const char* s = bson_iter_utf8(&it_, &len);
  // Building from the length keeps zero bytes inside the text; an element that is not a string
  // gives null and so an empty result.
  return s ? std::string(s, len) : std::string();
}

bson_object_id bson_elem::oid() const {
  bson_object_id id;
  // The element must hold an object id, since libbson returns null for other types; check type()
  // first.
  std::memcpy(id.bytes.data(), bson_iter_oid(&it_)->bytes, id.bytes.size());
  return id;
}

bson_doc bson_elem::sub_doc() const {
  const uint8_t* data = nullptr;
  uint32_t len = 0;
  if (type() == BSON_TYPE_ARRAY) {
    bson_iter_array(&it_, &len, &data);
  } else {
    bson_iter_document(&it_, &len, &data);
  }
  bson_t view;
  // The view only borrows the parent's bytes, hence the deep copy. A value that is neither
  // document nor array leaves data null and yields an empty document.
  if (!data || !bson_init_static(&view, data, len)) return bson_doc();
  return bson_doc::copy_of(&view);
}

int32_t bson_elem::number_as_int32() const {
  switch (type()) {
    case BSON_TYPE_INT32:
      return int32();
    case BSON_TYPE_INT64: {
      const int64_t v = int64();
      if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min()) {
        // The minimum doubles as the failure mark, as in double_to_int32: 2147483648 gives the
        // same result as a stored -2147483648.
        return std::numeric_limits<int32_t>::min();
      }
      return static_cast<int32_t>(v);
    }
    case BSON_TYPE_DOUBLE:
      return double_to_int32(dbl());
    default:
      return std::numeric_limits<int32_t>::min();
  }
}

bson_doc::bson_doc() { bson_init(&doc_); }
bson_doc::~bson_doc() { bson_destroy(&doc_); }
// bson_copy_to initializes its target, so doc_ must hold nothing yet; assignment and copy_of
// therefore destroy the old content first.
bson_doc::bson_doc(const bson_doc& o) { bson_copy_to(&o.doc_, &doc_); }
bson_doc::bson_doc(bson_doc&& o) noexcept {
  bson_steal(&doc_, &o.doc_);
  // Stealing leaves the source unusable; initializing it again lets its destructor and later add
  // calls work.
  bson_init(&o.doc_);
}
bson_doc& bson_doc::operator=(const bson_doc& o) {
  if (this != &o) {
    bson_destroy(&doc_);
    bson_copy_to(&o.doc_, &doc_);
  }
  return *this;
}
bson_doc& bson_doc::operator=(bson_doc&& o) noexcept {
  if (this != &o) {
    bson_destroy(&doc_);
    bson_steal(&doc_, &o.doc_);
    bson_init(&o.doc_);
  }
  return *this;
}

bson_doc bson_doc::copy_of(const bson_t* raw) {
  bson_doc d;
  if (raw) {
    bson_destroy(&d.doc_);
    bson_copy_to(raw, &d.doc_);
  }
  return d;
}

bson_doc bson_doc::from_json(const std::string& json) {
  bson_doc d;
  bson_error_t err;
  // A parse failure returns null and the error text is dropped, so the caller gets an empty
  // document, the same as for "{}".
  bson_t* parsed = bson_new_from_json(reinterpret_cast<const uint8_t*>(json.data()),
                                      static_cast<ssize_t>(json.size()), &err);
  if (parsed) {
    d = copy_of(parsed);
    bson_destroy(parsed);
  }
  return d;
}

bson_doc& bson_doc::add(std::string_view key, int v) {
  bson_append_int32(&doc_, key.data(), key_len(key), v);
  return *this;
}
// Stored as 64-bit whatever the platform's size of long; without this overload a long argument
// would be ambiguous between the numeric ones.
bson_doc& bson_doc::add(std::string_view key, long v) { return add(key, static_cast<long long>(v)); }
bson_doc& bson_doc::add(std::string_view key, long long v) {
  bson_append_int64(&doc_, key.data(), key_len(key), v);
  return *this;
}
bson_doc& bson_doc::add(std::string_view key, bool v) {
  bson_append_bool(&doc_, key.data(), key_len(key), v);
  return *this;
}
bson_doc& bson_doc::add(std::string_view key, double v) {
  bson_append_double(&doc_, key.data(), key_len(key), v);
  return *this;
}
// Without this overload a string literal would convert to bool in preference to std::string.
bson_doc& bson_doc::add(std::string_view key, const char* v) { return add(key, std::string(v)); }
bson_doc& bson_doc::add(std::string_view key, const std::string& v) {
  if (utf8_text::well_formed_utf8(v)) {
    bson_append_utf8(&doc_, key.data(), key_len(key), v.data(), static_cast<int>(v.size()));
  } else {
    const std::string text = utf8_text::valid_utf8(v);
    bson_append_utf8(&doc_, key.data(), key_len(key), text.data(), static_cast<int>(text.size()));
  }
  return *this;
}
bson_doc& bson_doc::add(std::string_view key, bson_date v) {
  bson_append_date_time(&doc_, key.data(), key_len(key), v.ms);
  return *this;
}
bson_doc& bson_doc::add(std::string_view key, const bson_object_id& v) {
  bson_oid_t oid;
  std::memcpy(oid.bytes, v.bytes.data(), v.bytes.size());
  bson_append_oid(&doc_, key.data(), key_len(key), &oid);
  return *this;
}
bson_doc& bson_doc::add(std::string_view key, const bson_doc& sub) {
  bson_append_document(&doc_, key.data(), key_len(key), &sub.doc_);
  return *this;
}
bson_doc& bson_doc::add_array(std::string_view key, const bson_doc& array) {
  // Keys are not renumbered: the caller builds the array document with "0", "1" and so on.
  bson_append_array(&doc_, key.data(), key_len(key), &array.doc_);
  return *this;
}
bson_doc& bson_doc::add_null(std::string_view key) {
  bson_append_null(&doc_, key.data(), key_len(key));
  return *this;
}

std::optional<bson_elem> bson_doc::get(std::string_view key) const {
  bson_iter_t it;
  if (!bson_iter_init(&it, &doc_)) return std::nullopt;
  while (bson_iter_next(&it)) {
    // The first match wins: after adding "a" as 1 and then as 2, get returns 1. Only top-level
    // keys are compared.
    if (key == bson_iter_key(&it)) return bson_elem(it);
  }
  return std::nullopt;
}

bool bson_doc::has_field(std::string_view key) const { return get(key).has_value(); }

std::vector<bson_elem> bson_doc::elements() const {
  std::vector<bson_elem> out;
  bson_iter_t it;
  if (!bson_iter_init(&it, &doc_)) return out;
  while (bson_iter_next(&it)) out.emplace_back(it);
  return out;
}

std::string bson_doc::first_key() const {
  bson_iter_t it;
  if (!bson_iter_init(&it, &doc_) || !bson_iter_next(&it)) return std::string();
  return bson_iter_key(&it);
}

std::string bson_doc::to_json() const {
  size_t len = 0;
  char* text = bson_as_relaxed_extended_json(&doc_, &len);
  if (!text) return std::string();
  // The text is libbson's own allocation, so it is copied before bson_free releases it.
  std::string out(text, len);
  bson_free(text);
  return out;
}
