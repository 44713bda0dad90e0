// Reading of a generator row's "Param" (integers in file order) into a kind's fields.
// A kind declares one field list: F(name, conversion, index, rule) for its own members
// and B(...) for the base's (start_pos, route_id); FISH_GEN_MEMBERS declares the own
// members and FISH_GEN_READ reads them all. Conversions say how the integers become the
// member (Int, Float, Seconds = milliseconds / 1000, Pos = two floats, ListOf<C> = C
// repeated while a whole one remains); rules adjust the value read (keep, atLeastTen,
// zeroIsOne). A value past the end of "Param" reads as 0. Used by the generator kinds'
// constructors only; any thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "common/fish/logic_pos.h"

namespace fish_space::gen_param {

using Param = std::vector<int>;

inline int at(const Param& p, std::size_t i) { return i < p.size() ? p[i] : 0; }

struct Int {
  using type = int;
  static constexpr std::size_t kWidth = 1;
  static type read(const Param& p, std::size_t i) { return at(p, i); }
};

struct Float {
  using type = float;
  static constexpr std::size_t kWidth = 1;
  static type read(const Param& p, std::size_t i) { return static_cast<float>(at(p, i)); }
};

// Milliseconds in the table, float seconds in the generator.
struct Seconds {
  using type = float;
  static constexpr std::size_t kWidth = 1;
  static type read(const Param& p, std::size_t i) { return static_cast<float>(at(p, i)) / 1000.0f; }
};

struct Pos {
  using type = logic_pos;
  static constexpr std::size_t kWidth = 2;
  static type read(const Param& p, std::size_t i) {
    return logic_pos(static_cast<float>(at(p, i)), static_cast<float>(at(p, i + 1)));
  }
};

// C read again and again from i on while a whole C remains; an incomplete rest is ignored.
template <class C>
struct ListOf {
  using type = std::vector<typename C::type>;
  static constexpr std::size_t kWidth = 0;
  static type read(const Param& p, std::size_t i) {
    type out;
    for (; i + C::kWidth <= p.size(); i += C::kWidth) out.push_back(C::read(p, i));
    return out;
  }
};

// Rules.
template <class T>
T keep(T value) { return value; }
inline int atLeastTen(int value) { return value < 10 ? 10 : value; }
inline int zeroIsOne(int value) { return value == 0 ? 1 : value; }

}  // namespace fish_space::gen_param

#define FISH_GEN_DECLARE(name, conv, index, rule) ::fish_space::gen_param::conv::type name{};
#define FISH_GEN_SKIP(name, conv, index, rule)
#define FISH_GEN_READ_ONE(name, conv, index, rule) \
  name = ::fish_space::gen_param::rule(::fish_space::gen_param::conv::read(param, (first_index) + (index)));
#define FISH_GEN_END(name, conv, index, rule) (index) + ::fish_space::gen_param::conv::kWidth,

// The own members of a field list.
#define FISH_GEN_MEMBERS(LIST) LIST(FISH_GEN_DECLARE, FISH_GEN_SKIP)
// Reads every field of LIST; `param` (gen_param::Param) and `first_index` (the index of the
// list's first value) must be in scope.
#define FISH_GEN_READ(LIST) LIST(FISH_GEN_READ_ONE, FISH_GEN_READ_ONE)
// Integers one record of LIST takes.
#define FISH_GEN_WIDTH(LIST) std::max<std::size_t>({LIST(FISH_GEN_END, FISH_GEN_END)})

// A record of its own field list, readable with ListOf<Record>: declares the members,
// kWidth and read(param, first_index).
#define FISH_GEN_RECORD(Name, LIST)                                                          \
  struct Name {                                                                              \
    using type = Name;                                                                       \
    FISH_GEN_MEMBERS(LIST)                                                                   \
    static constexpr std::size_t kWidth = FISH_GEN_WIDTH(LIST);                              \
    static Name read(const ::fish_space::gen_param::Param& param, std::size_t first_index) { \
      Name out;                                                                              \
      out.readFields(param, first_index);                                                    \
      return out;                                                                            \
    }                                                                                        \
                                                                                             \
   private:                                                                                  \
    void readFields(const ::fish_space::gen_param::Param& param, std::size_t first_index) {  \
      FISH_GEN_READ(LIST)                                                                    \
    }                                                                                        \
  };
