/*
 * Runs a single-threaded TLS server on a kernel-chosen loopback port that replies to each
 * connection with the exact bytes the test mapped to the request path, so malformed responses
 * reach the client unaltered. The constructor loads the test PKI certificate and binds before it
 * starts the serve thread. The destructor shuts the listener down so accept fails and the loop
 * returns, joins, and only then frees the socket and context that thread used.
 */
#include "raw_tls_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include <openssl/ssl.h>

#include "test_server.h"

namespace nimbra::test {
namespace {

// The path of the request line, once the request's header block has arrived.
std::string read_request_path(SSL* ssl) {
  // Reads until the blank line that ends the headers arrives; a failed read or closed connection
  // yields an empty path, which matches no entry and gets the 404. The path is the text between
  // the first two spaces, e.g. "GET /x HTTP/1.1" gives "/x".
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    const int n = SSL_read(ssl, buffer, sizeof buffer);
    if (n <= 0) return {};
    request.append(buffer, n);
  }
  const auto start = request.find(' ') + 1;
  return request.substr(start, request.find(' ', start) - start);
}

}  // namespace

RawTlsServer::RawTlsServer(std::map<std::string, std::string> responses) : responses_(std::move(responses)) {
  const TestPki& pki = test_pki();
  context_ = SSL_CTX_new(TLS_server_method());
  if (!context_ || SSL_CTX_use_certificate_chain_file(context_, pki.cert_file.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context_, pki.key_file.c_str(), SSL_FILETYPE_PEM) != 1)
    throw std::runtime_error("raw test server: cannot load the test certificate");

  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  // sin_port stays zero, so bind picks a free port, and getsockname then writes that port back
  // into address.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("raw test server could not listen on loopback");
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

RawTlsServer::~RawTlsServer() {
  shutdown(listener_, SHUT_RDWR);  // wakes the blocked accept
  thread_.join();
  close(listener_);
  SSL_CTX_free(context_);
}

std::string RawTlsServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

// One connection at a time: read the request, write the canned bytes, close.
void RawTlsServer::serve() {
  for (;;) {
    const int connection = accept(listener_, nullptr, nullptr);
    if (connection < 0) return;
    SSL* ssl = SSL_new(context_);
    SSL_set_fd(ssl, connection);
    // A failed handshake skips the reply, but the SSL object is still freed and the socket closed.
    if (SSL_accept(ssl) == 1) {
      const auto found = responses_.find(read_request_path(ssl));
      const std::string response =
          found != responses_.end() ? found->second : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
      SSL_write(ssl, response.data(), static_cast<int>(response.size()));
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    close(connection);
  }
}

}  // namespace nimbra::test
