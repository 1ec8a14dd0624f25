// zk_fetch against real HTTPS servers on loopback.
#include <gtest/gtest.h>

#include "call_helper.h"
#include "raw_tls_server.h"
#include "test_server.h"

namespace nimbra::test {
namespace {

using nlohmann::json;

class HubRequest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    hub = new HubServer("127.0.0.1");
    other_host = new HubServer("localhost");
    hub->set_redirect_target(other_host->url("final"));
  }
  static void TearDownTestSuite() {
    delete hub;
    delete other_host;
  }

  // Builds the payload from the hub URL and method, lets extra add or overwrite fields such as
  // headers and body, and calls through the router with the hub's settings.
  static framework::Answer fetch(const std::string& path, const std::string& method = "GET", json extra = json::object()) {
    json payload = {{"url", hub->url(path)}, {"method", method}};
    payload.update(extra);
    return call(settings_for(*hub), payload);
  }

  // The request as the server's echo route saw it.
  static json echoed(const std::string& method, json extra) {
    // The echo route answers with a JSON description of the request it got, parsed here from the
    // reply body.
    return json::parse(reply(fetch("echo", method, std::move(extra))).body);
  }

  // echo["headers"] is a list of [name, value] pairs. Names match in any case, and every match is
  // returned in order, so a header sent twice shows up twice.
  static std::vector<std::string> received(const json& echo, const std::string& name) {
    std::vector<std::string> values;
    for (const auto& field : echo["headers"])
      if (g_ascii_strcasecmp(field[0].get<std::string>().c_str(), name.c_str()) == 0) values.push_back(field[1]);
    return values;
  }

  static inline HubServer* hub = nullptr;
  static inline HubServer* other_host = nullptr;
};

// Error statuses resolve rather than reject, carrying status, body and headers as a success would.
TEST_F(HubRequest, ErrorStatusesResolveWithTheirBodies) {
  for (int status : {404, 500}) {
    const Reply r = reply(fetch("status/" + std::to_string(status)));
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.body, "status " + std::to_string(status));
    EXPECT_EQ(r.headers.value("content-type", ""), "application/octet-stream");
  }
}

TEST_F(HubRequest, ReplyRecordHasStatusHeadersBodyInThisOrder) {
  const Reply r = reply(fetch("status/200"));
  EXPECT_TRUE(r.text.starts_with(R"({"status":200,"headers":{)")) << r.text;
  EXPECT_TRUE(r.text.ends_with(R"("body":"c3RhdHVzIDIwMA=="})")) << r.text;
}

// The body is compared after decoding; content-encoding and content-length are dropped because
// they describe the encoded bytes.
TEST_F(HubRequest, GzipIsDecodedAndItsHeadersAreGone) {
  // Caller headers that keep the client from asking for gzip do not stop the decoding.
  const std::vector<json> caller_headers = {nullptr, {{"Accept-Encoding", "gzip"}}, {{"Range", "bytes=0-"}}};
  for (const json& headers : caller_headers) {
    const Reply r = reply(fetch("gzip", "GET", {{"headers", headers}}));
    EXPECT_EQ(r.body, std::string(20000, 'z') + "end") << headers;
    EXPECT_FALSE(r.headers.contains("content-encoding")) << headers;
    EXPECT_FALSE(r.headers.contains("content-length")) << headers;
  }
  // A body of several members is decoded whole.
  EXPECT_EQ(reply(fetch("gzip-members")).body, "first, " + std::string(20000, 'z') + ", last");
}

// "x-gzip" and the mixed-case "GZip" are decoded like "gzip".
TEST_F(HubRequest, OnlyGzipIsDecoded) {
  const std::string plain = std::string(20000, 'z') + "end";
  for (const std::string encoding : {"x-gzip", "GZip"}) {
    const Reply r = reply(fetch("encoded/" + encoding));
    EXPECT_EQ(r.body, plain) << encoding;
    EXPECT_FALSE(r.headers.contains("content-encoding")) << encoding;
    EXPECT_FALSE(r.headers.contains("content-length")) << encoding;
  }
  // Any other encoding arrives as sent, with its headers.
  for (const std::string encoding : {"compress", "deflate", "br"}) {
    const Reply r = reply(fetch("encoded/" + encoding));
    // A body that still starts with 0x1f 0x8b came through undecoded, and its content-length stays
    // and matches its size.
    EXPECT_TRUE(r.body.starts_with("\x1f\x8b")) << encoding;
    EXPECT_EQ(r.headers.value("content-encoding", ""), encoding);
    EXPECT_EQ(r.headers.value("content-length", ""), std::to_string(r.body.size())) << encoding;
  }
}

// A broken stream rejects the whole call instead of resolving with what decoded so far.
TEST_F(HubRequest, BrokenGzipFailsWithTheReadError) {
  // "trailing": bytes after the last member that are not a member.
  for (const char* broken : {"cut", "garbage", "trailing"}) {
    const std::string text = rejection(fetch(std::string("gzip-broken/") + broken));
    EXPECT_TRUE(text.starts_with("corrupt gzip stream: ")) << broken << ": " << text;
  }
}

// Only the first "set-cookie" value reaches the map. The umlaut route's content-disposition is
// left out, while x-plain is kept.
TEST_F(HubRequest, HeaderMapKeepsFirstPlainValues) {
  EXPECT_EQ(reply(fetch("cookies")).headers.value("set-cookie", ""), "first=1");

  const Reply r = reply(fetch("umlaut"));
  EXPECT_FALSE(r.headers.contains("content-disposition"));
  EXPECT_EQ(r.headers.value("x-plain", ""), "plain value");
}

// HEAD keeps the announced content-length of 1000 but delivers no body; a 304 likewise resolves
// empty.
TEST_F(HubRequest, HeadAndNotModifiedHaveEmptyBodies) {
  const Reply head = reply(fetch("bytes/1000", "HEAD"));
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.body, "");
  EXPECT_EQ(head.headers.value("content-length", ""), "1000");

  const Reply not_modified = reply(fetch("not-modified"));
  EXPECT_EQ(not_modified.status, 304);
  EXPECT_EQ(not_modified.body, "");

  // A HEAD request that carries a body still gets its reply, without waiting for a body.
  app::HubSettings impatient = settings_for(*hub);
  // With a two-second stall limit, a client that waited for a body after HEAD would reject instead
  // of replying.
  impatient.client.stall_limit = std::chrono::seconds(2);
  for (const char* body : {"", "x"}) {
    const Reply r = reply(call(impatient, json{{"url", hub->url("bytes/1000")}, {"method", "HEAD"}, {"body", body}}));
    EXPECT_EQ(r.status, 200) << body;
    EXPECT_EQ(r.body, "") << body;
  }
}

// "away" ends at other_host, which answers 201, and only the final response's headers come back,
// so x-host reads localhost and x-from is absent. Five hops arrive; a sixth rejects with a message
// naming redirects.
TEST_F(HubRequest, RedirectsAreFollowedUpToFive) {
  const Reply away = reply(fetch("away"));
  EXPECT_EQ(away.status, 201);
  EXPECT_EQ(away.body, "final answer");
  EXPECT_EQ(away.headers.value("x-host", ""), "localhost");
  EXPECT_FALSE(away.headers.contains("x-from"));

  EXPECT_EQ(reply(fetch("hop/5")).body, "arrived");
  EXPECT_NE(rejection(fetch("hop/6")).find("redirects"), std::string::npos);
}

TEST_F(HubRequest, UntrustedCertificatesFail) {
  // The TLS library's default store would trust the test CA; it must never be consulted.
  g_setenv("SSL_CERT_FILE", (test_pki().dir + "/ca.pem").c_str(), TRUE);
  g_setenv("SSL_CERT_DIR", test_pki().dir.c_str(), TRUE);
  app::HubSettings stranger = settings_for(*hub);
  // One client trusts only an unrelated certificate, the other only the built-in roots, which must
  // number more than 100. Both must reject with a message naming the certificate.
  stranger.client.trusted_roots = app::TrustedRoots::from_pem(test_pki().stranger_pem);
  app::HubSettings built_in = settings_for(*hub);
  built_in.client = app::default_hub_client_settings();
  EXPECT_GT(app::TrustedRoots::built_in()->count(), 100);

  for (const auto& settings : {stranger, built_in}) {
    const std::string text = rejection(call(settings, json{{"url", hub->url("status/200")}, {"method", "GET"}}));
    EXPECT_NE(text.find("certificate"), std::string::npos) << text;
  }
}

// A name with a space, an empty name, CR or LF in a value and a non-ASCII value are all rejected.
// The server's request count staying at its earlier value shows that nothing reached it.
TEST_F(HubRequest, InvalidCallerHeadersFailBeforeAnythingIsSent) {
  const int before = hub->requests();
  const std::vector<json> bad = {
      {{"Bad Name", "x"}},
      {{"X-Split", "a\r\nInjected: yes"}},
      {{"X-Line", "a\nb"}},
      {{"X-Umlaut", "\xc3\xa4"}},
      {{"", "empty name"}},
  };
  for (const auto& headers : bad) {
    const std::string text = rejection(fetch("echo", "GET", {{"headers", headers}}));
    EXPECT_TRUE(text.starts_with("invalid header '")) << text;
  }
  EXPECT_EQ(hub->requests(), before);
}

TEST_F(HubRequest, InvalidMethodsFailBeforeAnythingIsSent) {
  const int before = hub->requests();
  // A method with CRLF, one with a space and an empty one; the message quotes the method exactly
  // as given.
  for (const char* method : {"GET\r\nX-Injected: yes\r\nX-Pad:", "GET /", ""}) {
    const std::string text = rejection(fetch("echo", method));
    EXPECT_EQ(text, "invalid HTTP method '" + std::string(method) + "'");
  }
  EXPECT_EQ(hub->requests(), before);
}

// The caller's Host and both spellings of Content-Length are dropped; the server sees the URL's
// host and the real length, 5 for "hello".
TEST_F(HubRequest, HostAndContentLengthOfTheCallerAreNeverSent) {
  const json echo = echoed("POST", {{"body", "hello"},
                                    {"headers", {{"HOST", "evil.test"}, {"Content-Length", "999"}, {"cOnTeNt-LeNgTh", "1"}}}});
  EXPECT_EQ(received(echo, "host"), std::vector<std::string>{hub->prefix().substr(8, hub->prefix().size() - 9)});
  EXPECT_EQ(received(echo, "content-length"), std::vector<std::string>{"5"});
  EXPECT_EQ(echo["body"], "hello");
}

// With no body or a null body, a GET sends no content-length. A PUT with "" sends 0, and one with
// "Grüße" sends 7, its UTF-8 length, since ü and ß take two bytes each. No content-type is added
// in any case.
TEST_F(HubRequest, BodyAbsentNullOrText) {
  // The test server waits for a body on every PUT, so the cases without one use GET.
  struct Case {
    const char* name;
    const char* method;
    json extra;
    std::vector<std::string> content_length;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"absent", "GET", json::object(), {}, ""},
      {"null", "GET", {{"body", nullptr}}, {}, ""},
      {"empty text", "PUT", {{"body", ""}}, {"0"}, ""},
      {"text", "PUT", {{"body", "Grüße"}}, {"7"}, "Grüße"},
  };
  for (const auto& c : cases) {
    const json echo = echoed(c.method, c.extra);
    EXPECT_EQ(echo["method"], c.method) << c.name;
    EXPECT_EQ(received(echo, "content-length"), c.content_length) << c.name;
    EXPECT_EQ(echo["body"], c.body) << c.name;
    EXPECT_TRUE(received(echo, "content-type").empty()) << c.name;
  }
}

TEST_F(HubRequest, ClientAddsItsOwnHeadersUnlessTheCallerSentThem) {
  const json plain = echoed("GET", {{"headers", nullptr}, {"mode", "cors"}, {"credentials", "omit"}});
  EXPECT_EQ(received(plain, "user-agent"), std::vector<std::string>{"Nimbra-LUT-Generator/1.0.0"});
  EXPECT_EQ(received(plain, "accept"), std::vector<std::string>{"*/*"});
  EXPECT_EQ(received(plain, "accept-encoding"), std::vector<std::string>{"gzip"});
  EXPECT_TRUE(received(plain, "expect").empty());

  const json own = echoed("GET", {{"headers", {{"user-agent", "probe/2"}, {"Accept", "application/json"}, {"Range", "bytes=0-"}}}});
  EXPECT_EQ(received(own, "user-agent"), std::vector<std::string>{"probe/2"});
  EXPECT_EQ(received(own, "accept"), std::vector<std::string>{"application/json"});
  EXPECT_TRUE(received(own, "accept-encoding").empty());
}

TEST_F(HubRequest, BodyIsCutAtTheLimitWithoutFailure) {
  for (std::size_t size : {app::MAX_HUB_BODY_BYTES, app::MAX_HUB_BODY_BYTES + 1000}) {
    const Reply r = reply(fetch("bytes/" + std::to_string(size)));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers.value("content-length", ""), std::to_string(size));
    ASSERT_EQ(r.body.size(), app::MAX_HUB_BODY_BYTES);
    std::string expected(app::MAX_HUB_BODY_BYTES, '\0');
    // The expected prefix is rebuilt from pattern_byte. EXPECT_TRUE keeps a failure from printing
    // both full strings.
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = pattern_byte(i);
    EXPECT_TRUE(r.body == expected);
  }
}

// The limit applies to the decoded bytes. Every 4099th byte and the last are checked instead of
// the whole body.
TEST_F(HubRequest, DecodedBodyIsCutAtTheLimit) {
  const Reply r = reply(fetch("gzip-bytes/" + std::to_string(app::MAX_HUB_BODY_BYTES + 1000)));
  EXPECT_EQ(r.status, 200);
  ASSERT_EQ(r.body.size(), app::MAX_HUB_BODY_BYTES);
  for (std::size_t i = 0; i < r.body.size(); i += 4099) ASSERT_EQ(r.body[i], pattern_byte(i)) << i;
  EXPECT_EQ(r.body.back(), pattern_byte(r.body.size() - 1));
}

// 97 fields from the route make 100 in all and pass; 98 make 101 and reject.
TEST_F(HubRequest, TooManyResponseHeaderFieldsFail) {
  // The server adds three fields of its own (content-length, content-type, keep-alive).
  const Reply hundred = reply(fetch("many/97"));
  EXPECT_EQ(hundred.headers.size(), 100u);
  EXPECT_EQ(hundred.body, "many");
  EXPECT_NE(rejection(fetch("many/98")).find("more than 100 header fields"), std::string::npos);
}

TEST_F(HubRequest, BrokenTransfersFailWithTheReadError) {
  // The connection closes 90 bytes short of the announced length.
  EXPECT_NE(rejection(fetch("stall")).find("90 bytes remaining"), std::string::npos);

  // A hub that stops sending fails once the stall limit has passed.
  app::HubSettings impatient = settings_for(*hub);
  // The same route must stay silent for over a second before it closes. With a one-second limit,
  // the client gives up first and rejects with this exact message.
  impatient.client.stall_limit = std::chrono::seconds(1);
  const std::string text = rejection(call(impatient, json{{"url", hub->url("stall")}, {"method", "GET"}}));
  EXPECT_EQ(text, "the hub sent nothing for 1 seconds");
}

// A URL with a space and one holding a NUL byte are rejected locally, and the request count stays
// unchanged.
TEST_F(HubRequest, UnusableUrlsFailBeforeAnythingIsSent) {
  const int before = hub->requests();
  EXPECT_FALSE(rejection(fetch("a b")).empty());
  // The client would send the URL cut at the NUL.
  EXPECT_EQ(rejection(fetch(std::string("echo\0/elsewhere", 15))), "invalid URL: it holds a NUL byte");
  EXPECT_EQ(hub->requests(), before);
}

// 301 and 302 turn only POST into GET, 303 turns every method into GET, and 307 and 308 keep both
// method and body. Content-Type and Content-Language go exactly when the body does, while X-Keep
// passes every hop.
TEST_F(HubRequest, RedirectsChangeMethodAndBodyAsBrowsersDo) {
  struct Case {
    int status;
    const char* method;
    const char* method_after;
    bool body_kept;
  };
  const std::vector<Case> cases = {
      {301, "POST", "GET", false},  {302, "POST", "GET", false},  {303, "POST", "GET", false},
      {307, "POST", "POST", true},  {308, "POST", "POST", true},  {301, "PUT", "PUT", true},
      {302, "PUT", "PUT", true},    {303, "PUT", "GET", false},   {303, "PATCH", "GET", false},
      {307, "PUT", "PUT", true},    {308, "PATCH", "PATCH", true}, {302, "DELETE", "DELETE", true},
      {303, "DELETE", "GET", false},
  };
  const json headers = {{"Content-Type", "text/plain"}, {"Content-Language", "de"}, {"X-Keep", "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.method);
    const bool body = c.method != std::string("DELETE");
    json extra = {{"headers", headers}};
    if (body) extra["body"] = "payload";
    const json echo = json::parse(reply(fetch("redirect/" + std::to_string(c.status), c.method, extra)).body);
    EXPECT_EQ(echo["method"], c.method_after);
    const bool has_body = body && c.body_kept;
    EXPECT_EQ(echo["body"], has_body ? "payload" : "");
    // Header counts follow body_kept, not whether a body was sent, so the 302 DELETE row still
    // expects content-type after the hop.
    EXPECT_EQ(received(echo, "content-type").size(), c.body_kept ? 1u : 0u);
    EXPECT_EQ(received(echo, "content-language").size(), c.body_kept ? 1u : 0u);
    EXPECT_EQ(received(echo, "x-keep"), std::vector<std::string>{"1"});
  }
}

// Authorization and Cookie pass a redirect back to the same origin but are removed when "to" sends
// the request to other_host. X-Keep passes either way.
TEST_F(HubRequest, CredentialsStayWithTheCallersOrigin) {
  const json headers = {{"Authorization", "Bearer secret"}, {"Cookie", "session=1"}, {"X-Keep", "1"}};
  const json same = json::parse(reply(fetch("redirect/307", "GET", {{"headers", headers}})).body);
  EXPECT_EQ(received(same, "authorization"), std::vector<std::string>{"Bearer secret"});
  EXPECT_EQ(received(same, "cookie"), std::vector<std::string>{"session=1"});

  const json away = json::parse(reply(fetch("redirect/307?to=" + other_host->url("echo"), "GET", {{"headers", headers}})).body);
  EXPECT_TRUE(received(away, "authorization").empty());
  EXPECT_TRUE(received(away, "cookie").empty());
  EXPECT_EQ(received(away, "x-keep"), std::vector<std::string>{"1"});
}

// RawTlsServer answers each path with exactly the bytes given. A line that merely begins with
// "HTTP/1.1" starts no new block: in "/field" the gzip header above it still applies, so the body
// is decoded and its encoding headers are removed, and in "/trailer" no trailer line enters the
// map. Only the real status line after the 103 starts over, so the link header is dropped.
TEST_F(HubRequest, OnlyAStatusLineOpensAHeaderBlock) {
  const std::string packed = gzip("decoded");
  const RawTlsServer raw({
      {"/field", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nHTTP/1.1-Note: x\r\nX-After: 1\r\n"
                 "Content-Length: " + std::to_string(packed.size()) + "\r\n\r\n" + packed},
      {"/trailer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nX-Before: 1\r\n\r\n"
                   "7\r\ndecoded\r\n0\r\nHTTP/1.1-Trailer: y\r\nX-Trailer: t\r\n\r\n"},
      {"/interim", "HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n"
                   "HTTP/1.1 200 OK\r\nX-After: 1\r\nContent-Length: 7\r\n\r\ndecoded"},
  });
  struct Case {
    const char* path;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const std::vector<Case> cases = {
      {"field", {"x-after"}, {"content-encoding", "content-length"}},
      {"trailer", {"x-before", "transfer-encoding"}, {"x-trailer"}},
      {"interim", {"x-after"}, {"link"}},
  };
  app::HubSettings settings = settings_for(*hub);
  const std::string prefix = raw.url("");
  settings.prefix = prefix;
  for (const Case& c : cases) {
    const Reply r = reply(call(settings, json{{"url", raw.url(c.path)}, {"method", "GET"}}));
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.body, "decoded") << c.path;
    for (const auto& name : c.present) EXPECT_TRUE(r.headers.contains(name)) << c.path << ": " << name;
    for (const auto& name : c.absent) EXPECT_FALSE(r.headers.contains(name)) << c.path << ": " << name;
  }
}

// The settings keep the compiled-in HUB_PREFIX. connect_to sends connections for that host on port
// 443 to the local hub, on the first request and on the redirect hop alike, while the Host header
// keeps the made-up name. A missing PEM file throws std::runtime_error.
TEST_F(HubRequest, ConnectToReachesAMadeUpHostOnEveryHop) {
  const std::string prefix(app::HUB_PREFIX);
  const std::string host = prefix.substr(8, prefix.size() - 9);
  app::HubSettings settings;  // the compiled-in hub origin
  settings.client.trusted_roots = app::trusted_roots_from_pem_file(test_pki().ca_file);
  settings.client.connect_to = {host + ":443:127.0.0.1:" + std::to_string(hub->port())};

  const Reply r = reply(call(settings, json{{"url", prefix + "redirect/302"}, {"method", "GET"}}));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(received(json::parse(r.body), "host"), std::vector<std::string>{host});

  EXPECT_THROW(app::trusted_roots_from_pem_file(test_pki().dir + "/missing.pem"), std::runtime_error);
}

}  // namespace
}  // namespace nimbra::test
