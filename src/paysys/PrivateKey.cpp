#include "PrivateKey.h"

#include "Base64.h"
#include "Errors.h"
#include "TextUtils.h"

#include <fmt/printf.h>
#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <array>
#include <memory>
#include <vector>

namespace quorvel {

namespace {

constexpr std::string_view kPemMarker = "RSA PRIVATE KEY";
constexpr int kExponentBytes = 4;      // the public exponent is held as a 32-bit number
constexpr int kTwoPrimeFields = 9;     // version, n, e, d, p, q, dP, dQ, qInv
constexpr int kMultiPrimeFields = 10;  // ... followed by otherPrimeInfos
constexpr long kMultiPrimeVersion = 1;

struct BignumFree {
  void operator()(BIGNUM* bn) const { BN_clear_free(bn); }
};
using BignumPtr = std::unique_ptr<BIGNUM, BignumFree>;

struct PkeyFree {
  void operator()(EVP_PKEY* pkey) const { EVP_PKEY_free(pkey); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

struct DecoderFree {
  void operator()(OSSL_DECODER_CTX* ctx) const { OSSL_DECODER_CTX_free(ctx); }
};

struct SequenceFree {
  void operator()(STACK_OF(ASN1_TYPE) * seq) const { sk_ASN1_TYPE_pop_free(seq, ASN1_TYPE_free); }
};

// OpenSSL leaves its reasons in a thread-local queue; the user sees our message instead, and
// a stale entry must not confuse the next caller on this thread.
[[noreturn]] void Fail(const std::string& message) {
  ERR_clear_error();
  throw Exception(message);
}

std::string ExtractDer(std::string_view pemText) {
  const std::vector<std::string> lines = SplitLines(pemText);
  if (lines.empty()) throw Exception(kKeyFormatMessage);
  // The usual mistake behind a refused key: openssl 3 writes PKCS #8 unless told otherwise.
  if (lines.front().find("-----BEGIN PRIVATE KEY-----") != std::string::npos ||
      lines.front().find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string::npos)
    throw Exception(kPkcs8KeyMessage);
  if (lines.front().find(kPemMarker) == std::string::npos ||
      lines.back().find(kPemMarker) == std::string::npos) {
    throw Exception(kNotRsaKeyMessage);
  }
  std::string body;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) body += lines[i];
  return Base64Decode(body);
}

// OpenSSL's RSA decoder also takes a PKCS #8 wrapper and multi-prime keys, and does not mind
// bytes after the key; the key blob of the terminal has room for none of these, so the outer
// form is checked first: exactly one SEQUENCE of nine non-negative INTEGERs, version 0.
void CheckTwoPrimeForm(const std::string& der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  const unsigned char* end = p + der.size();
  std::unique_ptr<STACK_OF(ASN1_TYPE), SequenceFree> seq(
      d2i_ASN1_SEQUENCE_ANY(nullptr, &p, static_cast<long>(der.size())));
  if (!seq || p != end) Fail(kKeyStructureMessage);
  const int count = sk_ASN1_TYPE_num(seq.get());
  for (int i = 0; i < std::min(count, kTwoPrimeFields); ++i) {
    const ASN1_TYPE* item = sk_ASN1_TYPE_value(seq.get(), i);
    // the RSA decoder reads a negative INTEGER as its magnitude, so the sign is checked here
    if (ASN1_TYPE_get(item) != V_ASN1_INTEGER || item->value.integer->type != V_ASN1_INTEGER) {
      Fail(kKeyStructureMessage);
    }
  }
  const long version = count > 0 ? ASN1_INTEGER_get(sk_ASN1_TYPE_value(seq.get(), 0)->value.integer) : -1;
  if (count == kMultiPrimeFields && version == kMultiPrimeVersion) Fail(kMultiPrimeKeyMessage);
  if (count != kTwoPrimeFields || version != 0) Fail(kKeyStructureMessage);
}

PkeyPtr DecodeRsa(const std::string& der) {
  EVP_PKEY* raw = nullptr;
  std::unique_ptr<OSSL_DECODER_CTX, DecoderFree> ctx(
      OSSL_DECODER_CTX_new_for_pkey(&raw, "DER", "type-specific", "RSA", EVP_PKEY_KEYPAIR, nullptr, nullptr));
  if (!ctx) Fail(kKeyStructureMessage);
  const auto* data = reinterpret_cast<const unsigned char*>(der.data());
  std::size_t left = der.size();
  const int ok = OSSL_DECODER_from_data(ctx.get(), &data, &left);
  PkeyPtr pkey(raw);
  if (!ok || !pkey || left != 0) Fail(kKeyStructureMessage);
  return pkey;
}

BignumPtr GetNumber(const EVP_PKEY* pkey, const char* param) {
  BIGNUM* raw = nullptr;
  if (EVP_PKEY_get_bn_param(pkey, param, &raw) != 1) Fail(kKeyStructureMessage);
  BignumPtr bn(raw);
  if (BN_is_negative(bn.get())) Fail(kKeyStructureMessage);
  return bn;
}

// The number as exactly `length` bytes, most significant first, leading zeros kept.
std::string FixedBytes(const EVP_PKEY* pkey, const char* param, int length, const char* name) {
  const BignumPtr bn = GetNumber(pkey, param);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  if (BN_bn2binpad(bn.get(), reinterpret_cast<unsigned char*>(bytes.data()), length) != length) {
    Fail(fmt::sprintf(kKeySizeMessageFormat, name, length));
  }
  return bytes;
}

TPrivateKey ReadKey(const EVP_PKEY* pkey) {
  const int modulusBytes = BN_num_bytes(GetNumber(pkey, OSSL_PKEY_PARAM_RSA_N).get());
  if (modulusBytes == 0) Fail(kKeyStructureMessage);
  // The terminal's blob sizes every CRT value by half the key length, rounded down.
  const int half = modulusBytes / 2;
  TPrivateKey key;
  key.Modulus = Base64Encode(FixedBytes(pkey, OSSL_PKEY_PARAM_RSA_N, modulusBytes, "Modulus"));
  key.Exponent = Base64Encode(FixedBytes(pkey, OSSL_PKEY_PARAM_RSA_E, kExponentBytes, "Exponent"));
  key.D = Base64Encode(FixedBytes(pkey, OSSL_PKEY_PARAM_RSA_D, modulusBytes, "D"));
  key.P = Base64Encode(FixedBytes(pkey, OSSL_PKEY_PARAM_RSA_FACTOR1, half, "P"));
  key.Q = Base64Encode(FixedBytes(pkey, OSSL_PKEY_PARAM_RSA_FACTOR2, half, "Q"));
  key.DP = Base64Encode(FixedBytes(pkey, OSSL_PKEY_PARAM_RSA_EXPONENT1, half, "DP"));
  key.DQ = Base64Encode(FixedBytes(pkey, OSSL_PKEY_PARAM_RSA_EXPONENT2, half, "DQ"));
  key.InverseQ = Base64Encode(FixedBytes(pkey, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, half, "InverseQ"));
  return key;
}

}  // namespace

void TOpenSSL::DecodePrivateKey(std::string_view pemText, TPrivateKey& key) const {
  try {
    const std::string der = ExtractDer(pemText);
    CheckTwoPrimeForm(der);
    const PkeyPtr pkey = DecodeRsa(der);
    // every value is checked before the first is stored, so a refused key changes nothing
    key = ReadKey(pkey.get());
  } catch (const Exception& e) {
    throw Exception(std::string(kKeyDecodeErrorPrefix) + e.what());
  }
}

}  // namespace quorvel
