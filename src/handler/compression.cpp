/*
 * Negotiates and applies compression for response bodies. A caller gets an encoding from the
 * client's header, names it with its token and compresses the whole body in memory in one call;
 * the content type test is separate and does not look at the encoding. The kEncodings table serves
 * both negotiation and naming, so the two agree on spelling. No state is kept between calls.
 */
#include "handler/compression.h"

#include <brotli/encode.h>
#include <zlib.h>
#include <zstd.h>

#include <array>
#include <cctype>
#include <cstdlib>

namespace portico::handler {
namespace {

struct EncodingName {
  std::string_view token;
  Encoding encoding;
};
// The order is the preference for "*", which takes the first entry the client did not name:
// "zstd;q=0, *" gives gzip.
constexpr std::array<EncodingName, 4> kEncodings = {{
    {"zstd", Encoding::Zstd},
    {"gzip", Encoding::Gzip},
    {"deflate", Encoding::Deflate},
    {"br", Encoding::Brotli},
}};

constexpr std::array<std::string_view, 6> kCompressedTypes = {
    "application/javascript", "application/json", "image/svg+xml",
    "application/wasm",       "application/xml",  "application/rss+xml"};

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// window_bits also picks the wrapper in zlib: 15 writes the zlib form, 15 + 16 the gzip form.
std::optional<std::string> zlib_compress(std::string_view body, int window_bits, int level) {
  z_stream zs{};
  if (deflateInit2(&zs, level, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::nullopt;
  // Large enough for the whole output, so the single deflate call with Z_FINISH must reach
  // Z_STREAM_END; any other result is a failure.
  std::string out(deflateBound(&zs, body.size()) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  zs.avail_in = static_cast<uInt>(body.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

}  // namespace

std::optional<Encoding> choose_encoding(std::string_view header) {
  std::optional<Encoding> best;
  double best_q = 0.0;
  double star_q = -1.0;
  std::array<bool, kEncodings.size()> named{};
  while (!header.empty()) {
    auto comma = header.find(',');
    std::string_view item = trim(header.substr(0, comma));
    header = comma == std::string_view::npos ? std::string_view{} : header.substr(comma + 1);
    if (item.empty()) continue;
    std::string_view token = item;
    double q = 1.0;
    if (auto semi = item.find(';'); semi != std::string_view::npos) {
      token = trim(item.substr(0, semi));
      std::string_view param = trim(item.substr(semi + 1));
      // atof needs a terminated string, hence the copy; text that is no number gives 0, which
      // refuses the encoding.
      if (param.size() >= 2 && (param[0] == 'q' || param[0] == 'Q') && param[1] == '=')
        q = std::atof(std::string(param.substr(2)).c_str());
    }
    if (token == "*") {
      star_q = q;
      continue;
    }
    for (std::size_t i = 0; i < kEncodings.size(); ++i) {
      if (!iequals(token, kEncodings[i].token)) continue;
      named[i] = true;
      // Strictly greater: the first of equal q-values stays, and q=0 is never chosen. "gzip;q=0.5,
      // br;q=0.8" gives brotli, "gzip, br" gives gzip.
      if (q > best_q) {
        best_q = q;
        best = kEncodings[i].encoding;
      }
    }
  }
  // "gzip;q=0.5, *" gives zstd, as 1.0 beats 0.5; at equal values the named encoding stays. With
  // all four named the loop finds nothing and best is returned.
  if (star_q > best_q) {
    for (std::size_t i = 0; i < kEncodings.size(); ++i)
      if (!named[i]) return kEncodings[i].encoding;
  }
  return best;
}

std::string_view encoding_token(Encoding encoding) {
  for (const auto& e : kEncodings)
    if (e.encoding == encoding) return e.token;
  return "identity";
}

bool is_compressible_type(std::string_view content_type) {
  std::string_view essence = trim(content_type.substr(0, content_type.find(';')));
  if (essence.size() > 5 && iequals(essence.substr(0, 5), "text/")) return true;
  for (auto t : kCompressedTypes)
    if (iequals(essence, t)) return true;
  return false;
}

std::optional<std::string> compress(Encoding encoding, std::string_view body) {
  switch (encoding) {
    case Encoding::Zstd: {
      std::string out(ZSTD_compressBound(body.size()), '\0');
      std::size_t n =
          ZSTD_compress(out.data(), out.size(), body.data(), body.size(), ZSTD_CLEVEL_DEFAULT);
      if (ZSTD_isError(n)) return std::nullopt;
      out.resize(n);
      return out;
    }
    case Encoding::Gzip: return zlib_compress(body, 15 + 16, Z_BEST_SPEED);
    case Encoding::Deflate: return zlib_compress(body, 15, Z_DEFAULT_COMPRESSION);
    case Encoding::Brotli: {
      // Goes in as the buffer's capacity and comes back as the compressed length. The bound is 0
      // when it does not fit, so an estimate takes its place; too small a buffer makes the encoder
      // fail.
      std::size_t size = BrotliEncoderMaxCompressedSize(body.size());
      if (size == 0) size = body.size() + 1024;
      std::string out(size, '\0');
      if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW,
                                 BROTLI_DEFAULT_MODE, body.size(),
                                 reinterpret_cast<const uint8_t*>(body.data()), &size,
                                 reinterpret_cast<uint8_t*>(out.data())))
        return std::nullopt;
      out.resize(size);
      return out;
    }
  }
  return std::nullopt;
}

}  // namespace portico::handler
