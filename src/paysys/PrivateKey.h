#pragma once

#include <string>
#include <string_view>

namespace quorvel {

/// An RSA public key. Each value is the Base64 text (Base64Encode) of its bytes, most
/// significant byte first, as in the XML RSAKeyValue element. The program never computes
/// with keys; it only moves these texts. Used from the user-interface thread only.
class TPublicKey {
 public:
  std::string Modulus;
  std::string Exponent;

  bool operator==(const TPublicKey&) const = default;
};

/// An RSA private key with its CRT values, each held as in TPublicKey. Used from the
/// user-interface thread only.
class TPrivateKey {
 public:
  std::string P;         ///< first prime
  std::string Q;         ///< second prime
  std::string DP;        ///< D mod (P - 1)
  std::string DQ;        ///< D mod (Q - 1)
  std::string InverseQ;  ///< Q^-1 mod P
  std::string Modulus;
  std::string Exponent;  ///< public exponent, always four bytes
  std::string D;         ///< private exponent

  bool operator==(const TPrivateKey&) const = default;
};

/// Put in front of every message that DecodePrivateKey raises.
inline constexpr const char* kKeyDecodeErrorPrefix = "Ошибка при декодировании ключа.\n";
/// The text has no lines at all.
inline constexpr const char* kKeyFormatMessage = "Неверный формат ключа.";
/// The first or the last line lacks "RSA PRIVATE KEY".
inline constexpr const char* kNotRsaKeyMessage = "Значение не является RSA ключом.";
/// The text is a PKCS #8 key ("BEGIN PRIVATE KEY" or "BEGIN ENCRYPTED PRIVATE KEY"), which
/// today's openssl writes by default: the way to convert it.
inline constexpr const char* kPkcs8KeyMessage =
    "Ключ в формате PKCS #8. Преобразуйте его в формат PKCS #1 (RSA PRIVATE KEY) командой "
    "\"openssl pkey -in <ключ> -traditional -out <новый ключ>\" или \"openssl rsa -in <ключ> "
    "-traditional -out <новый ключ>\".";
/// The decoded body is not a PKCS #1 RSAPrivateKey structure.
inline constexpr const char* kKeyStructureMessage =
    "Данные ключа не являются закрытым ключом RSA в формате PKCS #1.";
/// The key has more than two primes (PKCS #1 multi-prime form).
inline constexpr const char* kMultiPrimeKeyMessage =
    "Ключи RSA из более чем двух простых чисел не поддерживаются.";
/// Format of the error for a value that does not fit its fixed length: value name, bytes.
inline constexpr const char* kKeySizeMessageFormat =
    "Размер ключа не поддерживается: значение %s длиннее %d байт.";

/// Decoder of PEM RSA private keys. Stateless; thread-safe.
class TOpenSSL {
 public:
  /// Fills all eight fields of key from a PKCS #1 PEM text ("-----BEGIN RSA PRIVATE KEY-----"):
  /// the first and the last line must contain "RSA PRIVATE KEY" (lines are not trimmed, so a
  /// blank line after the end marker is refused), the lines between are the Base64 body of one
  /// two-prime RSAPrivateKey and nothing else. With the modulus M bytes long, Modulus and D
  /// are stored as M bytes, P, Q, DP, DQ and InverseQ as M / 2 bytes (rounded down), leading
  /// zero bytes kept, and Exponent as four bytes (65537 -> 00 01 00 01). A value that does not
  /// fit its length refuses the key.
  /// Raises Exception with kKeyDecodeErrorPrefix followed by kKeyFormatMessage,
  /// kPkcs8KeyMessage (the first line a PKCS #8 marker), kNotRsaKeyMessage, kBase64LengthMessage,
  /// kKeyStructureMessage, kMultiPrimeKeyMessage or kKeySizeMessageFormat; key is left unchanged then.
  void DecodePrivateKey(std::string_view pemText, TPrivateKey& key) const;
};

}  // namespace quorvel
