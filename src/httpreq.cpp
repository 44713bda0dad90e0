/*
 * Sends outgoing HTTP requests through libcurl and turns the replies into UTF-8 text. http_get()
 * and http_request() resolve and check the request in prepare_request(), then run the blocking
 * HttpClient::send() on the blocking pool and resume with its result. Requests share one
 * process-wide client, whose share handle keeps connections and DNS answers for reuse under the
 * client's locks. Failures of preparation and transfer come back as Error values, whereas an HTTP
 * error status is an ordinary response. response_text() is a separate step for the caller, which
 * picks the charset from a byte order mark or the Content-Type header.
 */
#include "httpreq.h"

#include <iconv.h>
#include <strings.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <stdexcept>

#include "blocking_call.h"
#include "logging.h"
#include "process_value.h"
#include "runtime.h"

namespace portico {
namespace {

// libcurl delivers the body in pieces of arbitrary size, hence the append. Returning a count other
// than the one received would make it abort the transfer.
size_t on_body(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// Receives one header line per call, line end included. "Content-Type: text/html\r\n" is stored as
// "Content-Type" and "text/html"; a line without a colon, such as "HTTP/1.1 200 OK" or the closing
// empty line, is passed over. Names keep their case and repeated headers stay separate entries.
size_t on_header(char* data, size_t size, size_t n, void* out) {
  std::string_view line(data, size * n);
  auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
    static_cast<HttpResponse*>(out)->headers.emplace_back(std::string(line.substr(0, colon)),
                                                          std::string(value));
  }
  return size * n;
}

// Global initialisation has to be finished before other libcurl calls. Threads that arrive
// together wait in call_once until the first one is through.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// libcurl names the kind of shared data it is about to touch, and that number indexes locks_, so
// there must be an entry for every curl_lock_data value used. The access mode is ignored: a reader
// locks out other readers as well.
void HttpClient::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  static_cast<HttpClient*>(self)->locks_[data].lock();
}

void HttpClient::unlock(CURL*, curl_lock_data data, void* self) {
  static_cast<HttpClient*>(self)->locks_[data].unlock();
}

HttpClient::HttpClient() {
  init_curl_once();
  share_ = curl_share_init();
  if (!share_) throw std::runtime_error("curl_share_init failed");
  curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &HttpClient::lock);
  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &HttpClient::unlock);
  // The callbacks get this pointer back as their last argument, so the client must stay at the
  // same address for as long as the share handle exists.
  curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
  // Transfers use a fresh easy handle each time, so without this sharing a connection would end
  // with its handle and the next request would have to connect again.
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
}

// libcurl refuses to free a share that an easy handle still uses, so no send() may be running at
// this point.
HttpClient::~HttpClient() { curl_share_cleanup(share_); }

Result<HttpResponse> HttpClient::get(const std::string& url, const std::vector<std::string>& headers) {
  return send("GET", url, headers, "");
}

// Blocks the calling thread for the whole transfer. Everything specific to the request lives in
// local handles, which lets several threads call it on one client at once; only share_ is common
// to them. Redirects are not followed but returned as the response.
Result<HttpResponse> HttpClient::send(const std::string& method, const std::string& url,
                                      const std::vector<std::string>& headers, const std::string& body) {
  std::unique_ptr<CURL, void (*)(CURL*)> easy(curl_easy_init(), curl_easy_cleanup);
  if (!easy) return Error{"cannot create a request"};
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> list(nullptr, curl_slist_free_all);
  // Appending returns the head of the list, so ownership is released for the call and taken back
  // from its result. The list must outlive curl_easy_perform, because libcurl keeps just the
  // pointer.
  for (const auto& h : headers) list.reset(curl_slist_append(list.release(), h.c_str()));
  // Headers libcurl would add on its own: the request carries only the caller's.
  for (const char* suppressed : {"Accept:", "Expect:"}) list.reset(curl_slist_append(list.release(), suppressed));
  HttpResponse response;
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_SHARE, share_);
  // A default only: a User-Agent line among the caller's headers replaces it.
  curl_easy_setopt(e, CURLOPT_USERAGENT, kHttpUserAgent);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, kHttpConnectTimeoutMs);
  curl_easy_setopt(e, CURLOPT_MAXCONNECTS, kHttpIdlePerHost);
  // Without this libcurl may use signals for its timeouts, which does not work in a process with
  // many threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
  // CUSTOMREQUEST changes just the word on the request line. NOBODY tells libcurl that no body
  // follows the reply headers; otherwise it would wait for the number of bytes Content-Length
  // announces.
  if (method == "HEAD") curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  if (!body.empty()) {
    // The bytes are not copied, so body has to stay unchanged until the transfer ends. The
    // explicit size below lets a body contain zero bytes. This option alone would select POST; the
    // CUSTOMREQUEST text still decides the method sent, so a GET can carry a body.
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &response.body);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &response);
  // Starts empty so that the first character shows whether libcurl wrote a detailed message; if
  // not, the general text for the code is used.
  char error[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error);
  CURLcode rc = curl_easy_perform(e);
  if (rc != CURLE_OK) return Error{error[0] ? error : curl_easy_strerror(rc)};
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

// Creates the client on demand and returns the same one afterwards. A failed construction goes to
// fatal() and is not reported as an Error.
HttpClient& HTTP_CLIENT() {
  static Lazy<HttpClient> holder([] {
    try {
      return std::make_shared<HttpClient>();
    } catch (const std::exception&) {
      fatal("http request initialization failed");
    }
  });
  return holder.get();
}

}  // namespace portico

namespace portico::httpreq {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  // The views need not end in a zero byte, so equal sizes are checked before strncasecmp reads
  // that many bytes of both.
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char matters for bytes from 0x80 up: as negative values they would be
  // outside what tolower accepts.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// ---- URLs ---------------------------------------------------------------------------

struct UrlHandle {
  // Owned by this object and freed exactly once, for which reason copying is disabled. The early
  // returns in the functions below rely on the destructor.
  CURLU* h = curl_url();
  ~UrlHandle() { curl_url_cleanup(h); }
  UrlHandle() = default;
  UrlHandle(const UrlHandle&) = delete;
  UrlHandle& operator=(const UrlHandle&) = delete;
};

Error url_error(std::string_view what, CURLUcode rc) {
  return Error{std::string(what) + ": " + curl_url_strerror(rc)};
}

// The URL's host as the URL serialises it, without port; domains lower-cased.
Result<std::string> url_host(const std::string& url) {
  UrlHandle u;
  // With no flags set, libcurl demands a scheme it supports, so "example.com/x" is refused here
  // instead of being completed by a guess.
  CURLUcode rc = curl_url_set(u.h, CURLUPART_URL, url.c_str(), 0);
  if (rc != CURLUE_OK) return url_error("invalid URL", rc);
  char* host = nullptr;
  rc = curl_url_get(u.h, CURLUPART_HOST, &host, 0);
  if (rc != CURLUE_OK || host == nullptr || *host == '\0') {
    // host may still be null on this path; curl_free accepts that.
    curl_free(host);
    return Error{"invalid URL: the URL has no host"};
  }
  std::string out = lower(host);
  curl_free(host);
  return out;
}

// ---- Headers ------------------------------------------------------------------------

bool valid_header_name(std::string_view name) {
  static constexpr std::string_view kTokenExtras = "!#$%&'*+-.^_`|~";
  // Accepts a non-empty run of token characters: "X-Id" passes, while "X Id" and "X:Id" fail.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || kTokenExtras.find(c) != std::string_view::npos;
  });
}

bool valid_header_value(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    unsigned char u = static_cast<unsigned char>(c);
    // Refuses control characters except tab. Carriage return and line feed are among them, so one
    // value cannot spill into a second header line. Bytes from 0x80 up and the empty value pass.
    return (u < 0x20 && u != '\t') || u == 0x7f;
  });
}

// One value per name (case-insensitive); a later insertion replaces the value in place.
void insert_header(HeaderList& map, std::string name, std::string value) {
  // The first spelling of the name and its position survive a replacement: "Host" followed by
  // "host" leaves one "Host" entry with the later value.
  for (auto& [k, v] : map)
    if (iequals(k, name)) {
      v = std::move(value);
      return;
    }
  map.emplace_back(std::move(name), std::move(value));
}

// The comparison is case-sensitive and unlisted names fall back to GET, so "post" and "PATCH" both
// become "GET".
std::string method_of(std::string_view name) {
  static constexpr std::array<std::string_view, 4> kNamed = {"PUT", "POST", "HEAD", "DELETE"};
  for (auto m : kNamed)
    if (name == m) return std::string(m);
  return "GET";
}

// ---- Charsets -----------------------------------------------------------------------

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// WHATWG labels of the encodings served, with the iconv name that decodes them.
struct EncodingLabels {
  const char* iconv_name;  // nullptr: UTF-8, decoded here
  std::vector<std::string_view> labels;
};

// Labels must be written in lower case, because encoding_for() lowers its input and then compares
// exactly. Several labels map to a wider encoding than they name: "gb2312" is decoded as GB18030
// and "iso-8859-1" as WINDOWS-1252.
const std::vector<EncodingLabels>& encoding_table() {
  static const std::vector<EncodingLabels> table = {
      {nullptr, {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"}},
      {"GB18030",
       {"chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk", "iso-ir-58", "x-gbk",
        "gb18030"}},
      {"BIG5-HKSCS", {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}},
      {"EUC-JP", {"cseucpkdfmtjapanese", "euc-jp", "x-euc-jp"}},
      {"CP932", {"csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis", "windows-31j", "x-sjis"}},
      {"CP949",
       {"cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987", "ks_c_5601-1989",
        "ksc5601", "ksc_5601", "windows-949"}},
      {"UTF-16LE", {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff", "utf-16", "utf-16le"}},
      {"UTF-16BE", {"unicodefffe", "utf-16be"}},
      {"WINDOWS-1252",
       {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1", "iso-ir-100",
        "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1", "us-ascii", "windows-1252",
        "x-cp1252"}},
      {"ISO-8859-2", {"csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2", "iso88592", "iso_8859-2", "l2", "latin2"}},
      {"ISO-8859-5", {"csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144", "iso8859-5", "iso88595"}},
      {"ISO-8859-15", {"csisolatin9", "iso-8859-15", "iso8859-15", "iso885915", "iso_8859-15", "l9"}},
      {"KOI8-R", {"cskoi8r", "koi", "koi8", "koi8-r", "koi8_r"}},
      {"KOI8-U", {"koi8-ru", "koi8-u"}},
      {"WINDOWS-1250", {"cp1250", "windows-1250", "x-cp1250"}},
      {"WINDOWS-1251", {"cp1251", "windows-1251", "x-cp1251"}},
      {"WINDOWS-1253", {"cp1253", "windows-1253", "x-cp1253"}},
      {"WINDOWS-1254",
       {"cp1254", "csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9", "iso88599", "iso_8859-9", "l5", "latin5",
        "windows-1254", "x-cp1254"}},
      {"WINDOWS-1256", {"cp1256", "windows-1256", "x-cp1256"}},
      {"WINDOWS-874", {"dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620", "windows-874"}},
  };
  return table;
}

// The iconv name for a label; none for UTF-8 and for labels that name nothing known.
std::optional<const char*> encoding_for(std::string_view label) {
  std::string key = lower(label);
  for (const auto& entry : encoding_table())
    for (auto l : entry.labels)
      if (l == key) return entry.iconv_name ? std::optional<const char*>(entry.iconv_name) : std::nullopt;
  return std::nullopt;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The "charset" parameter of a media type text, unquoted; none when the text is not a
// media type or has no charset.
std::optional<std::string> charset_param(std::string_view content_type) {
  auto semi = content_type.find(';');
  // Without a semicolon semi is npos, and substr then takes the whole text.
  std::string_view essence = trim(content_type.substr(0, semi));
  auto slash = essence.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == essence.size()) return std::nullopt;
  // Walks the parameters from one semicolon to the next and returns the first charset found. The
  // text "text/html; charset=\"GBK\"" yields GBK.
  while (semi != std::string_view::npos) {
    std::string_view rest = content_type.substr(semi + 1);
    auto next = rest.find(';');
    std::string_view param = trim(rest.substr(0, next));
    auto eq = param.find('=');
    if (eq != std::string_view::npos && iequals(param.substr(0, eq), "charset")) {
      std::string_view value = param.substr(eq + 1);
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      return std::string(value);
    }
    // next counts from the start of rest, so it is shifted back: in "a/b;x=1;charset=gbk" semi
    // goes from 3 to 3 + 1 + 3 = 7, the second semicolon.
    semi = next == std::string_view::npos ? std::string_view::npos : semi + 1 + next;
  }
  return std::nullopt;
}

// UTF-8 with the WHATWG error handling: each maximal invalid subpart becomes one U+FFFD.
std::string decode_utf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    unsigned char b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    int needed = 0;
    // Range allowed for the next byte. The lead byte narrows it for the second byte alone: E0 and
    // F0 raise lo to exclude overlong forms, ED lowers hi to exclude surrogates, and F4 lowers it
    // to stay within U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      needed = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      needed = 2;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      needed = 3;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      out.append(kReplacement);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    int seen = 0;
    while (seen < needed && j < in.size()) {
      unsigned char c = static_cast<unsigned char>(in[j]);
      if (c < lo || c > hi) break;
      lo = 0x80;
      hi = 0xBF;
      ++seen;
      ++j;
    }
    if (seen == needed) out.append(in.substr(i, j - i));
    else out.append(kReplacement);
    // The byte that broke the sequence is not consumed and gets decoded on its own. For E2 82 41
    // the loop stops at 41 with one of two bytes seen, giving one U+FFFD and then "A". j is at
    // least i + 1, so the loop advances.
    i = j;
  }
  return out;
}

// Any other encoding through iconv; an undecodable byte becomes U+FFFD and is skipped.
std::string decode_iconv(std::string_view in, const char* encoding) {
  iconv_t cd = iconv_open("UTF-8", encoding);
  // An encoding this iconv does not offer falls back to UTF-8 decoding, so the caller still gets
  // text.
  if (cd == reinterpret_cast<iconv_t>(-1)) return decode_utf8(in);
  std::string out;
  std::vector<char> buffer(4096);
  char* src = const_cast<char*>(in.data());
  std::size_t left = in.size();
  while (left > 0) {
    char* dst = buffer.data();
    std::size_t room = buffer.size();
    std::size_t rc = iconv(cd, &src, &left, &dst, &room);
    // room is the unused part of the buffer, so the difference is what was produced. It is
    // appended before the error is examined, because the valid text comes ahead of the bad byte.
    out.append(buffer.data(), buffer.size() - room);
    if (rc != static_cast<std::size_t>(-1)) break;
    // The buffer was full: src and left have already moved on, so the next round continues from
    // there with an empty buffer.
    if (errno == E2BIG) continue;
    out.append(kReplacement);
    if (errno == EINVAL) break;  // a truncated sequence at the end
    ++src;                       // EILSEQ: skip the offending byte
    --left;
    // Returns the converter to its initial state before it goes on behind the skipped byte.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

}  // namespace

Result<std::string> resolve_url(std::string_view url, const std::optional<std::string>& path) {
  UrlHandle u;
  std::string base(url);
  CURLUcode rc = curl_url_set(u.h, CURLUPART_URL, base.c_str(), 0);
  if (rc != CURLUE_OK) return url_error("invalid URL", rc);
  if (path) {
    rc = curl_url_set(u.h, CURLUPART_URL, path->c_str(), CURLU_URLENCODE);
    if (rc != CURLUE_OK) return url_error("invalid relative reference", rc);
  }
  char* out = nullptr;
  rc = curl_url_get(u.h, CURLUPART_URL, &out, 0);
  if (rc != CURLUE_OK) return url_error("invalid URL", rc);
  std::string text(out);
  curl_free(out);
  return text;
}

// Checks and assembles a request without sending anything. The insertion order sets precedence:
// the caller's headers override the derived Host, user_agent overrides a User-Agent among them,
// and Content-Length is taken from a non-empty body whatever the caller gave.
Result<PreparedRequest> prepare_request(std::string_view method, std::string_view url, std::string body,
                                        const std::optional<std::string>& path,
                                        const std::optional<std::string>& user_agent,
                                        const std::optional<HeaderList>& headers) {
  auto resolved = resolve_url(url, path);
  if (!resolved) return resolved.error();
  auto host = url_host(resolved.value());
  if (!host) return host.error();

  PreparedRequest request;
  request.method = method_of(method);
  request.url = resolved.take();
  insert_header(request.headers, "Host", host.take());
  if (headers) {
    for (const auto& [name, value] : *headers) {
      if (!valid_header_name(name)) return Error{"invalid HTTP header name: " + name};
      if (!valid_header_value(value)) return Error{"failed to parse header value"};
      insert_header(request.headers, name, value);
    }
  }
  if (user_agent) {
    if (!valid_header_value(*user_agent)) return Error{"failed to parse header value"};
    insert_header(request.headers, "User-Agent", *user_agent);
  }
  if (!body.empty()) insert_header(request.headers, "Content-Length", std::to_string(body.size()));
  // Moved only after its size has been read for Content-Length.
  request.body = std::move(body);
  return request;
}

std::optional<std::string> find_header(const HttpResponse& response, std::string_view name) {
  for (const auto& [k, v] : response.headers)
    if (iequals(k, name)) return v;
  return std::nullopt;
}

std::string decode_text(std::string_view body, std::optional<std::string_view> content_type) {
  struct Bom {
    std::string_view bytes;
    const char* encoding;  // nullptr: UTF-8
  };
  static const std::array<Bom, 3> kBoms = {Bom{"\xEF\xBB\xBF", nullptr}, Bom{"\xFF\xFE", "UTF-16LE"},
                                           Bom{"\xFE\xFF", "UTF-16BE"}};
  // A byte order mark outranks the declared charset and is removed from the text: FE FF 00 41
  // decodes as UTF-16BE to "A". A body shorter than a mark yields a shorter piece and does not
  // match.
  for (const auto& bom : kBoms)
    if (body.substr(0, bom.bytes.size()) == bom.bytes) {
      body.remove_prefix(bom.bytes.size());
      return bom.encoding ? decode_iconv(body, bom.encoding) : decode_utf8(body);
    }
  std::optional<const char*> encoding;
  if (content_type)
    if (auto charset = charset_param(*content_type)) encoding = encoding_for(*charset);
  // A missing header, a missing charset and an unknown label all end up here with no encoding,
  // which means UTF-8.
  return encoding ? decode_iconv(body, *encoding) : decode_utf8(body);
}

std::string response_text(const HttpResponse& response) {
  auto type = find_header(response, "Content-Type");
  // The view refers to the string held in type, which therefore has to live until decode_text()
  // returns.
  return decode_text(response.body, type ? std::optional<std::string_view>(*type) : std::nullopt);
}

// Takes its arguments by value, since a coroutine can outlive the caller's temporaries.
// Preparation runs where the coroutine runs, and a bad URL or header ends it before the blocking
// pool is involved.
boost::asio::awaitable<Result<HttpResponse>> http_request(std::string method, std::string url, std::string body,
                                                          std::optional<std::string> path,
                                                          std::optional<std::string> user_agent,
                                                          std::optional<HeaderList> headers) {
  HttpClient& client = HTTP_CLIENT();
  auto prepared = prepare_request(method, url, std::move(body), path, user_agent, headers);
  if (!prepared) co_return prepared.error();
  // Shared, so the coroutine frames between here and the blocking pool move one pointer.
  auto request = std::make_shared<const PreparedRequest>(prepared.take());
  // Runs on a pool thread. It shares ownership of the request and refers to the client, which
  // HTTP_CLIENT() keeps in a static holder.
  auto send = [&client, request] {
    std::vector<std::string> lines;
    for (const auto& [name, value] : request->headers) lines.push_back(name + ": " + value);
    return client.send(request->method, request->url, lines, request->body);
  };
  co_return co_await run_blocking(runtime().blocking(), std::move(send));
}

boost::asio::awaitable<Result<HttpResponse>> http_get(std::string url, std::string body,
                                                      std::optional<std::string> path,
                                                      std::optional<std::string> user_agent,
                                                      std::optional<HeaderList> headers) {
  co_return co_await http_request("GET", std::move(url), std::move(body), std::move(path), std::move(user_agent),
                                  std::move(headers));
}

}  // namespace portico::httpreq
