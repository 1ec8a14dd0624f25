#include "app/hub_trusted_roots.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

namespace nimbra::app {

std::shared_ptr<const TrustedRoots> TrustedRoots::from_pem(std::string_view pem) {
  X509_STORE* store = X509_STORE_new();
  int count = 0;
  BIO* input = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  STACK_OF(X509_INFO)* items = input ? PEM_X509_INFO_read_bio(input, nullptr, nullptr, nullptr) : nullptr;
  for (int i = 0; items && i < sk_X509_INFO_num(items); ++i) {
    X509* certificate = sk_X509_INFO_value(items, i)->x509;
    if (certificate && X509_STORE_add_cert(store, certificate) == 1) ++count;
  }
  sk_X509_INFO_pop_free(items, X509_INFO_free);
  BIO_free(input);
  return std::shared_ptr<const TrustedRoots>(new TrustedRoots(store, count));
}

std::shared_ptr<const TrustedRoots> TrustedRoots::built_in() {
  static const std::shared_ptr<const TrustedRoots> roots = from_pem(hub_trusted_roots_pem());
  return roots;
}

TrustedRoots::~TrustedRoots() { X509_STORE_free(store_); }

}  // namespace nimbra::app
