// A local HTTPS hub for tests and benchmarks: a test CA and server certificate made on the
// spot, and cpp-httplib servers on loopback that answer the routes the hub tests need.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "app/zk_fetch.h"

namespace httplib {
class SSLServer;
}

namespace nimbra::test {

// Certificates for "localhost", 127.0.0.1 and the hub's host name, signed by a CA made for this
// process.
struct TestPki {
  std::string dir;
  std::string ca_pem;       // the test CA, to be trusted by the client
  std::string ca_file;      // the same as a file
  std::string cert_file;    // server certificate
  std::string key_file;
  std::string stranger_pem; // a second CA that signed nothing of ours
};

const TestPki& test_pki();  // made once per process

class HubServer {
 public:
  // host: the name the URLs use ("127.0.0.1" or "localhost"); the server binds 127.0.0.1.
  explicit HubServer(std::string host = "127.0.0.1");
  ~HubServer();

  const std::string& prefix() const { return prefix_; }  // "https://host:port/"
  std::string url(const std::string& path) const { return prefix() + path; }
  int port() const { return port_; }
  int requests() const { return requests_.load(); }

  // Where /away redirects to.
  void set_redirect_target(std::string url) { redirect_target_ = std::move(url); }

 private:
  std::string host_;
  int port_ = 0;
  std::string prefix_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  std::atomic<int> requests_{0};
  std::string redirect_target_;
};

// Hub settings that point at a test server and trust the test CA.
app::HubSettings settings_for(const HubServer& server);

// One gzip member holding `plain`.
std::string gzip(const std::string& plain);

// The byte at position i of the bodies that /bytes/<n> serves.
inline char pattern_byte(std::size_t i) { return static_cast<char>(i % 251); }

}  // namespace nimbra::test
