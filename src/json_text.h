// Compact JSON text pieces shared by the log lines, the replies and the records' log forms.
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace portico {

// `text` as a JSON string literal with its quotes: quote, backslash and control characters
// escaped, everything else (non-ASCII UTF-8 included) written as it stands.
std::string json_quote(std::string_view text);

// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

}  // namespace portico
