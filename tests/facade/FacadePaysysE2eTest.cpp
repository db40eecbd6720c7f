#include "Absolutplat.h"
#include "Bercut.h"
#include "Cp1251.h"
#include "Cyberplat.h"
#include "EPort.h"
#include "FacadeFixture.h"
#include "MasterPort.h"
#include "OSMP.h"
#include "ScriptDefXml.h"
#include "TempDir.h"
#include "UbsPay.h"
#include "XPlat.h"
#include "xmlParser.h"

#include <filesystem>
#include <fstream>

#include "LoopbackHttp.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

constexpr const char* kClient = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
constexpr const char* kSender = "11111111-2222-3333-4444-555555555555";
constexpr const char* kReceiver = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";

constexpr const char* kPem =
    "-----BEGIN RSA PRIVATE KEY-----\n"
    "MIIBOgIBAAJBAMKuQtbbTFhORamwAIoThkk8i2x+cq9vHFwxbywOKilenP1CQaMS\n"
    "NlhotxK+TX19wW093y3ZJcz/ijjx5jcwJ90CAwEAAQJAPfZu6am02+pVu9N76Hac\n"
    "aBTwH2EDqZjIwwMs6i2795xJPFiSSu2OV24cLuM/UL6RLsJkkmkW8fVXr1TMLoyo\n"
    "NQIhAP3azYlEdPY28hy/YW1P/YAD0o7v4ntD7rxgvrdIKX9nAiEAxFNwemwXfC6d\n"
    "QT/FHnmYI7H1Bfs0BrRDPNtS11A3iBsCIFFF2gQWjLO/R6h4hUKwF2MC1ki4+HOq\n"
    "fiaFesnHKrIFAiBxp6xR8wmVhpbbE0PWZKZC497pW4e+6dSTApVuuK2tSQIhALzW\n"
    "b7JNGQO2wHr2YnMApdp95JPNRShIuYg4VTFMdDTC\n"
    "-----END RSA PRIVATE KEY-----";

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class FacadePaysysE2e : public FacadeTest {
 protected:
  TMasterPortProtocol& FilledMasterPort(TMasterPortProtocol& mp) {
    mp.SerialNumber = "12345678";
    mp.ApplicationID = kClient;
    mp.SenderID = kSender;
    mp.ReceiverID = kReceiver;
    mp.ServerPublicKey = {"c2VydmVyLW1vZA==", "AAEAAQ=="};
    mp.ApplicationPrivateKey = {"UA==", "UQ==", "RFA=", "RFE=", "SVE=", "TU9E", "RVhQ", "RA=="};
    return mp;
  }

  TPaymentSystems systems;
};

// ---- MasterPort and PegasMP ----

TEST_F(FacadePaysysE2e, WriteMasterPortWritesIdentityAndKeys) {
  TPegasMP& mp = systems.Add<TPegasMP>();  // code 0 like MasterPort: no question
  FilledMasterPort(mp);
  facade->WriteMasterPort(mp);
  EXPECT_TRUE(prompt.Questions.empty());
  const sim::TSimState state = sim.State();
  EXPECT_EQ(state.SerialNumber, "12345678");
  EXPECT_EQ(state.ClientGuid, kClient);
  EXPECT_EQ(state.SenderGuid, kSender);
  EXPECT_EQ(state.ReceiverGuid, kReceiver);
  const std::map<std::string, std::string> rsa = {{"PUBMOD", "c2VydmVyLW1vZA=="},
                                                  {"PUBEXP", "AAEAAQ=="},
                                                  {"PRTMOD", "TU9E"},
                                                  {"PRTEXP", "RVhQ"},
                                                  {"PRTP", "UA=="},
                                                  {"PRTQ", "UQ=="},
                                                  {"PRTDP", "RFA="},
                                                  {"PRTDQ", "RFE="},
                                                  {"PRTIQ", "SVE="},
                                                  {"PRTD", "RA=="}};
  EXPECT_EQ(state.Rsa, rsa);
  std::vector<std::string> order;
  for (const auto& args : ArgsOf("SMRSA")) order.push_back(args.at(0));
  EXPECT_EQ(order, (std::vector<std::string>{"PUBMOD", "PUBEXP", "PRTMOD", "PRTEXP", "PRTP", "PRTQ", "PRTDP",
                                             "PRTDQ", "PRTIQ", "PRTD"}));
  EXPECT_EQ(ArgsOf("SMGUID").size(), 3u);
  EXPECT_EQ(facade->DriverStatus().Text(), "");
}

TEST_F(FacadePaysysE2e, TestSettingsQuestion) {
  TMasterPort& mp = systems.Add<TMasterPort>();
  FilledMasterPort(mp);
  mp.TestSettings = true;
  prompt = TScriptedPrompt({false});
  EXPECT_THROW(facade->WriteMasterPort(mp), EAbort);
  ASSERT_EQ(prompt.Questions.size(), 1u);
  EXPECT_EQ(prompt.Questions[0],
            "В файле содержатся тестовые настройки\r\nПараметры платежного сервера будут перезаписаны. "
            "Продолжить?");
  EXPECT_EQ(Commands(), (std::vector<std::string>{"GLOBALOP?"}));
  EXPECT_EQ(sim.State().SerialNumber, "00012345");

  prompt = TScriptedPrompt({true});
  facade->WriteMasterPort(mp);
  EXPECT_EQ(sim.State().SerialNumber, "12345678");
  EXPECT_EQ(sim.State().Rsa.size(), 10u);
}

TEST_F(FacadePaysysE2e, BadValuesStopWriteMasterPortBeforeAnythingIsSent) {
  TMasterPort& mp = systems.Add<TMasterPort>();
  FilledMasterPort(mp);
  mp.SerialNumber = "1234567";
  EXPECT_EQ(ErrorOf([&] { facade->WriteMasterPort(mp); }), kSerialNumberLengthMessage);
  EXPECT_EQ(Commands(), std::vector<std::string>{});

  sim.ClearReceivedLines();
  mp.SerialNumber = "87654321";
  mp.SenderID = "{11111111-2222-3333-4444-555555555555}";  // braces are not accepted
  EXPECT_EQ(ErrorOf([&] { facade->WriteMasterPort(mp); }), "Неверное значение GUID");
  EXPECT_EQ(Commands(), std::vector<std::string>{});
  const sim::TSimState state = sim.State();
  EXPECT_EQ(state.SerialNumber, "00012345");
  EXPECT_EQ(state.ClientGuid, "");
  EXPECT_EQ(state.SenderGuid, "");
  EXPECT_TRUE(state.Rsa.empty());
  EXPECT_EQ(facade->DriverStatus().Text(), "");
}

TEST_F(FacadePaysysE2e, RestoreBackup) {
  TMasterPort& mp = systems.Add<TMasterPort>();
  sim::TSimState backup = sim.State();
  backup.ServerAddress = "backup.example.ru";
  sim.SetBackup(backup);
  facade->RestoreBackup(mp);
  EXPECT_EQ(sim.State().ServerAddress, "backup.example.ru");
  EXPECT_EQ(Commands(), (std::vector<std::string>{"GLOBALOP?", "SMBACKLOAD"}));
  sim.SetBackup(std::nullopt);
  try {
    facade->RestoreBackup(mp);
    FAIL() << "no error";
  } catch (const EDriverError& e) {
    EXPECT_EQ(e.ResultCode(), 8);  // strict: no backup is a failure here
  }
}

// ---- the other systems with an active-system check ----

TEST_F(FacadePaysysE2e, CyberplatEPortXPlatOSMP) {
  namespace cred = sim::cred;
  sim.Update([](sim::TSimState& s) { s.SupportedSystems = {0, 1, 2, 3, 4}; });
  prompt = TScriptedPrompt({true, true, true, true});

  TCyberplat& cp = systems.Add<TCyberplat>();
  cp.CyberplatPoint.SD = "17";
  cp.CyberplatPoint.AP = "1234";
  cp.CyberplatPoint.OP = "5";
  cp.SecretKey.KeyName = "0000000017";
  cp.SecretKey.KeyNum = "0000012345";
  cp.SecretKey.Key = "SECRETBODY";
  cp.PublicKey.KeyName = "0000000018";
  cp.PublicKey.KeyNum = "0000054321";
  cp.PublicKey.Key = "PUBLICBODY";
  cp.Password = "пароль";
  facade->WriteCyberplat(cp);

  TEPort& ep = systems.Add<TEPort>();
  ep.CardNumber = "400012341234";
  ep.CardPin = "7777";
  ep.Point = "31";
  facade->WriteEPort(ep);

  TXPlat& xp = systems.Add<TXPlat>();
  xp.Point = "101";
  xp.Login = "cashier";
  xp.Password = "xp";
  xp.Key = "01ABFF";
  facade->WriteXPlat(xp);

  TPegasOSMP& po = systems.Add<TPegasOSMP>();
  po.Login = "pegas";
  po.Password = "pw";
  po.TerminalID = "42";
  facade->WriteOSMP(po);

  ASSERT_EQ(prompt.Questions.size(), 4u);
  EXPECT_EQ(prompt.Questions[3],
            "Сейчас активна платежная система XPlat.\r\nСделать активной платежную систему Pegaspay, "
            "протокол ОСМП?");
  EXPECT_EQ(sim.State().ActiveSystem, 4);
  // PegasOSMP shares code 4 with OSMP: a second write asks nothing
  facade->WriteOSMP(po);
  EXPECT_EQ(prompt.Questions.size(), 4u);
  const auto c = sim.State().Credentials;
  EXPECT_EQ(c.at(cred::kCyberSD), "17");
  EXPECT_EQ(c.at(cred::kCyberAP), "1234");
  EXPECT_EQ(c.at(cred::kCyberOP), "5");
  EXPECT_EQ(c.at(cred::kSecKeyCode), "0000000017");
  EXPECT_EQ(c.at(cred::kSecKeyRest), "0000012345");
  EXPECT_EQ(c.at(cred::kSecKey), "SECRETBODY");
  EXPECT_EQ(c.at(cred::kSecPassword), "пароль");
  EXPECT_EQ(c.at(cred::kPubKeyCode), "0000000018");
  EXPECT_EQ(c.at(cred::kPubKeyRest), "0000054321");
  EXPECT_EQ(c.at(cred::kPubKey), "PUBLICBODY");
  EXPECT_EQ(c.at(cred::kEPortCardNumber), "400012341234");
  EXPECT_EQ(c.at(cred::kEPortCardPin), "7777");
  EXPECT_EQ(c.at(cred::kEPortPoint), "31");
  EXPECT_EQ(c.at(cred::kXPlatPoint), "101");
  EXPECT_EQ(c.at(cred::kXPlatLogin), "cashier");
  EXPECT_EQ(c.at(cred::kXPlatPassword), "xp");
  EXPECT_EQ(c.at(cred::kXPlatKey), "01ABFF");
  EXPECT_EQ(c.at(cred::kOsmpLogin), "pegas");
  EXPECT_EQ(c.at(cred::kOsmpPassword), "pw");
  EXPECT_EQ(c.at(cred::kOsmpTerminalId), "42");
  EXPECT_EQ(facade->DriverStatus().Text(), "");
}

TEST_F(FacadePaysysE2e, StrictRefusalPartWayKeepsWhatWasWritten) {
  TEPort& ep = systems.Add<TEPort>();
  ep.CardNumber = "1";
  ep.CardPin = "2";
  ep.Point = "3";
  sim.Update([](sim::TSimState& s) { s.ActiveSystem = 2; });
  sim.ArmFault("EPPOINT", {sim::TSimFaultKind::SmError, 9, 1, 0});
  EXPECT_THROW(facade->WriteEPort(ep), EDriverError);
  EXPECT_EQ(sim.State().Credentials.at(sim::cred::kEPortCardNumber), "1");
  EXPECT_EQ(sim.State().Credentials.count(sim::cred::kEPortPoint), 0u);
  EXPECT_EQ(facade->DriverStatus().Text(), "");
}

// ---- scripts ----

TEST_F(FacadePaysysE2e, WriteScriptsWritesEveryScriptInListOrder) {
  TOSMP& osmp = systems.Add<TOSMP>();
  sim.Update([](sim::TSimState& s) { s.ActiveSystem = 4; });
  TScript& user = osmp.Scripts().AddNew();
  user.SetText("INPUT('Номер') // comment\r\nBEEP(1)");
  TScript& longer = osmp.Scripts().AddNew();
  longer.SetText(std::string(650, 'x'));
  facade->WriteScripts(osmp);
  std::vector<std::pair<std::string, std::string>> packets;
  for (const auto& args : ArgsOf("SMSCRIPT")) packets.emplace_back(args.at(1), args.at(2));
  EXPECT_EQ(packets, (std::vector<std::pair<std::string, std::string>>{{"0", "1"},
                                                                       {"1", "1"},
                                                                       {"10", "1"},
                                                                       {"10", "2"},
                                                                       {"11", "1"},
                                                                       {"11", "2"},
                                                                       {"11", "3"},
                                                                       {"11", "4"}}));
  const sim::TSimState state = sim.State();
  EXPECT_EQ(sim::ScriptText(state, 10), "INPUT('Номер') BEEP(1)");
  EXPECT_EQ(sim::ScriptText(state, 11), std::string(650, 'x'));
  EXPECT_EQ(sim::ScriptText(state, 0), "");
  EXPECT_EQ(facade->DriverStatus().Text(), "");
}

TEST_F(FacadePaysysE2e, ReadScriptsSkipsTheBuiltInScripts) {
  TOSMP& osmp = systems.Add<TOSMP>();
  sim.Update([](sim::TSimState& s) {
    s.ActiveSystem = 4;
    sim::SetScriptText(s, 0, "terminal's own number script");
    sim::SetScriptText(s, 10, "ВВОД(" + std::string(400, 'y') + ")");
  });
  TScript& user = osmp.Scripts().AddNew();
  user.SetText("old");
  TScript& missing = osmp.Scripts().AddNew();  // 11: the terminal has none
  missing.SetText("stale");
  const std::string builtIn = osmp.Scripts().Items(0).Text();
  facade->ReadScripts(osmp);
  EXPECT_EQ(user.Text(), "ВВОД(" + std::string(400, 'y') + ")");
  EXPECT_EQ(missing.Text(), "");
  EXPECT_EQ(osmp.Scripts().Items(0).Text(), builtIn);
  std::vector<std::string> numbers;
  for (const auto& args : ArgsOf("SMSCRIPT")) numbers.push_back(args.at(1));
  EXPECT_EQ(numbers, (std::vector<std::string>{"10", "10", "10", "11"}));
  EXPECT_EQ(facade->DriverStatus().Text(), "");
}

TEST_F(FacadePaysysE2e, AScriptReadThatFailsHalfWayChangesNoScript) {
  TOSMP& osmp = systems.Add<TOSMP>();
  sim.Update([](sim::TSimState& s) {
    s.ActiveSystem = 4;
    sim::SetScriptText(s, 10, "BEEP(1)");
    sim::SetScriptText(s, 11, "BEEP(2)");
  });
  TScript& first = osmp.Scripts().AddNew();
  first.SetText("old 10");
  TScript& second = osmp.Scripts().AddNew();
  second.SetText("old 11");
  // One answer per command, in arming order: script 10 reads as empty (code 8 ends a script),
  // then script 11 is refused.
  sim.ArmFault("SMSCRIPT", {sim::TSimFaultKind::SmError, 8, 1, 0});
  sim.ArmFault("SMSCRIPT", {sim::TSimFaultKind::SmError, 2, 1, 0});
  EXPECT_THROW(facade->ReadScripts(osmp), EDriverError);
  EXPECT_EQ(ArgsOf("SMSCRIPT").size(), 2u);
  EXPECT_EQ(first.Text(), "old 10");
  EXPECT_EQ(second.Text(), "old 11");
}

// ---- per-value operations ----

TEST_F(FacadePaysysE2e, PrivateKeyFromPem) {
  TPrivateKey expected;
  TOpenSSL().DecodePrivateKey(kPem, expected);
  facade->WritePrivateKeyPem(kPem);
  const auto rsa = sim.State().Rsa;
  ASSERT_EQ(rsa.size(), 8u);
  EXPECT_EQ(rsa.at("PRTEXP"), "AAEAAQ==");  // 65537 in four bytes
  EXPECT_EQ(rsa.at("PRTMOD"), expected.Modulus);
  EXPECT_EQ(rsa.at("PRTP"), expected.P);
  EXPECT_EQ(rsa.at("PRTQ"), expected.Q);
  EXPECT_EQ(rsa.at("PRTDP"), expected.DP);
  EXPECT_EQ(rsa.at("PRTDQ"), expected.DQ);
  EXPECT_EQ(rsa.at("PRTIQ"), expected.InverseQ);
  EXPECT_EQ(rsa.at("PRTD"), expected.D);
  EXPECT_EQ(CountOf("GLOBALOP?"), 0);  // no active-system check

  sim.ClearReceivedLines();
  EXPECT_THROW(facade->WritePrivateKeyPem("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----"),
               Exception);
  EXPECT_TRUE(sim.ReceivedLines().empty());
}

TEST_F(FacadePaysysE2e, KrasplatDeviceIdIsOneCommandWithPartZero) {
  facade->WriteKrasplatDeviceID("DEV-001");
  EXPECT_EQ(ArgsOf("SMKRASPLAT"), (std::vector<std::vector<std::string>>{{"4", "0", "DEV-001"}}));
  EXPECT_EQ(Commands().size(), 1u);
  EXPECT_EQ(sim.State().Credentials.at(sim::cred::kKrasplatDeviceId), "DEV-001");

  facade->WriteBercutDeviceID("BER-7");
  EXPECT_EQ(sim.State().Credentials.at(sim::cred::kBercutDeviceId), "BER-7");
  EXPECT_EQ(Commands().size(), 2u);
}

TEST_F(FacadePaysysE2e, AgentAndDeviceIdsWriteAndReadBack) {
  facade->WriteAbsolutplatAgentID("A1");
  facade->WriteAbsolutplatDeviceID("D1");
  facade->WriteEurofonAgentID("A2");
  facade->WriteEurofonDeviceID("D2");
  facade->WriteUbsPayAgentID("A3");
  facade->WriteUbsPayDeviceID("D3");
  facade->WriteUbsPayURL("https://ubs.example.ru/pay");
  EXPECT_EQ(facade->ReadAbsolutplatAgentID(), "A1");
  EXPECT_EQ(facade->ReadAbsolutplatDeviceID(), "D1");
  EXPECT_EQ(facade->ReadEurofonAgentID(), "A2");
  EXPECT_EQ(facade->ReadEurofonDeviceID(), "D2");
  EXPECT_EQ(facade->ReadUbsPayAgentID(), "A3");
  EXPECT_EQ(facade->ReadUbsPayDeviceID(), "D3");
  EXPECT_EQ(sim.State().Credentials.at(sim::cred::kUbsPayUrl), "https://ubs.example.ru/pay");
  EXPECT_EQ(CountOf("GLOBALOP?"), 0);

  // reads are strict: a value the terminal lacks is an error
  sim.Update([](sim::TSimState& s) { s.Credentials.erase(sim::cred::kEurofonDeviceId); });
  try {
    facade->ReadEurofonDeviceID();
    FAIL() << "no error";
  } catch (const EDriverError& e) {
    EXPECT_EQ(e.ResultCode(), 8);
  }
}

TEST_F(FacadePaysysE2e, APageReadTakesBothIdsOrNeither) {
  TUbsPay& ubs = systems.Add<TUbsPay>();
  sim.Update([](sim::TSimState& s) {
    s.Credentials[sim::cred::kUbsPayAgentId] = "agent";
    s.Credentials[sim::cred::kUbsPayDeviceId] = "device";
  });
  facade->ReadUbsPay(ubs);
  EXPECT_EQ(ubs.AgentID, "agent");
  EXPECT_EQ(ubs.DeviceID, "device");

  // the agent id is read, the device id is missing: the system keeps both old values
  sim.Update([](sim::TSimState& s) {
    s.Credentials[sim::cred::kUbsPayAgentId] = "other";
    s.Credentials.erase(sim::cred::kUbsPayDeviceId);
  });
  EXPECT_NE(ErrorOf([&] { facade->ReadUbsPay(ubs); }), "");
  EXPECT_EQ(ubs.AgentID, "agent");
  EXPECT_EQ(ubs.DeviceID, "device");
  EXPECT_EQ(facade->DriverStatus().Text(), "");
}

TEST_F(FacadePaysysE2e, KeyFilesGoInBase64Packets) {
  TempDir dir;
  std::string key;
  for (int i = 0; i < 400; ++i) key += static_cast<char>(i * 7 % 256);
  WriteBytes(dir.File("key.bin"), key);
  WriteBytes(dir.File("empty.bin"), "");
  facade->WriteEasyPayKey(dir.File("key.bin"));
  facade->WriteEasyPayCertificate(dir.File("key.bin"));
  facade->WriteKrasplatKey(dir.File("key.bin"));
  facade->WriteKrasplatCertificate(dir.File("key.bin"));
  facade->WriteKrasplatCodeWord(dir.File("key.bin"));
  facade->WriteAbsolutplatCodeWord(dir.File("key.bin"));
  facade->WriteEurofonCodeWord(dir.File("key.bin"));
  namespace files = sim::files;
  const auto stored = sim.State().Files;
  for (const char* name :
       {files::kEasyPayKey, files::kEasyPayCertificate, files::kKrasplatKey, files::kKrasplatCertificate,
        files::kKrasplatCodeWord, files::kAbsolutplatCodeWord, files::kEurofonCodeWord}) {
    ASSERT_EQ(stored.count(name), 1u) << name;
    EXPECT_EQ(stored.at(name), key) << name;
  }
  // 400 bytes are 536 Base64 characters: three parts and the end mark
  EXPECT_EQ(CountOf("SMEASYPAY"), 8);

  sim.ClearReceivedLines();
  EXPECT_EQ(ErrorOf([&] { facade->WriteEasyPayKey(dir.File("empty.bin")); }), "Файл пустой");
  EXPECT_THROW(facade->WriteKrasplatKey(dir.File("missing.bin")), Exception);
  EXPECT_TRUE(sim.ReceivedLines().empty());
}

// ---- support-server updates ----

TEST_F(FacadePaysysE2e, ScriptDefsFromTheSupportServer) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("ortena"));
  TScriptDefs served;
  served.SetDefaults();
  served.FileVersion = "3.7";
  served.Items(0)->ModemVersion = "Ver 9.9";
  {
    TXmlParser parser;
    parser.SetRootName(kScriptDefsRootName);
    ScriptDefXml().WriteDefs(*parser.Root(), served);
    parser.SaveToFile(dir.File("ortena/otscripts.xml"));
  }
  LoopbackHttpServer server(dir.Path());
  if (!server.Ready()) GTEST_SKIP() << "no local http server (python3)";

  TScriptDefs defs;
  defs.SetDefaults();
  facade->SetSupportServer(server.Url("/"));  // a trailing slash is not doubled
  facade->UpdateScriptDefs(defs);
  EXPECT_EQ(defs.FileVersion, "3.7");
  ASSERT_EQ(defs.Count(), 1);
  EXPECT_EQ(defs.Items(0)->ModemVersion, "Ver 9.9");
  EXPECT_TRUE(sim.ReceivedLines().empty());

  // nothing there: the reader's error, the set unchanged
  std::filesystem::remove(dir.File("ortena/otscripts.xml"));
  defs.FileVersion = "kept";
  EXPECT_THROW(facade->UpdateScriptDefs(defs), Exception);
  EXPECT_EQ(defs.FileVersion, "kept");
}

TEST_F(FacadePaysysE2e, SystemScriptsFromTheSupportServer) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("ortena"));
  WriteBytes(dir.File("ortena/osmp_scripts.xml"),
             Utf8ToCp1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root><OSMP><scripts>"
                          "<script><id>25</id><text>Телефон</text><data>INPUT(\"Номер\")</data></script>"
                          "<script><id>12</id><text>Счет</text><data>BEEP(1)</data></script>"
                          "</scripts></OSMP></root>"));
  LoopbackHttpServer server(dir.Path());
  if (!server.Ready()) GTEST_SKIP() << "no local http server (python3)";

  systems.SupportServer = server.Url("");
  TOSMP& osmp = systems.Add<TOSMP>();
  osmp.Scripts().AddNew().SetText("replaced");
  const std::string builtIn0 = osmp.Scripts().Items(0).Name();
  facade->UpdateScripts(osmp);
  const TScripts& scripts = osmp.Scripts();
  ASSERT_EQ(scripts.Count(), 4);
  EXPECT_EQ(scripts.Items(0).Name(), builtIn0);
  EXPECT_FALSE(scripts.Items(1).Editable());
  EXPECT_EQ(scripts.Items(2).Number(), 12);
  EXPECT_EQ(scripts.Items(3).Number(), 25);
  EXPECT_EQ(scripts.Items(3).Name(), "Телефон");
  EXPECT_EQ(scripts.Items(3).Text(), "INPUT(\"Номер\")");
  EXPECT_TRUE(sim.ReceivedLines().empty());
  EXPECT_EQ(StatusTexts().size(), 0u);

  // a list that is not there: the reader's error, nothing sent
  TPegasOSMP& pegas = systems.Add<TPegasOSMP>();
  EXPECT_THROW(facade->UpdateScripts(pegas), Exception);
  // a system without a list on the server
  TBercut& bercut = systems.Add<TBercut>();
  EXPECT_THROW(facade->UpdateScripts(bercut), Exception);
  EXPECT_EQ(bercut.Scripts().Count(), 2);
}

}  // namespace
