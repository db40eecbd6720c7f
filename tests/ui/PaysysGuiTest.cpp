// The payment-system pages against the simulator: loads, writes and reads through the page
// buttons, values the terminal must never see, and the toolbar's choice of the system.
#include "TempDir.h"
#include "UiFixture.h"
#include "fmuMain.h"
#include "fmuPaysys.h"
#include "fmuStatus.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <map>
#include <memory>
#include <vector>

namespace quorvel::ui::test {

namespace cred = sim::cred;

class PaysysGuiTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { LoadQtTranslations(*QCoreApplication::instance()); }

  void init() {
    f_ = std::make_unique<TUiFixture>();
    f_->Sim.Update([](sim::TSimState& s) { s.ActiveSystem = 0; });
    w_ = std::make_unique<TfmMain>(*f_->Context);
    w_->show();
  }
  void cleanup() {
    w_.reset();
    f_.reset();
  }

  void masterPortFallsBackToTheDocumentFormAndKeepsItsValuesForAFileNeitherTakes() {
    const QString docFile = f_->Home.filePath("exported.xml");
    {
      TAppDoc other(S(docFile));
      other.SaveOnDestroy = false;
      other.MasterPort().SerialNumber = "87654321";
      other.MasterPort().ApplicationID = "0F1E2D3C-AAAA-BBBB-CCCC-DDDDEEEEFFFF";
      other.MasterPort().SenderID = "11111111-2222-3333-4444-555555555555";
      other.Save();
    }
    TfmPaysysPage& page = Open(w_->fmMasterPort);
    f_->Messages.Files.push_back(docFile);
    QVERIFY(Click(page.Button("btnOpen")));
    QCOMPARE(f_->Messages.FileDialogs.back().Filter,
             QStringLiteral("Файл xml (*.xml)|*.xml|Все файлы (*.*)|*.*"));
    QVERIFY2(f_->Messages.Errors.isEmpty(), qPrintable(f_->Messages.Errors.join('\n')));
    QCOMPARE(page.Field("edtSerial")->text(), QStringLiteral("87654321"));
    QCOMPARE(page.Field("edtSenderID")->text(), QStringLiteral("11111111-2222-3333-4444-555555555555"));
    QCOMPARE(page.Field("edtFileName")->text(), docFile);

    // An operator's file cut short: the first reader stores the modem number and then fails,
    // the second finds no section. Only the second one's error shows, and nothing changed.
    const QString cut = WriteText("cut.xml", "<Ortena><ModemNumber>11112222</ModemNumber></Ortena>");
    f_->Messages.Files.push_back(cut);
    QVERIFY(!Click(page.Button("btnOpen")));
    QCOMPARE(f_->Messages.Errors, QStringList{QStringLiteral("Элемент не найден, masterport")});
    QCOMPARE(page.Field("edtSerial")->text(), QStringLiteral("87654321"));
    QCOMPARE(f_->Session->Doc().MasterPort().SerialNumber, std::string("87654321"));
    QCOMPARE(Q(f_->Session->Doc().MasterPort().TestConfigFileName), docFile);

    // Enter reads the document form only: the same file fails there, the edits stay.
    QLineEdit* name = page.Field("edtFileName");
    name->setText(cut);
    QSignalSpy done(&w_->Runner(), &TOperationRunner::finished);
    QTest::keyClick(name, Qt::Key_Return);
    QVERIFY(done.wait(kWaitMs));
    QCOMPARE(f_->Messages.Errors.size(), 2);
    QCOMPARE(f_->Messages.Errors.back(), QStringLiteral("Элемент не найден, masterport"));
    QCOMPARE(name->text(), cut);
    QCOMPARE(page.Field("edtSerial")->text(), QStringLiteral("87654321"));
  }

  void theCyberplatPasswordReachesTheTerminalButNeitherFile() {
    TfmPaysysPage& page = Open(w_->fmCyberPlat);
    QTest::keyClicks(page.Field("edtSD"), "4711");
    QTest::keyClicks(page.Field("edtAP"), "42");
    QTest::keyClicks(page.Field("edtOP"), "7");
    const QString password = QStringLiteral("s3cret-Pw");
    QTest::keyClicks(page.Field("edtPassword"), password);
    f_->Messages.Files.push_back(WriteText("secret.key", CyberplatKey("NM", "SECRETNAME", "c2VjcmV0")));
    QVERIFY(Click(page.Button("btnOpenSecretKey")));
    QCOMPARE(f_->Messages.FileDialogs.back().DefaultExt, QStringLiteral("key"));
    f_->Messages.Files.push_back(WriteText("public.key", CyberplatKey("NS", "PUBLICNAME", "cHVibGlj")));
    QVERIFY(Click(page.Button("btnOpenPublicKey")));
    QCOMPARE(page.Field("edtPublicKey")->text(), QStringLiteral("0000017033"));

    f_->Messages.Answers.push_back(true);  // switch the terminal to Cyberplat
    QVERIFY2(Click(page.Button("btnWrite")), qPrintable(f_->Messages.Errors.join('\n')));
    const sim::TSimState s = f_->Sim.State();
    QCOMPARE(s.ActiveSystem, 1);
    QCOMPARE(s.Credentials.at(cred::kSecPassword), S(password));
    QCOMPARE(s.Credentials.at(cred::kCyberSD), std::string("4711"));
    QCOMPARE(s.Credentials.at(cred::kPubKey), std::string("cHVibGlj"));
    QCOMPARE(f_->Session->Doc().Cyberplat().Password, S(password));

    // Leaving the page copies it into the model; the document and the ini are then written.
    w_->Pages.ShowPage(w_->fmStatus);
    f_->Session->Save();
    w_->close();
    const QByteArray doc = ReadBytes(f_->Home.filePath("Quorvel.xml"));
    QVERIFY2(doc.contains("4711"), doc.constData());
    QVERIFY(!doc.contains(password.toUtf8()));
    QVERIFY(!ReadBytes(f_->Context->IniFileName).contains(password.toUtf8()));
  }

  void aValueThatBreaksItsRuleIsRefusedAndNothingIsSent() {
    TfmPaysysPage& page = Open(w_->fmUbsPay);
    page.Field("edtURL")->setText("http://pay.example/ubs");
    page.Field("edtDeviceID")->setText("D\"1");
    page.Field("edtAgentID")->setText("A");
    f_->Sim.ClearReceivedLines();
    QVERIFY(!Click(page.Button("btnWrite")));
    QCOMPARE(f_->Messages.Errors.size(), 1);
    QVERIFY2(f_->Messages.Errors[0].contains("Идентификатор устройства"), qPrintable(f_->Messages.Errors[0]));
    QVERIFY(f_->Sim.ReceivedLines().empty());
    QVERIFY(f_->Sim.State().Credentials.count(cred::kUbsPayUrl) == 0);
    QVERIFY(page.Button("btnWrite")->isEnabled());

    // Digit fields take digits only, typed or pasted.
    TfmPaysysPage& eport = Open(w_->fmEPort);
    QTest::keyClicks(eport.Field("edtEPortPoint"), "12a3");
    QCOMPARE(eport.Field("edtEPortPoint")->text(), QStringLiteral("123"));
  }

  void ubsPayAndEPortReachTheTerminalAndUbsPayReadsBack() {
    TfmPaysysPage& ubs = Open(w_->fmUbsPay);
    ubs.Field("edtURL")->setText("http://pay.example/ubs");
    ubs.Field("edtDeviceID")->setText("dev-12");
    ubs.Field("edtAgentID")->setText("ag-12");
    QVERIFY(Click(ubs.Button("btnWrite")));
    sim::TSimState s = f_->Sim.State();
    QCOMPARE(s.Credentials.at(cred::kUbsPayUrl), std::string("http://pay.example/ubs"));
    QCOMPARE(s.Credentials.at(cred::kUbsPayDeviceId), std::string("dev-12"));
    QCOMPARE(s.Credentials.at(cred::kUbsPayAgentId), std::string("ag-12"));
    QVERIFY(f_->Messages.Questions.isEmpty());
    QCOMPARE(f_->Facade.DriverStatus().Text(), std::string());

    f_->Sim.Update([](sim::TSimState& st) {
      st.Credentials[cred::kUbsPayAgentId] = "ag-new";
      st.Credentials[cred::kUbsPayDeviceId] = "dev-new";
    });
    ubs.Field("edtAgentID")->setText("typed");
    QVERIFY(Click(ubs.Button("btnRead")));
    QCOMPARE(ubs.Field("edtAgentID")->text(), QStringLiteral("ag-new"));
    QCOMPARE(ubs.Field("edtDeviceID")->text(), QStringLiteral("dev-new"));
    QCOMPARE(f_->Session->Doc().UbsPay().AgentID, std::string("ag-new"));

    TfmPaysysPage& eport = Open(w_->fmEPort);
    QTest::keyClicks(eport.Field("edtEPortCardNumber"), "1234567890123");  // one beyond the limit
    QTest::keyClicks(eport.Field("edtEPortCardPin"), "4321");
    QTest::keyClicks(eport.Field("edtEPortPoint"), "77");
    f_->Messages.Answers.push_back(true);
    QVERIFY(Click(eport.Button("btnWrite")));
    s = f_->Sim.State();
    QCOMPARE(s.ActiveSystem, 2);
    QCOMPARE(s.Credentials.at(cred::kEPortCardNumber), std::string("123456789012"));
    QCOMPARE(s.Credentials.at(cred::kEPortCardPin), std::string("4321"));
    QCOMPARE(s.Credentials.at(cred::kEPortPoint), std::string("77"));
    QCOMPARE(f_->Messages.Questions.size(), 1);
  }

  void theToolbarChoiceShowsPegasOsmpWithoutTheTerminal() {
    QComboBox* choice = w_->cbPaymentSystem;
    QCOMPARE(choice->count(), 13);
    QCOMPARE(choice->accessibleName(), QStringLiteral("Платежная система"));
    const std::uint64_t commands = f_->Sim.CommandCount();
    const int index = choice->findText(Q(f_->Session->Doc().PegasOSMP().GetDisplayName()));
    QVERIFY(index >= 0);
    choice->setCurrentIndex(index);
    emit choice->activated(index);
    QCOMPARE(w_->Pages.Current(), static_cast<TAppPage*>(w_->fmPegasOSMP));
    QVERIFY(NodeOf(w_->fmPegasOSMP) != nullptr);
    QVERIFY(NodeOf(w_->fmOSMP) == nullptr);
    QVERIFY(NodeOf(w_->fmMasterPort) == nullptr);
    QCOMPARE(f_->Sim.CommandCount(), commands);

    // The terminal cannot tell the two systems of code 4 apart: the choice stands.
    f_->Sim.Update([](sim::TSimState& s) { s.ActiveSystem = 4; });
    QVERIFY(UpdateSystem());
    QVERIFY(NodeOf(w_->fmPegasOSMP) != nullptr);
    // Another code moves the choice to the terminal's system.
    f_->Sim.Update([](sim::TSimState& s) { s.ActiveSystem = 12; });
    QVERIFY(UpdateSystem());
    QCOMPARE(choice->currentText(), Q(f_->Session->Doc().UbsPay().GetDisplayName()));
    QVERIFY(NodeOf(w_->fmUbsPay) != nullptr);
    QVERIFY(NodeOf(w_->fmPegasOSMP) == nullptr);

    // Every control of every system page has a name a screen reader can say.
    for (TfmPaysysPage* page : w_->findChildren<TfmPaysysPage*>())
      for (QWidget* control : page->findChildren<QWidget*>())
        if (qobject_cast<QLineEdit*>(control) || qobject_cast<QPlainTextEdit*>(control) ||
            qobject_cast<QPushButton*>(control))
          QVERIFY2(!control->accessibleName().isEmpty(),
                   qPrintable(page->Caption() + ": " + control->objectName()));
  }

  void everyFieldOfEverySystemPageTakesWhatItsTableSays() {
    enum Kind { Text, Digits, ReadOnly, Secret };
    struct Field {
      const char* Name;
      Kind Takes;
      int MaxLength;  // 0: none
    };
    const std::vector<Field> masterPort{{"edtFileName", Text, 0},
                                        {"edtSerial", ReadOnly, 8},
                                        {"edtApplicationID", ReadOnly, 0},
                                        {"edtSenderID", ReadOnly, 0},
                                        {"edtReceiverID", ReadOnly, 0}};
    const std::vector<Field> osmp{
        {"edtLogin", Text, 0}, {"edtPassword", Secret, 0}, {"edtTerminalID", Digits, 20}};
    const std::vector<Field> agentDeviceWord{
        {"edtAgentID", Text, 0}, {"edtDeviceID", Text, 0}, {"edtWordFileName", Text, 0}};
    const std::map<QString, std::vector<Field>> pages{
        {"fmMasterPort", masterPort},
        {"fmPegasMP", masterPort},
        {"fmCyberPlat",
         {{"edtSD", Digits, 0},
          {"edtAP", Digits, 0},
          {"edtOP", Digits, 0},
          {"edtPassword", Secret, 0},
          {"edtSecretKey", ReadOnly, 0},
          {"edtPublicKey", ReadOnly, 0}}},
        {"fmEPort",
         {{"edtEPortCardNumber", Text, 12}, {"edtEPortCardPin", Text, 20}, {"edtEPortPoint", Digits, 0}}},
        {"fmXPlat", {{"edtPoint", Digits, 19}, {"edtLogin", Text, 29}, {"edtPassword", Secret, 29}}},
        {"fmOSMP", osmp},
        {"fmPegasOSMP", osmp},
        {"fmEasyPay", {{"edtKeyFileName", Text, 0}, {"edtCerFileName", Text, 0}}},
        {"fmKrasplat",
         {{"edtKeyFileName", Text, 0},
          {"edtCerFileName", Text, 0},
          {"edtWordFileName", Text, 0},
          {"edtDeviceID", Text, 0}}},
        {"fmBercut", {{"edtDeviceID", Text, 0}}},
        {"fmAbsolutplat", agentDeviceWord},
        {"fmEurofon", agentDeviceWord},
        {"fmUbsPay", {{"edtURL", Text, 0}, {"edtDeviceID", Text, 0}, {"edtAgentID", Text, 0}}},
    };
    QStringList seen;
    for (int index = 0; index < w_->cbPaymentSystem->count(); ++index) {
      // As the user gets there: the toolbar's choice, then the system's node of the tree.
      w_->cbPaymentSystem->setCurrentIndex(index);
      emit w_->cbPaymentSystem->activated(index);
      w_->TreeView->setCurrentItem(w_->TreeView->topLevelItem(5));
      TAppPage* page = w_->Pages.Current();
      QVERIFY(page != nullptr);
      const auto expected = pages.find(page->objectName());
      QVERIFY2(expected != pages.end(), qPrintable(page->objectName()));
      seen << page->objectName();
      QStringList names;
      for (QLineEdit* edit : page->findChildren<QLineEdit*>()) names << edit->objectName();
      QStringList expectedNames;
      for (const Field& field : expected->second) expectedNames << field.Name;
      names.sort();
      expectedNames.sort();
      QCOMPARE(names, expectedNames);
      for (const Field& field : expected->second) {
        const QString where = page->objectName() + "." + field.Name;
        auto* edit = page->findChild<QLineEdit*>(field.Name);
        QCOMPARE(edit->maxLength(), field.MaxLength > 0 ? field.MaxLength : 32767);
        QCOMPARE(edit->isReadOnly(), field.Takes == ReadOnly);
        QCOMPARE(edit->echoMode() == QLineEdit::Normal, field.Takes != Secret);
        // Typed as a user types: letters reach only a field that takes them.
        if (field.Takes == ReadOnly) continue;
        edit->clear();
        edit->setFocus();
        QTest::keyClicks(edit, "12a3");
        QVERIFY2(edit->text() == (field.Takes == Digits ? "123" : "12a3"),
                 qPrintable(where + ": " + edit->text()));
      }
    }
    seen.sort();
    QCOMPARE(seen.size(), 13);
    QCOMPARE(seen.removeDuplicates(), 0);
  }

  void aKeyFileStoppedMidwayLeavesTheCertificateUnsent() {
    const QString key = f_->Home.filePath("easypay.key");
    const QString cer = f_->Home.filePath("easypay.cer");
    for (const QString& name : {key, cer}) {
      QFile file(name);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(QByteArray(20 * 150, 'k'));  // twenty packets of Base64
    }
    const int index = w_->cbPaymentSystem->findText(Q(f_->Session->Doc().EasyPay().GetDisplayName()));
    w_->cbPaymentSystem->setCurrentIndex(index);
    emit w_->cbPaymentSystem->activated(index);
    w_->TreeView->setCurrentItem(w_->TreeView->topLevelItem(5));
    auto* page = qobject_cast<TfmPaysysPage*>(w_->Pages.Current());
    QVERIFY(page != nullptr);
    QCOMPARE(page->objectName(), QString("fmEasyPay"));
    page->Field("edtKeyFileName")->setText(key);
    page->Field("edtCerFileName")->setText(cer);
    QPushButton* stop = page->Button("btnStop");
    QVERIFY(stop != nullptr && !stop->isEnabled());
    // Every reply a little late, so that the key still travels when the click comes.
    f_->Sim.ArmFault("*", {sim::TSimFaultKind::Delay, 0, 0, 20});
    const std::uint64_t before = f_->Sim.CommandCount();
    QTest::mouseClick(page->Button("btnWrite"), Qt::LeftButton);
    QVERIFY(stop->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(f_->Sim.CommandCount() >= before + 3, kWaitMs);
    QTest::mouseClick(stop, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w_->Runner().Busy(), kWaitMs);
    QVERIFY2(f_->Messages.Errors.isEmpty(), qPrintable(f_->Messages.Errors.join("|")));
    QCOMPARE(w_->StatusPanel->text(), QString(" Операция прервана"));
    QVERIFY(f_->Sim.CommandCount() < before + 20);
    QVERIFY(f_->Sim.State().Files.empty());
    QVERIFY(!stop->isEnabled());
    QVERIFY(page->Button("btnWrite")->isEnabled());
  }

  void theEPortSubtreeEndsWithThePrivateKeyPageWhichWritesAKey() {
    const int systemChildren = NodeOf(w_->fmMasterPort)->childCount();
    TfmPaysysPage& key = Open(w_->fmEPortPrivateKey);
    QTreeWidgetItem* eport = NodeOf(w_->fmEPort);
    QCOMPARE(eport->childCount(), systemChildren + 1);
    QCOMPARE(eport->child(eport->childCount() - 1), NodeOf(w_->fmEPortPrivateKey));
    QCOMPARE(eport->child(eport->childCount() - 1)->text(0), QStringLiteral("Закрытый ключ"));

    if (!quorvel::test::HaveProgram("openssl")) QSKIP("openssl is not installed");
    const QString pem = f_->Home.filePath("key.pem");
    quorvel::test::RunCommand("openssl genrsa -traditional -out '" + S(pem) + "' 1024 2>/dev/null");
    f_->Messages.Files.push_back(pem);
    QVERIFY(Click(key.Button("btnLoad")));
    QVERIFY(key.Memo("Memo")->toPlainText().startsWith("-----BEGIN RSA PRIVATE KEY-----"));
    QVERIFY(Click(key.Button("btnWrite")));
    const sim::TSimState s = f_->Sim.State();
    QCOMPARE(s.Rsa.size(), std::size_t(8));
    QCOMPARE(s.Rsa.at("PRTEXP"), std::string("AAEAAQ=="));
    QVERIFY(f_->Messages.Questions.isEmpty());
  }

 private:
  // Shows the page through the toolbar's choice of its system (or of EPort for the private
  // key page) and selects its node.
  TfmPaysysPage& Open(TfmPaysysPage* page) {
    for (int i = 0; i < w_->cbPaymentSystem->count(); ++i) {
      if (NodeOf(page) != nullptr) break;
      w_->ChooseSystem(i);
    }
    QTreeWidgetItem* node = NodeOf(page);
    if (node != nullptr) w_->TreeView->setCurrentItem(node);
    return *page;
  }

  QTreeWidgetItem* NodeOf(const QWidget* page) const {
    for (QTreeWidgetItemIterator it(w_->TreeView); *it != nullptr; ++it)
      if ((*it)->data(0, Qt::UserRole).value<QObject*>() == page) return *it;
    return nullptr;
  }

  // Clicks and waits for the operation to end; true when it succeeded.
  bool Click(QPushButton* button) {
    QSignalSpy done(&w_->Runner(), &TOperationRunner::finished);
    QTest::mouseClick(button, Qt::LeftButton);
    if (!done.wait(kWaitMs)) return false;
    return done.takeFirst().at(0).toBool();
  }

  bool UpdateSystem() {
    QSignalSpy done(&w_->Runner(), &TOperationRunner::finished);
    w_->actUpdateSystem->trigger();
    return done.wait(kWaitMs);
  }

  QString WriteText(const QString& name, const std::string& text) {
    const QString path = f_->Home.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(text.data(), static_cast<qint64>(text.size()));
    return path;
  }

  static QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // One key block of a Cyberplat key file (marker NM: secret, NS: public).
  static std::string CyberplatKey(const std::string& marker, const std::string& name,
                                  const std::string& body) {
    return "0000000346" + marker + "00010000000000\r\n" + name + std::string(20 - name.size(), ' ') +
           "0000017033\r\nSIGNER              0000017000\r\n-----BEGIN-----\r\n" + body +
           "\r\n-----END-----\r\n-----BEGIN SIGNATURE-----\r\nsig\r\n-----END SIGNATURE-----\r\n";
  }

  std::unique_ptr<TUiFixture> f_;
  std::unique_ptr<TfmMain> w_;
};

}  // namespace quorvel::ui::test

QTEST_MAIN(quorvel::ui::test::PaysysGuiTest)
#include "PaysysGuiTest.moc"
