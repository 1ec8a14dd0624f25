/*
 * Builds a throwaway PKI once per process with the openssl command line and serves test routes
 * from a cpp-httplib HTTPS server on 127.0.0.1. test_pki creates the CA, an unrelated CA and a
 * server certificate in a temporary folder on first use. Both HubServer and settings_for read it,
 * so a client given settings_for(server) trusts the CA that signed that server's certificate.
 * HubServer registers every route before binding, counts each request in a pre-routing hook, and
 * runs the accept loop on its own thread until the destructor stops and joins it.
 */
#include "test_server.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <glib.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

namespace nimbra::test {
namespace {

// Throws with the command text when the shell reports a nonzero status; stderr is discarded, so
// the openssl output explaining a failure is not shown.
void run(const std::string& command) {
  if (std::system((command + " 2>/dev/null").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string make_pki_dir() {
  GError* error = nullptr;
  // g_dir_make_tmp replaces the XXXXXX with a unique suffix; on failure error is set and its
  // message is thrown.
  char* dir = g_dir_make_tmp("nimbra-hub-XXXXXX", &error);
  if (!dir) throw std::runtime_error(error->message);
  std::string path(dir);
  g_free(dir);
  return path;
}

// The host of the compiled-in hub prefix, between "https://" and the final "/".
std::string hub_host() {
  const std::string_view prefix = app::HUB_PREFIX;
  return std::string(prefix.substr(8, prefix.size() - 9));
}

TestPki make_pki() {
  TestPki pki;
  pki.dir = make_pki_dir();
  const std::string d = pki.dir + "/";
  const std::string key = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 ";
  run(key + "-keyout " + d + "ca.key -out " + d + "ca.pem -subj '/CN=Nimbra Test CA'");
  run(key + "-keyout " + d + "stranger.key -out " + d + "stranger.pem -subj '/CN=Stranger CA'");
  run(key + "-keyout " + d + "server.key -out " + d + "server.pem -subj /CN=localhost -CA " + d + "ca.pem -CAkey " + d +
      "ca.key -addext subjectAltName=DNS:localhost,IP:127.0.0.1,DNS:" + hub_host() + " -addext basicConstraints=critical,CA:FALSE");
  pki.ca_file = d + "ca.pem";
  pki.ca_pem = read_file(pki.ca_file);
  pki.stranger_pem = read_file(d + "stranger.pem");
  pki.cert_file = d + "server.pem";
  pki.key_file = d + "server.key";
  return pki;
}

constexpr const char* kBinary = "application/octet-stream";

void echo(const httplib::Request& request, httplib::Response& response) {
  nlohmann::json headers = nlohmann::json::array();
  for (const auto& [name, value] : request.headers) headers.push_back({name, value});
  nlohmann::json reply = {{"method", request.method}, {"headers", headers}, {"body", request.body}};
  response.set_content(reply.dump(), kBinary);
}

}  // namespace

std::string gzip(const std::string& plain) {
  z_stream stream{};
  // Window bits 15 + 16 make zlib write a gzip header and trailer instead of a zlib wrapper. The
  // buffer is deflateBound plus some slack so that one Z_FINISH call can emit the whole member,
  // and it is then cut to total_out.
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string packed(deflateBound(&stream, plain.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  stream.avail_in = static_cast<uInt>(plain.size());
  stream.next_out = reinterpret_cast<Bytef*>(packed.data());
  stream.avail_out = static_cast<uInt>(packed.size());
  deflate(&stream, Z_FINISH);
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  return packed;
}

// The function-local static is built on the first call, so every caller shares one PKI. Its
// destructor runs at process exit and deletes the folder that holds the keys.
const TestPki& test_pki() {
  // Removes the certificate folder when the process ends.
  struct Owned {
    TestPki pki = make_pki();
    ~Owned() { std::filesystem::remove_all(pki.dir); }
  };
  static const Owned owned;
  return owned.pki;
}

HubServer::HubServer(std::string host) : host_(std::move(host)) {
  const TestPki& pki = test_pki();
  server_ = std::make_unique<httplib::SSLServer>(pki.cert_file.c_str(), pki.key_file.c_str());
  auto& s = *server_;
  s.set_tcp_nodelay(true);  // headers and body go out as separate writes
  // Runs before routing for every request, including ones that match no route, and returns
  // Unhandled so normal routing still proceeds; requests() reads this count.
  s.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
    ++requests_;
    return httplib::Server::HandlerResponse::Unhandled;
  });

  s.Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    response.status = std::stoi(request.matches[1]);
    response.set_content("status " + std::string(request.matches[1]), kBinary);
  });
  s.Get("/gzip", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Content-Encoding", "gzip");
    response.set_content(gzip(std::string(20000, 'z') + "end"), kBinary);
  });
  // Sends a gzip body under whatever coding name the path gives, e.g. /encoded/br labels gzip
  // bytes as br.
  s.Get(R"(/encoded/([\w-]+))", [](const httplib::Request& request, httplib::Response& response) {
    response.set_header("Content-Encoding", request.matches[1]);
    response.set_content(gzip(std::string(20000, 'z') + "end"), kBinary);
  });
  s.Get("/gzip-members", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Content-Encoding", "gzip");
    // Three gzip members concatenated in one body; a decoder that stops after the first member
    // returns only "first, ".
    response.set_content(gzip("first, ") + gzip(std::string(20000, 'z')) + gzip(", last"), kBinary);
  });
  s.Get(R"(/gzip-broken/(cut|garbage|trailing))", [](const httplib::Request& request, httplib::Response& response) {
    std::string packed = gzip(std::string(20000, 'z') + "end");
    // cut removes the last 12 bytes, which includes the 8-byte gzip trailer. garbage overwrites 8
    // bytes from offset 10, inside the compressed data just after the 10-byte header. trailing
    // appends a valid second member followed by text that is not gzip.
    if (request.matches[1] == "cut") packed.resize(packed.size() - 12);
    else if (request.matches[1] == "garbage") packed.replace(10, 8, "\xff\xff\xff\xff\xff\xff\xff\xff");
    else packed += gzip("second") + "not a member";
    response.set_header("Content-Encoding", "gzip");
    response.set_content(packed, kBinary);
  });
  s.Get(R"(/gzip-bytes/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    // A body of n bytes following pattern_byte is compressed, so a client can check the decoded
    // bytes position by position.
    std::string plain(std::stoull(request.matches[1]), '\0');
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = pattern_byte(i);
    response.set_header("Content-Encoding", "gzip");
    response.set_content(gzip(plain), kBinary);
  });
  s.Get("/cookies", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Set-Cookie", "first=1");
    response.set_header("Set-Cookie", "second=2");
    response.set_content("", kBinary);
  });
  s.Get("/umlaut", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Content-Disposition", "attachment; filename=\"Bild-\xc3\xa4.cube\"");
    response.set_header("X-Plain", "  plain value  ");
    response.set_content("", kBinary);
  });
  s.Get("/not-modified", [](const httplib::Request&, httplib::Response& response) { response.status = 304; });
  // Each step redirects to the next lower count until 0 answers "arrived": /hop/2 goes to /hop/1,
  // then to /hop/0.
  s.Get(R"(/hop/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    const int left = std::stoi(request.matches[1]);
    if (left == 0) return response.set_content("arrived", kBinary);
    response.set_redirect("/hop/" + std::to_string(left - 1));
  });
  s.Get("/away", [this](const httplib::Request&, httplib::Response& response) {
    response.set_header("X-From", "first");
    // redirect_target_ is read when the request arrives, so set_redirect_target has to be called
    // before the client requests /away.
    response.set_redirect(redirect_target_, 302);
  });
  s.Get("/final", [this](const httplib::Request&, httplib::Response& response) {
    response.status = 201;
    // Reports the host name the server was built with, showing which HubServer answered after a
    // redirect.
    response.set_header("X-Host", host_);
    response.set_content("final answer", kBinary);
  });
  s.Get(R"(/many/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    const int count = std::stoi(request.matches[1]);
    for (int i = 0; i < count; ++i) response.set_header("X-Field-" + std::to_string(i), "v");
    response.set_content("many", kBinary);
  });
  s.Get(R"(/bytes/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    const std::size_t total = std::stoull(request.matches[1]);
    // Streams total bytes in pieces of at most 64 KiB. Each byte comes from pattern_byte(offset +
    // i), so the body is the same however the library splits the calls.
    response.set_content_provider(total, kBinary, [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
      std::string chunk(std::min<std::size_t>(length, 1 << 16), '\0');
      for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = pattern_byte(offset + i);
      return sink.write(chunk.data(), chunk.size());
    });
  });
  s.Get("/stall", [](const httplib::Request&, httplib::Response& response) {
    // Declares 100 bytes but sends only 10, then waits 3 seconds and returns false so the library
    // aborts the response; the client sees a stall followed by a short body.
    response.set_content_provider(100, kBinary, [](std::size_t, std::size_t, httplib::DataSink& sink) {
      sink.write("0123456789", 10);
      std::this_thread::sleep_for(std::chrono::seconds(3));
      return false;
    });
  });
  // A redirect of any method to "/echo", or to the URL in the query's "to".
  const auto redirect = [](const httplib::Request& request, httplib::Response& response) {
    // The status comes from the path, e.g. /redirect/307?to=/final redirects to /final with 307.
    response.set_redirect(request.has_param("to") ? request.get_param_value("to") : "/echo",
                          std::stoi(request.matches[1]));
  };
  const std::string redirect_route = R"(/redirect/(\d+))";
  s.Get(redirect_route, redirect).Post(redirect_route, redirect).Put(redirect_route, redirect);
  s.Patch(redirect_route, redirect).Delete(redirect_route, redirect);
  s.Get("/echo", echo);
  s.Post("/echo", echo);
  s.Put("/echo", echo);
  s.Patch("/echo", echo);
  s.Delete("/echo", echo);

  // bind_to_any_port returns the port it chose, or a non-positive value on failure; prefix_ can
  // only be built once that port is known.
  port_ = s.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server could not bind to loopback");
  prefix_ = "https://" + host_ + ":" + std::to_string(port_) + "/";
  thread_ = std::thread([&s] { s.listen_after_bind(); });
  // stop() only ends a server whose accept loop has started: wait for it, so that a test that
  // finishes quickly cannot leave the loop running and its thread unjoinable.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!s.is_running()) {
    if (std::chrono::steady_clock::now() > give_up) {
      std::fputs("test server did not start\n", stderr);
      std::abort();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

HubServer::~HubServer() {
  // stop ends listen_after_bind, so the thread returns and join does not block.
  server_->stop();
  thread_.join();
}

app::HubSettings settings_for(const HubServer& server) {
  app::HubSettings settings;
  settings.prefix = server.prefix();
  // Parsed once and shared by every settings object this returns.
  static const auto roots = app::TrustedRoots::from_pem(test_pki().ca_pem);
  settings.client.trusted_roots = roots;
  return settings;
}

}  // namespace nimbra::test
