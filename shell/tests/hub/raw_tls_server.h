// A TLS server on loopback that answers each request with bytes given by the test, exactly as
// given: for responses no ordinary server would write (odd header blocks, trailers).
#pragma once

#include <map>
#include <string>
#include <thread>

typedef struct ssl_ctx_st SSL_CTX;

namespace nimbra::test {

class RawTlsServer {
 public:
  // Request path ("/name") -> the whole response (status line, headers, body) for it; any other
  // path gets a 404. Uses the certificate of the test PKI for 127.0.0.1.
  explicit RawTlsServer(std::map<std::string, std::string> responses);
  ~RawTlsServer();
  RawTlsServer(const RawTlsServer&) = delete;
  RawTlsServer& operator=(const RawTlsServer&) = delete;

  std::string url(const std::string& path) const;

 private:
  void serve();

  std::map<std::string, std::string> responses_;
  int listener_ = -1;
  int port_ = 0;
  SSL_CTX* context_ = nullptr;
  std::thread thread_;
};

}  // namespace nimbra::test
