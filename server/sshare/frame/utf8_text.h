// UTF-8 at the edges: whether a text is well-formed UTF-8 (RFC 3629: no overlong form, no
// surrogate, nothing above U+10FFFF), and the text with each ill-formed sequence replaced.
// The host checks what clients send with it; the game database's documents repair every
// string they are given with it. Any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace utf8_text {

// The length of the well-formed UTF-8 sequence at text[at], 0 when it is ill-formed.
inline size_t utf8_sequence(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;   // overlong
    if (lead == 0xed) high = 0x9f;  // surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;   // overlong
    if (lead == 0xf4) high = 0x8f;  // above U+10FFFF
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xbf) return 0;
  }
  return length;
}

inline bool well_formed_utf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    const size_t length = utf8_sequence(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

// The text with each ill-formed sequence (a lead byte with the continuation bytes it took
// before the sequence broke off, or a stray byte) replaced by U+FFFD; well-formed text
// comes back unchanged.
inline std::string valid_utf8(std::string_view text) {
  static constexpr std::string_view kReplacement = "\xef\xbf\xbd";
  std::string out;
  size_t copied = 0;  // text[copied, at) is well-formed and not yet in out
  size_t at = 0;
  while (at < text.size()) {
    const size_t length = utf8_sequence(text, at);
    if (length > 0) {
      at += length;
      continue;
    }
    if (out.empty()) out.reserve(text.size() + kReplacement.size());
    out.append(text.substr(copied, at - copied)).append(kReplacement);
    // A lead byte with the continuation bytes it took before the sequence broke off is
    // one replacement; a stray continuation byte is one of its own.
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    const size_t expected = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 ? 2 : 1;
    size_t taken = 1;
    ++at;
    while (taken < expected && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80) {
      ++at;
      ++taken;
    }
    copied = at;
  }
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

}  // namespace utf8_text
