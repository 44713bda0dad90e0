// The strict reader of the game's XML tables: one root whose run of "Data" children each
// carry one record in their attributes. Every declared attribute is required and typed;
// undeclared attributes are ignored. Driven by a record's attribute list; pure, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "result.h"

namespace portico::gameconfig {

template <typename R>
struct Attr {
  std::string_view name;
  std::variant<std::string R::*, std::int32_t R::*, bool R::*> member;
};

namespace detail {
// One parsed row: attribute names and raw values (entities not replaced), in element order.
using RawRow = std::vector<std::pair<std::string, std::string>>;
// The rows of the table text, or the XML or layout error.
Result<std::vector<RawRow>> read_rows(std::string_view text);
// Conversions; the error text on failure.
Result<std::string> to_text(std::string_view raw);
Result<std::int32_t> to_i32(std::string_view raw);
Result<bool> to_bool(std::string_view raw);
}  // namespace detail

template <typename R>
Result<std::vector<R>> read_table(std::string_view text, std::span<const Attr<R>> attrs) {
  auto rows = detail::read_rows(text);
  if (!rows) return rows.error();
  std::vector<R> out;
  out.reserve(rows.value().size());
  for (const auto& row : rows.value()) {
    R record{};
    std::vector<bool> given(attrs.size(), false);
    for (const auto& [name, raw] : row) {
      for (std::size_t i = 0; i < attrs.size(); ++i) {
        if (attrs[i].name != name) continue;
        std::optional<Error> failure;
        std::visit(
            [&](auto member) {
              auto& slot = record.*member;
              using T = std::decay_t<decltype(slot)>;
              auto converted = [&] {
                if constexpr (std::is_same_v<T, std::string>) return detail::to_text(raw);
                else if constexpr (std::is_same_v<T, std::int32_t>) return detail::to_i32(raw);
                else return detail::to_bool(raw);
              }();
              if (converted) slot = converted.take();
              else failure = converted.error();
            },
            attrs[i].member);
        if (failure) return *failure;
        given[i] = true;
        break;
      }
    }
    for (std::size_t i = 0; i < attrs.size(); ++i)
      if (!given[i]) return Error{"missing field `" + std::string(attrs[i].name) + "`"};
    out.push_back(std::move(record));
  }
  return out;
}

}  // namespace portico::gameconfig
