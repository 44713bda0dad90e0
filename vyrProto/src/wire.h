// Fixed binary records of the agent protocol: one generic little-endian writer,
// reader and debug form driven by each record's field list, so a record is
// declared once as data. Stateless; any thread.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "status.h"

namespace vyr {

using Bytes = std::vector<std::uint8_t>;

// A read position over borrowed bytes. The bytes must outlive the cursor.
class ByteCursor {
 public:
  explicit ByteCursor(std::span<const std::uint8_t> data) : data_(data) {}

  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return data_.size() - pos_; }
  // Requires n <= remaining().
  std::span<const std::uint8_t> take(std::size_t n) {
    auto part = data_.subspan(pos_, n);
    pos_ += n;
    return part;
  }
  // Requires pos <= the data's size.
  void rewind(std::size_t pos) { pos_ = pos; }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

// One named field of a record.
template <class Rec, class T>
struct Field {
  std::string_view name;
  T Rec::*member;
};

template <class Rec, class T>
Field(std::string_view, T Rec::*) -> Field<Rec, T>;

// A record lists its fields in wire order: static constexpr auto fields().
template <class T>
concept WireRecordType = requires {
  { T::record_name } -> std::convertible_to<std::string_view>;
  T::fields();
};

template <class T>
struct is_byte_array : std::false_type {};
template <std::size_t N>
struct is_byte_array<std::array<std::uint8_t, N>> : std::true_type {};

namespace wire_detail {

template <class T>
constexpr std::size_t size_of();

template <class Rec>
constexpr std::size_t record_size() {
  return std::apply(
      [](auto... f) { return (std::size_t{0} + ... + size_of<std::remove_cvref_t<decltype(std::declval<Rec>().*(f.member))>>()); },
      Rec::fields());
}

template <class T>
constexpr std::size_t size_of() {
  if constexpr (WireRecordType<T>) {
    return record_size<T>();
  } else if constexpr (is_byte_array<T>::value) {
    return std::tuple_size_v<T>;
  } else {
    static_assert(std::is_integral_v<T>);
    return sizeof(T);
  }
}

template <class T>
void write_value(Bytes& out, const T& value) {
  if constexpr (WireRecordType<T>) {
    std::apply([&](auto... f) { (write_value(out, value.*(f.member)), ...); }, T::fields());
  } else if constexpr (is_byte_array<T>::value) {
    out.insert(out.end(), value.begin(), value.end());
  } else {
    using U = std::make_unsigned_t<T>;
    auto bits = static_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  }
}

// On failure `where` names the field that ran out, outermost first.
template <class T>
bool read_value(ByteCursor& in, T& value, std::string& where);

template <class Rec>
bool read_record(ByteCursor& in, Rec& rec, std::string& where) {
  bool ok = true;
  auto one = [&](auto f) {
    if (!ok) return;
    std::string inner;
    if (!read_value(in, rec.*(f.member), inner)) {
      where = "field `" + std::string(f.name) + "` of " + std::string(Rec::record_name);
      if (!inner.empty()) where += ": " + inner;
      ok = false;
    }
  };
  std::apply([&](auto... f) { (one(f), ...); }, Rec::fields());
  return ok;
}

template <class T>
bool read_value(ByteCursor& in, T& value, std::string& where) {
  if constexpr (WireRecordType<T>) {
    return read_record(in, value, where);
  } else {
    constexpr std::size_t n = size_of<T>();
    if (in.remaining() < n) return false;
    auto bytes = in.take(n);
    if constexpr (is_byte_array<T>::value) {
      std::copy(bytes.begin(), bytes.end(), value.begin());
    } else {
      using U = std::make_unsigned_t<T>;
      U bits = 0;
      for (std::size_t i = 0; i < n; ++i) bits |= static_cast<U>(static_cast<U>(bytes[i]) << (8 * i));
      value = static_cast<T>(bits);
    }
    return true;
  }
}

template <class T>
void debug_value(std::string& out, const T& value) {
  if constexpr (WireRecordType<T>) {
    out += T::record_name;
    out += " { ";
    bool first = true;
    std::apply(
        [&](auto... f) {
          ((out += (first ? "" : ", "), first = false, out += f.name, out += ": ", debug_value(out, value.*(f.member))), ...);
        },
        T::fields());
    out += " }";
  } else if constexpr (is_byte_array<T>::value) {
    out += '[';
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i) out += ", ";
      out += std::to_string(value[i]);
    }
    out += ']';
  } else {
    out += std::to_string(static_cast<long long>(value));
  }
}

}  // namespace wire_detail

// Base of every record: write, read and the debug form, from Derived::fields().
template <class Derived>
struct WireRecord {
  // Number of bytes the record takes on the wire.
  static constexpr std::size_t wire_size() { return wire_detail::record_size<Derived>(); }

  // Appends the fields in wire order and width; cannot fail.
  void write(Bytes& out) const { wire_detail::write_value(out, static_cast<const Derived&>(*this)); }

  // Reads the record from the cursor. When the input ends first, fails with a
  // text naming the field (and the nested field) that ran out, and leaves the
  // cursor where it was.
  static Result<Derived> read(ByteCursor& in) {
    Derived rec{};
    std::string where;
    const auto start = in.position();
    if (!wire_detail::read_record(in, rec, where)) {
      in.rewind(start);
      return Error{"unexpected end of input at " + where};
    }
    return rec;
  }
  // Reads the record from the start of the bytes; later bytes are left unread.
  static Result<Derived> read(std::span<const std::uint8_t> bytes) {
    ByteCursor in(bytes);
    return read(in);
  }

  // "Name { field: value, ... }" in declaration order.
  std::string debug() const {
    std::string out;
    wire_detail::debug_value(out, static_cast<const Derived&>(*this));
    return out;
  }
};

}  // namespace vyr
