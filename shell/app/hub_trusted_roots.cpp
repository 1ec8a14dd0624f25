/*
 * Builds the X509 stores that hold the hub client's trusted roots. from_pem parses PEM text and
 * counts the certificates the store took. built_in parses the compiled-in PEM once and shares that
 * result. The file loader adds one rule: a result with no certificate is an error.
 */
#include "app/hub_trusted_roots.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include <openssl/pem.h>
#include <openssl/x509.h>

namespace nimbra::app {

std::shared_ptr<const TrustedRoots> TrustedRoots::from_pem(std::string_view pem) {
  X509_STORE* store = X509_STORE_new();
  int count = 0;
  BIO* input = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  STACK_OF(X509_INFO)* items = input ? PEM_X509_INFO_read_bio(input, nullptr, nullptr, nullptr) : nullptr;
  // Entries that carry no certificate are skipped, and count grows only when the store accepts the
  // certificate.
  for (int i = 0; items && i < sk_X509_INFO_num(items); ++i) {
    X509* certificate = sk_X509_INFO_value(items, i)->x509;
    if (certificate && X509_STORE_add_cert(store, certificate) == 1) ++count;
  }
  sk_X509_INFO_pop_free(items, X509_INFO_free);
  BIO_free(input);
  return std::shared_ptr<const TrustedRoots>(new TrustedRoots(store, count));
}

std::shared_ptr<const TrustedRoots> TrustedRoots::built_in() {
  // Because this is a function-local static, C++ runs its initialisation once, even under
  // concurrent first calls. Every later call returns the same shared instance.
  static const std::shared_ptr<const TrustedRoots> roots = from_pem(hub_trusted_roots_pem());
  return roots;
}

TrustedRoots::~TrustedRoots() { X509_STORE_free(store_); }

std::shared_ptr<const TrustedRoots> trusted_roots_from_pem_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  const std::string pem{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto roots = TrustedRoots::from_pem(pem);
  // from_pem never fails on empty or unreadable text; it just yields zero certificates, so this
  // check is what turns that case into an error.
  if (roots->count() == 0) throw std::runtime_error("no certificate in " + path);
  return roots;
}

}  // namespace nimbra::app
