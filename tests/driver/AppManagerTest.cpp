#include "AppManager.h"
#include "AppManagerXml.h"
#include "Cp1251.h"
#include "Errors.h"
#include "FileText.h"
#include "LogFile.h"
#include "ModemDriver.h"
#include "RecordUrl.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>
#include <csignal>
#include <filesystem>
#include <memory>
#include <stdexcept>

using namespace quorvel;

namespace {

// What one program start sees: its own driver and log file, and the manager over them.
struct Session {
  explicit Session(const std::string& path) : manager(std::make_unique<TAppManager>(driver, log, path)) {}
  ~Session() { manager.reset(); }

  TModemDriver driver;
  TLogFile log;
  std::unique_ptr<TAppManager> manager;
};

// The values a manager ended up with, for comparing whole rows at once.
struct Values {
  int port = 1;
  std::string device = "/dev/ttyS0";
  int retries = 1;
  bool logOn = false;
  std::string logFile = TAppManager::DefaultLogFileName();
  std::string server = kDefaultSupportServerAddress;

  bool operator==(const Values&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Values& v) {
  return out << "{port " << v.port << ", " << v.device << ", retries " << v.retries << ", log " << v.logOn
             << " " << v.logFile << ", server " << v.server << "}";
}

Values ValuesOf(Session& s) {
  return {s.manager->PortNumber(), s.driver.DevicePath(), s.manager->MaxRetryCount(),
          s.log.Enabled(),         s.log.FileName(),      s.manager->SupportServer()};
}

// A whole settings file around the Driver element's content.
std::string SettingsFile(const std::string& driverContent) {
  return "<?xml version='1.0' encoding='windows-1251'?>\n<settings><Driver>" + driverContent +
         "</Driver></settings>\n";
}

Values Defaults() { return {}; }

Values With(int port, const std::string& device, int retries = 1) {
  Values v;
  v.port = port;
  v.device = device;
  v.retries = retries;
  return v;
}

}  // namespace

TEST(AppManager, NoSettingsFileKeepsTheDefaults) {
  test::TempDir dir;
  Session s(dir.File("settings.xml"));
  s.manager->SetAutoSave(false);
  EXPECT_EQ(ValuesOf(s), Defaults());
  EXPECT_EQ(s.manager->PortName(), "");
  EXPECT_EQ(TAppManager::DefaultLogFileName(), s.log.FileName());
  EXPECT_FALSE(std::filesystem::exists(dir.File("settings.xml")));
}

TEST(AppManager, DefaultFilesLieInTheProgramFolder) {
  test::TempDir dir;
  const char* old = std::getenv("QUORVEL_HOME");
  const std::string saved = old ? old : "";
  ::setenv("QUORVEL_HOME", dir.Path().c_str(), 1);
  EXPECT_EQ(TAppManager::DefaultSettingsFileName(), dir.Path() + "/settings.xml");
  EXPECT_EQ(TAppManager::DefaultLogFileName(), dir.Path() + "/Quorvel.log");
  if (old)
    ::setenv("QUORVEL_HOME", saved.c_str(), 1);
  else
    ::unsetenv("QUORVEL_HOME");
}

TEST(AppManager, ValuesSurviveASaveAndTheNextStart) {
  test::TempDir dir;
  const std::string path = dir.File("settings.xml");
  const std::string logPath = dir.File("Журнал обмена.log");
  {
    Session first(path);
    first.manager->SetPortNumber(7);
    first.manager->SetPortName("/dev/ttyUSB3");
    first.manager->SetMaxRetryCount(4);
    first.log.SetEnabled(true);
    first.log.SetFileName(logPath);
    first.manager->SetSupportServer("http://127.0.0.1:8080");
    first.manager->SaveSettings();
    first.manager->SetAutoSave(false);
  }
  Session second(path);
  second.manager->SetAutoSave(false);
  Values expected{7, "/dev/ttyUSB3", 4, true, logPath, "http://127.0.0.1:8080"};
  EXPECT_EQ(ValuesOf(second), expected);
  EXPECT_EQ(second.manager->PortName(), "/dev/ttyUSB3");
}

TEST(AppManager, ARecordPasswordNeverReachesTheSettingsFile) {
  test::TempDir dir;
  const std::string path = dir.File("settings.xml");
  const std::string kept = "postgresql://bench@db.local/service";
  {
    Session first(path);
    first.manager->SetRecord(kept);
    for (const char* url :
         {"postgresql://bench:s3cret@db.local/service", "postgres:///service?password=s3cret"}) {
      SCOPED_TRACE(url);
      try {
        first.manager->SetRecord(url);
        ADD_FAILURE() << "a URL with a password was taken";
      } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), kRecordPasswordNotStored);
      }
      EXPECT_EQ(first.manager->Record(), kept) << "the old location stays";
    }
    first.manager->SaveSettings();
    first.manager->SetAutoSave(false);
  }
  EXPECT_EQ(ReadFileText(path).find("s3cret"), std::string::npos);
  Session second(path);
  second.manager->SetAutoSave(false);
  EXPECT_EQ(second.manager->Record(), kept);

  // One written into the file by hand is not taken from it, and the load says why.
  const std::string text = ReadFileText(path);
  const std::size_t at = text.find(kept);
  ASSERT_NE(at, std::string::npos);
  WriteFileText(path, text.substr(0, at) + "postgresql://bench:s3cret@db.local/service" +
                          text.substr(at + kept.size()));
  Session third(path);
  third.manager->SetAutoSave(false);
  EXPECT_EQ(third.manager->Record(), "");
  EXPECT_EQ(third.manager->LoadError(), kRecordPasswordNotStored);
}

TEST(AppManager, LogSettingsChangedLaterAreSavedWhenTheProgramEnds) {
  test::TempDir dir;
  const std::string path = dir.File("settings.xml");
  {
    Session first(path);
    first.manager->SaveSettings();  // the settings dialog confirmed before the log dialog
    first.log.SetEnabled(true);
    first.log.SetFileName(dir.File("trace.log"));
  }
  Session second(path);
  second.manager->SetAutoSave(false);
  EXPECT_TRUE(second.log.Enabled());
  EXPECT_EQ(second.log.FileName(), dir.File("trace.log"));
}

TEST(AppManager, DamagedFilesApplyUpToTheFirstBadValue) {
  struct Row {
    const char* label;
    std::string file;
    Values expected;
  };
  const std::string fourOk =
      "<PortNumber>3</PortNumber><MaxRetryCount>2</MaxRetryCount>"
      "<LogEnabled>1</LogEnabled><LogFileName>/var/tmp/q.log</LogFileName>";
  const Values allFour{3, "/dev/ttyS2", 2, true, "/var/tmp/q.log", kDefaultSupportServerAddress};
  Values retriesZero = With(5, "/dev/ttyS4");
  Values trueIsOff = With(5, "/dev/ttyS4", 3);
  trueIsOff.logFile = "/var/tmp/t.log";
  Values noFileName = With(2, "/dev/ttyS1", 2);
  noFileName.logOn = true;
  Values withServer = allFour;
  withServer.server = "http://127.0.0.1:9";
  const std::vector<Row> rows = {
      {"all four", SettingsFile(fourOk), allFour},
      {"not XML", "PortNumber=3\n", Defaults()},
      {"cut in the middle", SettingsFile(fourOk).substr(0, 80), Defaults()},
      {"no Driver element", "<settings><Other><PortNumber>3</PortNumber></Other></settings>", Defaults()},
      {"Driver one level too deep", "<settings><x><Driver><PortNumber>3</PortNumber></Driver></x></settings>",
       Defaults()},
      {"port 33", SettingsFile("<PortNumber>33</PortNumber><MaxRetryCount>2</MaxRetryCount>"), Defaults()},
      {"port 0", SettingsFile("<PortNumber>0</PortNumber><MaxRetryCount>2</MaxRetryCount>"), Defaults()},
      {"port with a blank", SettingsFile("<PortNumber> 3</PortNumber><MaxRetryCount>2</MaxRetryCount>"),
       Defaults()},
      {"port 32 is the last", SettingsFile("<PortNumber>32</PortNumber><MaxRetryCount>5</MaxRetryCount>"),
       With(32, "/dev/ttyS31", 5)},
      {"attempts 0",
       SettingsFile("<PortNumber>5</PortNumber><MaxRetryCount>0</MaxRetryCount>"
                    "<LogEnabled>1</LogEnabled><LogFileName>/var/tmp/x.log</LogFileName>"),
       retriesZero},
      {"attempts 6",
       SettingsFile("<PortNumber>5</PortNumber><MaxRetryCount>6</MaxRetryCount><LogEnabled>1</LogEnabled>"),
       retriesZero},
      {"attempts missing", SettingsFile("<PortNumber>5</PortNumber><LogEnabled>1</LogEnabled>"), retriesZero},
      {"LogEnabled true counts as off",
       SettingsFile("<PortNumber>5</PortNumber><MaxRetryCount>3</MaxRetryCount>"
                    "<LogEnabled>true</LogEnabled><LogFileName>/var/tmp/t.log</LogFileName>"),
       trueIsOff},
      {"log file name missing",
       SettingsFile("<PortNumber>2</PortNumber><MaxRetryCount>2</MaxRetryCount><LogEnabled>1</LogEnabled>"
                    "<SupportServer>http://127.0.0.1:9</SupportServer>"),
       noFileName},
      {"names in other case",
       "<SETTINGS><driver><portnumber>3</portnumber><MAXRETRYCOUNT>2</MAXRETRYCOUNT>"
       "<logEnabled>1</logEnabled><logfilename>/var/tmp/q.log</logfilename></driver></SETTINGS>",
       allFour},
      {"Driver as the root", "<Driver>" + fourOk + "</Driver>", allFour},
      {"elements in another order",
       SettingsFile("<LogFileName>/var/tmp/q.log</LogFileName><LogEnabled>1</LogEnabled>"
                    "<MaxRetryCount>2</MaxRetryCount><PortNumber>3</PortNumber>"),
       allFour},
      {"support server", SettingsFile(fourOk + "<SupportServer>http://127.0.0.1:9</SupportServer>"),
       withServer},
      {"empty support server", SettingsFile(fourOk + "<SupportServer></SupportServer>"), allFour},
  };
  for (const Row& row : rows) {
    test::TempDir dir;
    WriteFileText(dir.File("settings.xml"), row.file);
    Session s(dir.File("settings.xml"));
    s.manager->SetAutoSave(false);
    EXPECT_EQ(ValuesOf(s), row.expected) << row.label;
  }
}

TEST(AppManager, APortNameWinsOverTheNumber) {
  struct Row {
    const char* label;
    std::string driver;
    std::string device;
  };
  const std::string rest =
      "<MaxRetryCount>1</MaxRetryCount><LogEnabled>0</LogEnabled><LogFileName>x</LogFileName>";
  const std::vector<Row> rows = {
      {"name given", "<PortNumber>3</PortNumber><PortName>/dev/ttyUSB0</PortName>", "/dev/ttyUSB0"},
      {"name before the number", "<PortName>/dev/ttyACM1</PortName><PortNumber>3</PortNumber>",
       "/dev/ttyACM1"},
      {"old file without a name", "<PortNumber>3</PortNumber>", "/dev/ttyS2"},
      {"empty name", "<PortNumber>3</PortNumber><PortName/>", "/dev/ttyS2"},
  };
  for (const Row& row : rows) {
    test::TempDir dir;
    WriteFileText(dir.File("settings.xml"), SettingsFile(row.driver + rest));
    Session s(dir.File("settings.xml"));
    s.manager->SetAutoSave(false);
    EXPECT_EQ(s.driver.DevicePath(), row.device) << row.label;
    EXPECT_EQ(s.manager->PortNumber(), 3) << row.label;
  }
}

TEST(AppManager, SavingReplacesTheWholeFileWithTheSixValues) {
  test::TempDir dir;
  const std::string path = dir.File("settings.xml");
  WriteFileText(path,
                "<?xml version='1.0'?>\n<!-- by hand -->\n<settings version='9'><Driver>"
                "<PortNumber>2</PortNumber><MaxRetryCount>3</MaxRetryCount><LogEnabled>0</LogEnabled>"
                "<LogFileName>a.log</LogFileName><Extra>keep me?</Extra></Driver>"
                "<Window left='10'/></settings>\n");
  Session s(path);
  s.manager->SetAutoSave(false);
  s.manager->SetPortName("/dev/ttyUSB1");
  s.log.SetFileName("/home/кассир/q.log");
  s.manager->SaveSettings();

  const std::string expected =
      "<?xml version='1.0' encoding='windows-1251'?>\n"
      "<settings><Driver><PortNumber>2</PortNumber><PortName>/dev/ttyUSB1</PortName>"
      "<MaxRetryCount>3</MaxRetryCount><LogEnabled>0</LogEnabled>"
      "<LogFileName>/home/кассир/q.log</LogFileName>"
      "<SupportServer>http://www.ortena.ru</SupportServer></Driver></settings>\n";
  EXPECT_EQ(ReadFileText(path), Utf8ToCp1251(expected));
  // nothing but the file itself is left in the folder
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(AppManager, TheFileIsWindows1251XmlThatOtherToolsRead) {
  if (!test::HaveProgram("xmllint") || !test::HaveProgram("iconv"))
    GTEST_SKIP() << "xmllint or iconv missing";
  test::TempDir dir;
  const std::string path = dir.File("settings.xml");
  Session s(path);
  s.manager->SetAutoSave(false);
  s.log.SetFileName("/home/оператор/журнал.log");
  s.manager->SaveSettings();

  int status = -1;
  std::string text =
      test::RunCommand("xmllint --xpath 'string(/settings/Driver/LogFileName)' '" + path + "'", &status);
  EXPECT_EQ(status, 0);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  EXPECT_EQ(text, "/home/оператор/журнал.log");
  const std::string utf8 = test::RunCommand("iconv -f windows-1251 -t utf-8 '" + path + "'", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(utf8.find("<LogFileName>/home/оператор/журнал.log</LogFileName>"), std::string::npos) << utf8;
}

TEST(AppManager, SaveCreatesTheMissingProgramFolder) {
  test::TempDir dir;
  const std::string path = dir.Path() + "/config/quorvel/settings.xml";
  {
    Session s(path);
    s.manager->SetPortNumber(9);
  }
  Session again(path);
  again.manager->SetAutoSave(false);
  EXPECT_EQ(again.manager->PortNumber(), 9);
}

namespace {

// Lowers the largest file size the process may write (a full disk that even root meets);
// SIGXFSZ is ignored meanwhile so the write fails with EFBIG instead of ending the test.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = old_;
    lower.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &lower) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  bool Ok() const { return ok_; }

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
  bool ok_ = false;
};

}  // namespace

TEST(AppManager, AFailedSaveKeepsThePreviousFileAndSaysSo) {
  test::TempDir dir;
  const std::string path = dir.File("settings.xml");
  const std::string previous = SettingsFile(
      "<PortNumber>4</PortNumber><MaxRetryCount>2</MaxRetryCount><LogEnabled>1</LogEnabled>"
      "<LogFileName>/var/tmp/old.log</LogFileName>");
  WriteFileText(path, previous);
  {
    FileSizeLimit limit(40);
    ASSERT_TRUE(limit.Ok());
    Session s(path);
    s.manager->SetPortNumber(6);
    try {
      s.manager->SaveSettings();
      ADD_FAILURE() << "the save did not fail";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Ошибка записи файла " + path + ".\r\n", 0), 0u) << e.what();
    }
    EXPECT_FALSE(s.manager->TrySaveSettings());
    // the destructor's save, still under the limit, fails the same way and stays quiet
  }
  EXPECT_EQ(ReadFileText(path), previous);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(AppManager, ASaveIntoAReadOnlyFolderKeepsThePreviousFile) {
  test::TempDir dir;
  const std::string path = dir.File("settings.xml");
  const std::string previous = SettingsFile("<PortNumber>4</PortNumber>");
  WriteFileText(path, previous);
  Session s(path);
  s.manager->SetAutoSave(false);
  s.manager->SetPortNumber(6);
  {
    test::NoNewFilesIn readOnly(dir.Path());
    EXPECT_THROW(s.manager->SaveSettings(), Exception);
  }
  EXPECT_EQ(ReadFileText(path), previous);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(AppManager, TheRegisteredManagerIsTheProcesssOne) {
  test::TempDir dir;
  EXPECT_THROW(AppManager(), std::logic_error);
  {
    Session s(dir.File("settings.xml"));
    s.manager->SetAutoSave(false);
    RegisterAppManager(s.manager.get());
    EXPECT_EQ(&AppManager(), s.manager.get());
  }
  // a manager that goes away takes its registration with it
  EXPECT_THROW(AppManager(), std::logic_error);
}
