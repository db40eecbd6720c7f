#include "PrivateKey.h"

#include "Base64.h"
#include "Errors.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

using namespace quorvel;

namespace {

const std::string kPrefix = "Ошибка при декодировании ключа.\n";

// Names of `openssl rsa -text` sections and the fields they fill.
const std::map<std::string, std::string> kSections = {
    {"modulus", "Modulus"},   {"publicExponent", "Exponent"},
    {"privateExponent", "D"}, {"prime1", "P"},
    {"prime2", "Q"},          {"exponent1", "DP"},
    {"exponent2", "DQ"},      {"coefficient", "InverseQ"},
};

std::string StripLeadingZeros(const std::string& bytes) {
  const std::size_t first = bytes.find_first_not_of('\0');
  return first == std::string::npos ? std::string() : bytes.substr(first);
}

std::string HexBytes(std::string hex) {
  if (hex.size() % 2) hex.insert(0, "0");
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

// Values printed by `openssl rsa -text -noout`, by field name, leading zero bytes removed.
std::map<std::string, std::string> ParseOpensslText(const std::string& text) {
  std::map<std::string, std::string> hex;
  std::string current;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] == ' ') {
      for (char c : line) {
        if (std::isxdigit(static_cast<unsigned char>(c))) hex[current] += c;
      }
      continue;
    }
    const std::size_t colon = line.find(':');
    const auto section = kSections.find(line.substr(0, colon));
    current = section == kSections.end() ? std::string() : section->second;
    // small values stand on the header line: "publicExponent: 65537 (0x10001)"
    const std::size_t open = line.find("(0x");
    if (!current.empty() && open != std::string::npos) {
      hex[current] = line.substr(open + 3, line.find(')', open) - open - 3);
    }
  }
  std::map<std::string, std::string> values;
  for (const auto& [name, digits] : hex) {
    if (!name.empty()) values[name] = StripLeadingZeros(HexBytes(digits));
  }
  return values;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The pieces of text that each begin with marker (text before the first one is dropped).
std::vector<std::string> SplitAt(const std::string& text, const std::string& marker) {
  std::vector<std::string> pieces;
  for (std::size_t at = text.find(marker); at != std::string::npos;) {
    const std::size_t next = text.find(marker, at + 1);
    pieces.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return pieces;
}

std::map<std::string, std::string> Fields(const TPrivateKey& key) {
  return {{"Modulus", key.Modulus},
          {"Exponent", key.Exponent},
          {"D", key.D},
          {"P", key.P},
          {"Q", key.Q},
          {"DP", key.DP},
          {"DQ", key.DQ},
          {"InverseQ", key.InverseQ}};
}

// Fixed byte length of each field for a modulus of modulusBytes bytes.
std::size_t FixedLength(const std::string& field, std::size_t modulusBytes) {
  if (field == "Exponent") return 4;
  if (field == "Modulus" || field == "D") return modulusBytes;
  return modulusBytes / 2;
}

// Decoded fields must hold the reference values at their fixed lengths, zero-padded in front.
void ExpectMatchesReference(const TPrivateKey& key, const std::map<std::string, std::string>& ref,
                            std::size_t modulusBytes, const std::string& what) {
  ASSERT_EQ(ref.size(), 8u) << what << ": openssl printed " << ref.size() << " values";
  for (const auto& [field, text] : Fields(key)) {
    const std::string bytes = Base64Decode(text);
    const std::size_t length = FixedLength(field, modulusBytes);
    ASSERT_GE(length, ref.at(field).size()) << what << " " << field;
    EXPECT_EQ(bytes.size(), length) << what << " " << field;
    EXPECT_EQ(bytes, std::string(length - ref.at(field).size(), '\0') + ref.at(field))
        << what << " " << field;
  }
}

TPrivateKey Sentinel() {
  TPrivateKey key;
  key.Modulus = "kept";
  key.D = "kept too";
  return key;
}

class PrivateKeyTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveProgram("openssl")) GTEST_SKIP() << "openssl command not installed";
  }

  std::string Run(const std::string& command) {
    int status = -1;
    std::string out = test::RunCommand(command, &status);
    EXPECT_EQ(status, 0) << command;
    return out;
  }

  // A PKCS #1 PEM key made by openssl; returns its file name.
  std::string Generate(const std::string& name, const std::string& args) {
    const std::string file = dir_.File(name + ".pem");
    Run("openssl genrsa -traditional -out " + file + " " + args + " 2>/dev/null");
    return file;
  }

  std::map<std::string, std::string> Reference(const std::string& file) {
    return ParseOpensslText(Run("openssl rsa -in " + file + " -text -noout 2>/dev/null"));
  }

  // A PEM text of DER bytes given as an `openssl asn1parse -genconf` description.
  std::string PemOfConfig(const std::string& config, const std::string& marker) {
    std::ofstream(dir_.File("key.cnf")) << config;
    Run("openssl asn1parse -genconf " + dir_.File("key.cnf") + " -out " + dir_.File("key.der") +
        " -noout >/dev/null 2>&1");
    return PemOfFile(dir_.File("key.der"), marker);
  }

  std::string PemOfFile(const std::string& derFile, const std::string& marker) {
    return "-----BEGIN " + marker + "-----\n" + Run("openssl base64 -in " + derFile) + "-----END " + marker +
           "-----\n";
  }

  // The message DecodePrivateKey raises for text; the key must stay unchanged.
  std::string DecodeError(const std::string& text) {
    TPrivateKey key = Sentinel();
    try {
      TOpenSSL().DecodePrivateKey(text, key);
    } catch (const Exception& e) {
      EXPECT_EQ(key, Sentinel()) << "a refused key changed the target";
      return e.what();
    }
    return "no error";
  }

  test::TempDir dir_;
};

// The tail of every 512-bit test key: e, d, p, q, dP, dQ, qInv of a real key, changed per row.
std::string KeyConfig(const std::map<std::string, std::string>& changes) {
  std::map<std::string, std::string> values = {
      {"version", "INTEGER:0"},
      {"n",
       "INTEGER:0xC1BECB8A5BA8E4AC4759389CA6604581B2C580987A8619462C5ED92074655AF9D5D5E45AC"
       "797104A2FAD262010159EDEA7E6FC1FC446E61DAF8431308B2BC825"},
      {"e", "INTEGER:65537"},
      {"d", "INTEGER:1"},
      {"p", "INTEGER:0x0102"},
      {"q", "INTEGER:3"},
      {"dp", "INTEGER:4"},
      {"dq", "INTEGER:5"},
      {"iq", "INTEGER:6"}};
  for (const auto& [name, value] : changes) values[name] = value;
  std::string config = "asn1 = SEQUENCE:key\n[key]\n";
  for (const char* name : {"version", "n", "e", "d", "p", "q", "dp", "dq", "iq", "extra"}) {
    if (values.count(name) && !values[name].empty()) config += fmt::format("{} = {}\n", name, values[name]);
  }
  return config;
}

}  // namespace

TEST_F(PrivateKeyTest, DecodesKeysOfEverySizeLikeOpenssl) {
  // 1040 bits: not a power of two, but an even number of bytes, so the halves fit
  for (int bits : {512, 1024, 2048, 4096, 1040}) {
    const std::string file = Generate(std::to_string(bits), std::to_string(bits));
    const auto ref = Reference(file);
    TPrivateKey key;
    ASSERT_NO_THROW(TOpenSSL().DecodePrivateKey(ReadAll(file), key)) << bits;
    ExpectMatchesReference(key, ref, static_cast<std::size_t>(bits / 8), std::to_string(bits));
    EXPECT_EQ(key.Exponent, "AAEAAQ==");
  }
}

TEST_F(PrivateKeyTest, AcceptsEveryLineEndAndKeepsExponentAtFourBytes) {
  const std::string file = Generate("e3", "-3 512");
  const std::string pem = ReadAll(file);
  TPrivateKey lf;
  TOpenSSL().DecodePrivateKey(pem, lf);
  EXPECT_EQ(lf.Exponent, "AAAAAw==");
  ExpectMatchesReference(lf, Reference(file), 64, "e=3");

  std::string crlf, cr, noFinalBreak = pem.substr(0, pem.size() - 1);
  for (char c : pem) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    cr += c == '\n' ? '\r' : c;
  }
  for (const std::string& text : {crlf, cr, noFinalBreak}) {
    TPrivateKey key;
    TOpenSSL().DecodePrivateKey(text, key);
    EXPECT_EQ(key, lf);
  }
}

TEST_F(PrivateKeyTest, KeepsLeadingZeroBytesOfShortValues) {
  // About one 512-bit key in 200 has a given CRT value a byte short; look in batches until
  // each has turned up, within a bound that misses with a chance far below one in a million.
  // One openssl process per key writes the keys, one more prints them all.
  constexpr int kBatch = 128;
  constexpr int kMaxBatches = 24;
  const std::array<std::string, 4> wanted = {"D", "DP", "DQ", "InverseQ"};
  std::set<std::string> seen;
  for (int batch = 0; batch < kMaxBatches && seen.size() < wanted.size(); ++batch) {
    const std::string all = dir_.File("batch.pem");
    Run(
        fmt::format("for i in $(seq 1 {}); do openssl genrsa -traditional 512 2>/dev/null || "
                    "exit 1; done >{}",
                    kBatch, all));
    const std::vector<std::string> pems = SplitAt(ReadAll(all), "-----BEGIN RSA PRIVATE KEY");
    const std::vector<std::string> texts =
        SplitAt(Run("openssl storeutl -text -noout " + all + " 2>/dev/null"), "Private-Key:");
    ASSERT_EQ(pems.size(), static_cast<std::size_t>(kBatch));
    ASSERT_EQ(texts.size(), pems.size());
    for (std::size_t i = 0; i < pems.size(); ++i) {
      const auto ref = ParseOpensslText(texts[i]);
      bool shortValue = false;
      for (const auto& field : wanted) {
        if (ref.count(field) && ref.at(field).size() < FixedLength(field, 64)) {
          shortValue = true;
          seen.insert(field);
        }
      }
      if (!shortValue) continue;
      TPrivateKey key;
      ASSERT_NO_THROW(TOpenSSL().DecodePrivateKey(pems[i], key)) << pems[i];
      ExpectMatchesReference(key, ref, 64, pems[i]);
      if (HasFailure()) return;
    }
  }
  for (const auto& field : wanted) {
    EXPECT_TRUE(seen.count(field)) << "no key with a short " << field << " in " << kBatch * kMaxBatches
                                   << " keys";
  }
}

TEST_F(PrivateKeyTest, PadsCraftedSmallValuesToTheirFixedLengths) {
  TPrivateKey key;
  TOpenSSL().DecodePrivateKey(PemOfConfig(KeyConfig({}), "RSA PRIVATE KEY"), key);
  EXPECT_EQ(Base64Decode(key.D), std::string(63, '\0') + '\x01');
  EXPECT_EQ(Base64Decode(key.P), std::string(30, '\0') + "\x01\x02");
  EXPECT_EQ(Base64Decode(key.Q), std::string(31, '\0') + '\x03');
  EXPECT_EQ(Base64Decode(key.DP), std::string(31, '\0') + '\x04');
  EXPECT_EQ(Base64Decode(key.DQ), std::string(31, '\0') + '\x05');
  EXPECT_EQ(Base64Decode(key.InverseQ), std::string(31, '\0') + '\x06');
  EXPECT_EQ(Base64Decode(key.Modulus).size(), 64u);
  EXPECT_EQ(key.Exponent, "AAEAAQ==");
}

TEST_F(PrivateKeyTest, RefusesMalformedTextWithItsMessage) {
  const std::string file = Generate("base", "512");
  const std::string pem = ReadAll(file);
  const std::string first = pem.substr(0, pem.find('\n') + 1);
  const std::string last = pem.substr(pem.rfind('\n', pem.size() - 2) + 1);
  const std::string body = pem.substr(first.size(), pem.size() - first.size() - last.size());
  const std::string truncated = first + body.substr(0, 64 * 3 + 3) + last;  // three full lines

  Run("openssl pkcs8 -topk8 -nocrypt -in " + file + " -out " + dir_.File("p8.pem"));
  Run("openssl pkcs8 -topk8 -v2 aes128 -passout pass:secret -in " + file + " -out " + dir_.File("p8enc.pem"));
  Run("openssl pkcs8 -topk8 -nocrypt -in " + file + " -outform DER -out " + dir_.File("p8.der"));
  Run("openssl rsa -in " + file + " -RSAPublicKey_out -out " + dir_.File("pub.pem") + " 2>/dev/null");
  Run("openssl rsa -in " + file + " -RSAPublicKey_out -outform DER -out " + dir_.File("pub.der") +
      " 2>/dev/null");
  Run("openssl rsa -in " + file + " -outform DER -traditional -out " + dir_.File("k.der") + " 2>/dev/null");
  Run(fmt::format("cat {0} > {1} && printf '\\x02\\x01\\x00' >> {1}", dir_.File("k.der"),
                  dir_.File("trailing.der")));

  const std::string notRsa = kPrefix + "Значение не является RSA ключом.";
  const std::string badLength = kPrefix + "Base64ToStr: illegal input length!";
  const std::string badStructure = kPrefix + kKeyStructureMessage;
  const struct {
    std::string name;
    std::string text;
    std::string message;
  } rows[] = {
      {"empty", "", kPrefix + "Неверный формат ключа."},
      {"blank line after end", pem + "\n", notRsa},
      {"blank before begin", "\n" + pem, notRsa},
      {"no line is a marker", body, notRsa},
      {"PKCS #8", ReadAll(dir_.File("p8.pem")), kPrefix + kPkcs8KeyMessage},
      {"encrypted PKCS #8", ReadAll(dir_.File("p8enc.pem")), kPrefix + kPkcs8KeyMessage},
      {"public key", ReadAll(dir_.File("pub.pem")), notRsa},
      {"markers only", first + last, badLength},
      {"one marker line", first, badLength},
      {"blank at a line end", first + " " + body + last, badLength},
      {"truncated body", truncated, badStructure},
      {"not DER", first + "QUJDRA==\n" + last, badStructure},
      {"PKCS #8 inside RSA markers", PemOfFile(dir_.File("p8.der"), "RSA PRIVATE KEY"), badStructure},
      {"public key inside", PemOfFile(dir_.File("pub.der"), "RSA PRIVATE KEY"), badStructure},
      {"bytes after the key", PemOfFile(dir_.File("trailing.der"), "RSA PRIVATE KEY"), badStructure},
  };
  for (const auto& row : rows) EXPECT_EQ(DecodeError(row.text), row.message) << row.name;

  // An encrypted key's header lines end up in the body, which is then no key at all.
  Run("openssl rsa -in " + file + " -traditional -aes128 -passout pass:secret -out " + dir_.File("enc.pem") +
      " 2>/dev/null");
  const std::string encrypted = DecodeError(ReadAll(dir_.File("enc.pem")));
  EXPECT_TRUE(encrypted == badLength || encrypted == badStructure) << encrypted;
}

TEST_F(PrivateKeyTest, RefusesKeysTheTerminalCannotHold) {
  // 1000 bits: 125 modulus bytes leave 62 for each 63-byte prime
  const std::string odd = Generate("odd", "1000");
  EXPECT_EQ(DecodeError(ReadAll(odd)),
            kPrefix + "Размер ключа не поддерживается: значение P длиннее 62 байт.");
  const std::string multi = Generate("multi", "-primes 3 1024");
  EXPECT_EQ(DecodeError(ReadAll(multi)), kPrefix + kMultiPrimeKeyMessage);

  const std::string marker = "RSA PRIVATE KEY";
  const struct {
    std::string name;
    std::map<std::string, std::string> changes;
    std::string message;
  } rows[] = {
      {"exponent over 32 bits",
       {{"e", "INTEGER:0x100000001"}},
       "Размер ключа не поддерживается: значение Exponent длиннее 4 байт."},
      {"DP over half the modulus",
       {{"dp", "INTEGER:0x01" + std::string(64, '0')}},
       "Размер ключа не поддерживается: значение DP длиннее 32 байт."},
      {"D over the modulus",
       {{"d", "INTEGER:0x01" + std::string(128, '0')}},
       "Размер ключа не поддерживается: значение D длиннее 64 байт."},
      {"negative value", {{"q", "INTEGER:-3"}}, kKeyStructureMessage},
      {"zero modulus", {{"n", "INTEGER:0"}}, kKeyStructureMessage},
      {"version 1 with two primes", {{"version", "INTEGER:1"}}, kKeyStructureMessage},
      {"missing value", {{"iq", ""}}, kKeyStructureMessage},
      {"value not an integer", {{"dq", "OCTETSTRING:05"}}, kKeyStructureMessage},
      {"tenth value", {{"extra", "INTEGER:7"}}, kKeyStructureMessage},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(DecodeError(PemOfConfig(KeyConfig(row.changes), marker)), kPrefix + row.message) << row.name;
  }
}
