#include "app/hub_request_job.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>

#include <curl/curl.h>
#include <glib.h>
#include <openssl/ssl.h>

#include "app/hub_gzip_reader.h"
#include "app/hub_redirect.h"
#include "app/hub_trusted_roots.h"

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

bool is_gzip(std::string_view encoding) {
  const std::string lower = ascii_lower(encoding);
  return lower == "gzip" || lower == "x-gzip";
}

using Clock = std::chrono::steady_clock;
using Fields = std::vector<std::pair<std::string, std::string>>;

// What one transfer (one request and its response) collects from the client's callbacks.
struct Transfer {
  // Where the header lines of the response stand: a block opens with a status line and ends with
  // an empty line; after an interim (1xx) block the next status line opens the next one, and
  // after the final block the lines left are trailers.
  enum class Stage { status_line, fields, done };

  CURL* handle = nullptr;
  std::chrono::seconds stall_limit{};
  Clock::time_point last_activity = Clock::now();
  curl_off_t uploaded = 0;
  Stage stage = Stage::status_line;
  long status = 0;                   // of the latest status line
  Fields fields;                     // of the latest header block
  bool redirect = false;             // the final block redirects: its body is dropped
  std::string body;
  bool body_cut = false;
  std::unique_ptr<GzipReader> gzip;  // set when the final response's body is gzip
  std::string failure;
};

// "HTTP/1.1 200 OK" gives 200; anything unreadable gives 0.
long status_of(std::string_view status_line) {
  const auto space = status_line.find(' ');
  if (space == std::string_view::npos) return 0;
  const std::string_view code = status_line.substr(space + 1, 3);
  if (code.size() != 3 || !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
  return std::stol(std::string(code));
}

const std::string* field(const Fields& fields, std::string_view name) {
  const auto found = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == name; });
  return found == fields.end() ? nullptr : &found->second;
}

// The end of a header block: an interim response waits for the next status line; the final one
// decides what becomes of its body.
void end_header_block(Transfer& transfer) {
  if (transfer.status >= 100 && transfer.status < 200) {
    transfer.stage = Transfer::Stage::status_line;
    return;
  }
  transfer.stage = Transfer::Stage::done;
  const std::string* location = field(transfer.fields, "location");
  transfer.redirect = is_redirect_status(transfer.status) && location && !location->empty();
  const std::string* encoding = field(transfer.fields, "content-encoding");
  if (!transfer.redirect && encoding && is_gzip(*encoding)) transfer.gzip = std::make_unique<GzipReader>();
}

size_t on_header_line(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  transfer.last_activity = Clock::now();
  const std::string_view raw(data, size * count);
  const std::string_view line = trim(raw);
  switch (transfer.stage) {
    case Transfer::Stage::status_line:
      transfer.status = status_of(line);
      transfer.fields.clear();
      transfer.stage = Transfer::Stage::fields;
      return raw.size();
    case Transfer::Stage::done:  // trailers are not response headers
      return raw.size();
    case Transfer::Stage::fields:
      break;
  }
  if (line.empty()) {
    end_header_block(transfer);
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
  if (transfer.redirect) return length;  // the body of a redirect that is followed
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
Fields header_map(const Fields& fields, bool decoded) {
  Fields map;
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

HeaderList to_list(const std::vector<std::string>& lines) {
  HeaderList list;
  for (const std::string& line : lines) {
    curl_slist* longer = curl_slist_append(list.get(), line.c_str());
    if (!longer) throw std::bad_alloc();
    (void)list.release();
    list.reset(longer);
  }
  return list;
}

struct CallerHeader {
  std::string name;   // as the caller wrote it
  std::string lower;  // ASCII lower case
  std::string value;
};

// One request of the chain that redirects make.
struct Hop {
  std::string method;
  std::string url;
  std::optional<std::string> body;
  std::vector<CallerHeader> headers;

  bool sends(std::string_view lower) const {
    return std::any_of(headers.begin(), headers.end(), [&](const CallerHeader& h) { return h.lower == lower; });
  }
};

// The caller's headers, checked before anything is sent; host and content-length are the client's.
std::variant<std::vector<CallerHeader>, HubFailure> caller_headers(const HeaderMap& headers) {
  std::vector<CallerHeader> checked;
  for (const auto& [name, value] : headers) {
    std::string lower = ascii_lower(name);
    if (lower == "host" || lower == "content-length") continue;
    if (!is_token(name)) return HubFailure{"invalid header '" + name + "': the name is not a valid header token"};
    if (!is_plain_text(value))
      return HubFailure{"invalid header '" + name +
                        "': the value holds a character other than tab, space or visible ASCII"};
    checked.push_back({name, std::move(lower), value});
  }
  return checked;
}

std::vector<std::string> header_lines(const Hop& hop) {
  std::vector<std::string> lines;
  // "Name;" sends an empty value, where "Name:" would remove the header.
  for (const CallerHeader& h : hop.headers) lines.push_back(trim(h.value).empty() ? h.name + ";" : h.name + ": " + h.value);
  // gzip is decoded here, not by the client, which would also decode (or refuse) other encodings.
  if (!hop.sends("accept-encoding") && !hop.sends("range")) lines.push_back("Accept-Encoding: gzip");
  // Keep the client from adding headers of its own that the hub did not ask for.
  if (!hop.sends("expect")) lines.push_back("Expect:");
  if (hop.body && !hop.sends("content-type")) lines.push_back("Content-Type:");
  return lines;
}

void set_method_and_body(CURL* h, const Hop& hop) {
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);  // back to a GET without a body, as on the first hop
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
  // A reply to HEAD has no body, also when the request carries one; set before the body, which
  // would otherwise turn the request back into a POST without a body.
  if (hop.method == "HEAD") curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  if (hop.body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, hop.body->data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body->size()));
    if (hop.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
  } else if (hop.method != "GET" && hop.method != "HEAD") {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
  }
}

// Options that stay the same on every hop.
void set_client_options(CURL* h, const HubClientSettings& settings, const TrustedRoots& roots, const curl_slist* connect_to) {
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are followed below, by the web's rules
  curl_easy_setopt(h, CURLOPT_PROXY, "");  // no proxy, whatever the environment says
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_limit.count() * 1000));
  curl_easy_setopt(h, CURLOPT_CONNECT_TO, connect_to);

  curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3));
  curl_easy_setopt(h, CURLOPT_SSL_CIPHER_LIST, kTls12Ciphers);
  curl_easy_setopt(h, CURLOPT_TLS13_CIPHERS, kTls13Ciphers);
  curl_easy_setopt(h, CURLOPT_SSL_EC_CURVES, kKeyExchangeGroups);
  curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);  // or the system store is consulted as well
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, use_trusted_roots);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &roots);

  curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header_line);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body_bytes);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
}

// Sends one hop and receives its response into `transfer`; returns a failure text or nothing.
std::optional<std::string> send(CURL* h, const Hop& hop, Transfer& transfer) {
  const HeaderList headers = to_list(header_lines(hop));
  char error_text[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_URL, hop.url.c_str());
  curl_easy_setopt(h, CURLOPT_USERAGENT, hop.sends("user-agent") ? nullptr : kUserAgent);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  set_method_and_body(h, hop);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  transfer.handle = h;
  transfer.last_activity = Clock::now();

  const CURLcode code = curl_easy_perform(h);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  if (!transfer.failure.empty()) return transfer.failure;
  if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && transfer.body_cut))
    return std::string(error_text[0] ? error_text : curl_easy_strerror(code));
  if (transfer.gzip && transfer.gzip->cut_short() && !transfer.body_cut) return "corrupt gzip stream: it ends too early";
  return std::nullopt;
}

// Turns `hop` into the request that follows the redirect `transfer` received.
std::optional<std::string> follow(CURL* h, const Transfer& transfer, Hop& hop, const std::string& first_origin) {
  char* location = nullptr;
  curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
  if (!location) return "the redirect's location is not a usable URL";
  hop.url = location;
  if (redirect_request(transfer.status, hop.method, hop.body))
    std::erase_if(hop.headers, [](const CallerHeader& header) { return describes_body(header.lower); });
  if (url_origin(hop.url) != first_origin)
    std::erase_if(hop.headers, [](const CallerHeader& header) { return carries_credentials(header.lower); });
  return std::nullopt;
}

}  // namespace

HubClientSettings default_hub_client_settings() { return HubClientSettings{}; }

HubResult hub_request_job(std::string method, std::string url, std::optional<std::string> body,
                          std::optional<HeaderMap> headers, const HubClientSettings& settings) {
  // The method goes onto the request line as it is, so it must be a token: a blank, CR or LF
  // in it would change the request.
  if (!is_token(method)) return HubFailure{"invalid HTTP method '" + method + "'"};
  // The client reads the URL as a C string: it would go out cut at the NUL.
  if (url.find('\0') != std::string::npos) return HubFailure{"invalid URL: it holds a NUL byte"};
  auto checked = caller_headers(headers ? *headers : HeaderMap{});
  if (auto* failure = std::get_if<HubFailure>(&checked)) return std::move(*failure);

  init_client_library_once();
  Handle handle(curl_easy_init());
  if (!handle) return HubFailure{"the HTTP client could not be created"};
  CURL* h = handle.get();
  const HeaderList connect_to = to_list(settings.connect_to);
  const auto roots = settings.trusted_roots ? settings.trusted_roots : TrustedRoots::built_in();
  set_client_options(h, settings, *roots, connect_to.get());

  const std::string first_origin = url_origin(url);
  Hop hop{std::move(method), std::move(url), std::move(body), std::get<std::vector<CallerHeader>>(std::move(checked))};
  for (int redirects = 0;; ++redirects) {
    Transfer transfer;
    transfer.stall_limit = settings.stall_limit;
    if (auto failure = send(h, hop, transfer)) return HubFailure{std::move(*failure)};
    if (!transfer.redirect) {
      long status = 0;
      curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
      HubResponse response;
      response.status = static_cast<std::uint16_t>(status);
      response.headers = header_map(transfer.fields, transfer.gzip != nullptr);
      response.body_base64 = base64(transfer.body);
      return response;
    }
    if (redirects == MAX_HUB_REDIRECTS)
      return HubFailure{"more than " + std::to_string(MAX_HUB_REDIRECTS) + " redirects"};
    if (auto failure = follow(h, transfer, hop, first_origin)) return HubFailure{std::move(*failure)};
  }
}

}  // namespace nimbra::app
