// A fresh EC key and a self-signed certificate for 127.0.0.1, valid for a day.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace lumavo::doubles {

struct SelfSignedCert {
    SelfSignedCert();
    ~SelfSignedCert();
    SelfSignedCert(const SelfSignedCert&) = delete;
    SelfSignedCert& operator=(const SelfSignedCert&) = delete;

    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
};

}  // namespace lumavo::doubles
