/*
 * Construction makes a P-256 key and a certificate signed with it, and destruction frees both; a
 * failed allocation ends construction early.
 */
#include "testing/http/SelfSignedCert.h"

#include <openssl/x509v3.h>

namespace lumavo::doubles {

SelfSignedCert::SelfSignedCert() {
    key = EVP_EC_gen("prime256v1");
    cert = X509_new();
    if (!key || !cert) return;
    // The field counts from zero: 2 means version 3, which extensions need.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    if (X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name,
                                                  "IP:127.0.0.1")) {
        // X509_add_ext stores a copy, so the extension is still freed here.
        X509_add_ext(cert, san, -1);
        X509_EXTENSION_free(san);
    }
    // The signature covers the fields and the extension, so it comes last.
    X509_sign(cert, key, EVP_sha256());
}

SelfSignedCert::~SelfSignedCert() {
    X509_free(cert);
    EVP_PKEY_free(key);
}

}  // namespace lumavo::doubles
