// DecodePrivateKey on arbitrary text: it either fills a key whose values have the fixed
// lengths it promises, or raises the program's Exception with the decoding prefix.
// An input starting with '#' is taken as DER and wrapped into a PEM text, so the fuzzer
// reaches the key structure checks without having to invent valid Base64 first.
#include "Base64.h"
#include "Errors.h"
#include "PrivateKey.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  if (!text.empty() && text[0] == '#') {
    text = "-----BEGIN RSA PRIVATE KEY-----\n" + quorvel::Base64Encode(text.substr(1)) +
           "\n-----END RSA PRIVATE KEY-----\n";
  }
  quorvel::TPrivateKey key;
  try {
    quorvel::TOpenSSL().DecodePrivateKey(text, key);
  } catch (const quorvel::Exception& e) {
    if (std::string_view(e.what()).rfind(quorvel::kKeyDecodeErrorPrefix, 0) != 0) std::abort();
    return 0;
  }
  const std::size_t modulus = quorvel::Base64Decode(key.Modulus).size();
  if (modulus == 0 || quorvel::Base64Decode(key.Exponent).size() != 4 ||
      quorvel::Base64Decode(key.D).size() != modulus) {
    std::abort();
  }
  for (const std::string* half : {&key.P, &key.Q, &key.DP, &key.DQ, &key.InverseQ}) {
    // a modulus of one byte leaves empty halves, which Base64Decode cannot take
    if (modulus / 2 == 0 ? !half->empty() : quorvel::Base64Decode(*half).size() != modulus / 2) {
      std::abort();
    }
  }
  return 0;
}
