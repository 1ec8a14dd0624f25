#include "app/hub_request_job.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>

#include <curl/curl.h>
#include <gio/gio.h>
#include <glib.h>
#include <openssl/ssl.h>

#include "app/hub_trusted_roots.h"

#ifndef NIMBRA_VERSION
#define NIMBRA_VERSION "0"
#endif

namespace nimbra::app {
namespace {

constexpr const char* kUserAgent = "Nimbra-LUT-Generator/" NIMBRA_VERSION;

// The TLS library's modern defaults: AEAD suites with forward secrecy only.
constexpr const char* kTls12Ciphers =
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-CHACHA20-POLY1305:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-CHACHA20-POLY1305";
constexpr const char* kTls13Ciphers = "TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256";
constexpr const char* kKeyExchangeGroups = "X25519:P-256:P-384";

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

bool is_token(std::string_view name) {
  static constexpr std::string_view kSpecials = "!#$%&'*+-.^_`|~";
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return g_ascii_isalnum(c) || kSpecials.find(c) != std::string_view::npos;
  });
}

// Tab, space and the visible ASCII characters.
bool is_plain_text(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7e); });
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::string base64(std::string_view bytes) {
  std::string text((bytes.size() / 3 + 1) * 4 + 4, '\0');
  int state = 0;
  int save = 0;
  auto* in = reinterpret_cast<const guchar*>(bytes.data());
  gsize length = g_base64_encode_step(in, bytes.size(), FALSE, text.data(), &state, &save);
  length += g_base64_encode_close(FALSE, text.data() + length, &state, &save);
  text.resize(length);
  return text;
}

// Decodes a gzip body piece by piece as it arrives.
class GzipReader {
 public:
  GzipReader() : converter_(G_CONVERTER(g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP))) {}
  ~GzipReader() { g_object_unref(converter_); }
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  // Appends the decoded bytes of `data` to `out` until `out` holds `limit` bytes; on a corrupt
  // stream returns false with the reason in `error`.
  bool feed(std::string_view data, std::string& out, std::size_t limit, std::string& error) {
    fed_ = fed_ || !data.empty();
    char buffer[1 << 16];
    while (!finished_ && out.size() < limit) {
      gsize read = 0;
      gsize written = 0;
      GError* failure = nullptr;
      const GConverterResult result = g_converter_convert(converter_, data.data(), data.size(), buffer, sizeof buffer,
                                                          G_CONVERTER_NO_FLAGS, &read, &written, &failure);
      if (result == G_CONVERTER_ERROR) {
        const bool wants_more = g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT);
        if (!wants_more) error = std::string("corrupt gzip stream: ") + failure->message;
        g_error_free(failure);
        return wants_more;
      }
      data.remove_prefix(read);
      out.append(buffer, std::min<std::size_t>(written, limit - out.size()));
      finished_ = result == G_CONVERTER_FINISHED;
      if (data.empty() && written == 0) break;
    }
    return true;
  }

  // True when bytes came in but the stream's end did not.
  bool cut_short() const { return fed_ && !finished_; }

 private:
  GConverter* converter_;
  bool fed_ = false;
  bool finished_ = false;
};

bool is_gzip(std::string_view encoding) {
  const std::string lower = ascii_lower(encoding);
  return lower == "gzip" || lower == "x-gzip";
}

using Clock = std::chrono::steady_clock;

// What one transfer collects from the client's callbacks.
struct Transfer {
  CURL* handle = nullptr;
  std::chrono::seconds stall_limit{};
  Clock::time_point last_activity = Clock::now();
  curl_off_t uploaded = 0;
  std::string body;
  bool body_cut = false;
  std::vector<std::pair<std::string, std::string>> fields;  // of the latest response
  bool fields_complete = false;
  bool ask_gzip = false;                // the request asked for gzip
  std::unique_ptr<GzipReader> gzip;     // set when the latest response's body is gzip
  std::string failure;
};

size_t on_header_line(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  transfer.last_activity = Clock::now();
  const std::string_view raw(data, size * count);
  if (raw.starts_with("HTTP/")) {  // status line: a new response (after a redirect or a 1xx)
    transfer.fields.clear();
    transfer.fields_complete = false;
    transfer.gzip.reset();
    return raw.size();
  }
  const std::string_view line = trim(raw);
  if (transfer.fields_complete) return raw.size();  // trailers are not part of the header list
  if (line.empty()) {
    transfer.fields_complete = true;
    const auto encoding = std::find_if(transfer.fields.begin(), transfer.fields.end(),
                                       [](const auto& f) { return f.first == "content-encoding"; });
    if (transfer.ask_gzip && encoding != transfer.fields.end() && is_gzip(encoding->second))
      transfer.gzip = std::make_unique<GzipReader>();
    return raw.size();
  }
  if (raw.front() == ' ' || raw.front() == '\t') return raw.size();  // folded continuation
  if (transfer.fields.size() >= MAX_RESPONSE_HEADER_FIELDS) {
    transfer.failure = "malformed response: more than " + std::to_string(MAX_RESPONSE_HEADER_FIELDS) +
                       " header fields";
    return 0;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return raw.size();
  transfer.fields.emplace_back(ascii_lower(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  return raw.size();
}

size_t on_body_bytes(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  transfer.last_activity = Clock::now();
  const size_t length = size * count;
  if (transfer.body.empty()) {
    curl_off_t announced = -1;
    curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced > 0) transfer.body.reserve(std::min<size_t>(static_cast<size_t>(announced), MAX_HUB_BODY_BYTES));
  }
  if (transfer.gzip) {
    if (!transfer.gzip->feed({data, length}, transfer.body, MAX_HUB_BODY_BYTES, transfer.failure))
      return CURL_WRITEFUNC_ERROR;
    if (transfer.body.size() < MAX_HUB_BODY_BYTES) return length;
    transfer.body_cut = true;  // stop reading here; the bytes so far are the result
    return CURL_WRITEFUNC_ERROR;
  }
  const size_t room = MAX_HUB_BODY_BYTES - transfer.body.size();
  if (length > room) {  // stop reading here; the bytes so far are the result
    transfer.body.append(data, room);
    transfer.body_cut = true;
    return CURL_WRITEFUNC_ERROR;
  }
  transfer.body.append(data, length);
  return length;
}

// Called about once a second while the transfer runs: gives up on a hub that went silent.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (uploaded != transfer.uploaded) {  // still sending the request body
    transfer.uploaded = uploaded;
    transfer.last_activity = Clock::now();
  }
  if (Clock::now() - transfer.last_activity < transfer.stall_limit) return 0;
  transfer.failure = "the hub sent nothing for " + std::to_string(transfer.stall_limit.count()) + " seconds";
  return 1;
}

// First value of each name, in arrival order, kept only when it is plain text; a decoded body
// loses its content-encoding and content-length.
std::vector<std::pair<std::string, std::string>> header_map(const std::vector<std::pair<std::string, std::string>>& fields,
                                                            bool decoded) {
  std::vector<std::pair<std::string, std::string>> map;
  std::set<std::string, std::less<>> seen;
  for (const auto& [name, value] : fields) {
    if (!is_token(name) || !seen.insert(name).second) continue;
    if (is_plain_text(value)) map.emplace_back(name, value);
  }
  if (decoded)
    std::erase_if(map, [](const auto& f) { return f.first == "content-encoding" || f.first == "content-length"; });
  return map;
}

// Gives the job's TLS context the roots parsed once, in place of anything the client loaded.
CURLcode use_trusted_roots(CURL*, void* ssl_context, void* roots) {
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_context), static_cast<const TrustedRoots*>(roots)->store());
  return CURLE_OK;
}

void init_client_library_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct HandleDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Handle = std::unique_ptr<CURL, HandleDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

void append(HeaderList& list, const std::string& line) {
  curl_slist* longer = curl_slist_append(list.get(), line.c_str());
  if (!longer) throw std::bad_alloc();
  (void)list.release();
  list.reset(longer);
}

}  // namespace

HubClientSettings default_hub_client_settings() { return HubClientSettings{}; }

HubResult hub_request_job(std::string method, std::string url, std::optional<std::string> body,
                          std::optional<HeaderMap> headers, const HubClientSettings& settings) {
  const HeaderMap caller_headers = headers ? std::move(*headers) : HeaderMap{};

  // The method goes onto the request line as it is, so it must be a token: a blank, CR or LF
  // in it would change the request.
  if (!is_token(method)) return HubFailure{"invalid HTTP method '" + method + "'"};

  // Check and copy the caller's headers before anything is sent.
  HeaderList header_list;
  std::set<std::string, std::less<>> sent;  // lower-case names the caller sends
  for (const auto& [name, value] : caller_headers) {
    const std::string lower = ascii_lower(name);
    if (lower == "host" || lower == "content-length") continue;
    if (!is_token(name)) return HubFailure{"invalid header '" + name + "': the name is not a valid header token"};
    if (!is_plain_text(value))
      return HubFailure{"invalid header '" + name +
                        "': the value holds a character other than tab, space or visible ASCII"};
    // "Name;" sends an empty value, where "Name:" would remove the header.
    append(header_list, trim(value).empty() ? name + ";" : name + ": " + value);
    sent.insert(lower);
  }
  // gzip is decoded here, not by the client, which would also decode (or refuse) other encodings.
  const bool ask_gzip = !sent.contains("accept-encoding") && !sent.contains("range");
  if (ask_gzip) append(header_list, "Accept-Encoding: gzip");
  // Keep the client from adding headers of its own that the hub did not ask for.
  if (!sent.contains("expect")) append(header_list, "Expect:");
  if (body && !sent.contains("content-type")) append(header_list, "Content-Type:");

  init_client_library_once();
  Handle handle(curl_easy_init());
  if (!handle) return HubFailure{"the HTTP client could not be created"};
  CURL* h = handle.get();
  Transfer transfer;
  transfer.handle = h;
  char error_text[CURL_ERROR_SIZE] = "";

  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  HeaderList connect_to;
  for (const std::string& entry : settings.connect_to) append(connect_to, entry);
  curl_easy_setopt(h, CURLOPT_CONNECT_TO, connect_to.get());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(h, CURLOPT_PROXY, "");  // no proxy, whatever the environment says
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_limit.count() * 1000));

  curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3));
  curl_easy_setopt(h, CURLOPT_SSL_CIPHER_LIST, kTls12Ciphers);
  curl_easy_setopt(h, CURLOPT_TLS13_CIPHERS, kTls13Ciphers);
  curl_easy_setopt(h, CURLOPT_SSL_EC_CURVES, kKeyExchangeGroups);
  curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);  // or the system store is consulted as well
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, use_trusted_roots);
  const auto roots = settings.trusted_roots ? settings.trusted_roots : TrustedRoots::built_in();
  curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, roots.get());

  curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  transfer.ask_gzip = ask_gzip;
  if (!sent.contains("user-agent")) curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());

  // A reply to HEAD has no body, also when the request carries one; set before the body, which
  // would otherwise turn the request back into a POST without a body.
  if (method == "HEAD") curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  if (body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method != "GET" && method != "HEAD") {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header_line);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body_bytes);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  transfer.stall_limit = settings.stall_limit;
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

  transfer.last_activity = Clock::now();
  const CURLcode code = curl_easy_perform(h);
  if (!transfer.failure.empty()) return HubFailure{transfer.failure};
  if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && transfer.body_cut))
    return HubFailure{error_text[0] ? error_text : curl_easy_strerror(code)};
  if (transfer.gzip && transfer.gzip->cut_short() && !transfer.body_cut)
    return HubFailure{"corrupt gzip stream: it ends too early"};

  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  HubResponse response;
  response.status = static_cast<std::uint16_t>(status);
  response.headers = header_map(transfer.fields, transfer.gzip != nullptr);
  response.body_base64 = base64(transfer.body);
  return response;
}

}  // namespace nimbra::app
