// Response compression of the routed replies: zstd, gzip (fastest level), deflate and
// brotli, chosen by the client's Accept-Encoding. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace portico::handler {

enum class Encoding { Zstd, Gzip, Deflate, Brotli };

// The encoding the client prefers among the four (highest q-value, ties in the client's
// order; "*" stands for zstd), or none when it accepts none of them.
std::optional<Encoding> choose_encoding(std::string_view accept_encoding);

// The Content-Encoding token of an encoding ("zstd", "gzip", "deflate", "br").
std::string_view encoding_token(Encoding encoding);

// True for the content types the layer compresses ("text/*", "application/javascript", ...).
bool is_compressible_type(std::string_view content_type);

// `body` compressed; none when the compressor fails.
std::optional<std::string> compress(Encoding encoding, std::string_view body);

}  // namespace portico::handler
