// The root certificates the hub client trusts: compiled into the executable, parsed once and
// shared read-only by the TLS set-up of every job. The system's certificate store is never used.
#pragma once

#include <memory>
#include <string>
#include <string_view>

typedef struct x509_store_st X509_STORE;

namespace nimbra::app {

// PEM text of the built-in root certificates.
std::string_view hub_trusted_roots_pem();

class TrustedRoots {
 public:
  // Certificates in `pem` that cannot be read are left out.
  static std::shared_ptr<const TrustedRoots> from_pem(std::string_view pem);
  // The roots built in, parsed on first use.
  static std::shared_ptr<const TrustedRoots> built_in();

  ~TrustedRoots();
  TrustedRoots(const TrustedRoots&) = delete;
  TrustedRoots& operator=(const TrustedRoots&) = delete;

  X509_STORE* store() const { return store_; }
  int count() const { return count_; }

 private:
  TrustedRoots(X509_STORE* store, int count) : store_(store), count_(count) {}
  X509_STORE* store_;
  int count_;
};

// The roots in a PEM file, for a test build that trusts a test CA in place of the built-in roots;
// throws std::runtime_error when the file cannot be read or holds no certificate.
std::shared_ptr<const TrustedRoots> trusted_roots_from_pem_file(const std::string& path);

}  // namespace nimbra::app
