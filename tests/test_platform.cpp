// The platform layer on its own: settings files, database addresses, error traps, the object
// registry and late-bound calls.

#include "platform/DbAddress.h"
#include "platform/Dialogs.h"
#include "platform/ErrorTrap.h"
#include "platform/LibraryRegistration.h"
#include "platform/MarkedTextBox.h"
#include "platform/ObjectRegistry.h"
#include "platform/ProfileFile.h"
#include "platform/ShownText.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {
using testsupport::readFile;
using testsupport::writeFile;

// An object reached by member name only, as the outside components are.
class Callee : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE QVariant Join(const QVariant& a, const QVariant& b) { return a.toString() + b.toString(); }
    Q_INVOKABLE int Twice(int v) { return 2 * v; }
    Q_INVOKABLE void Touch() { ++touched; }
    int touched = 0;
};

struct RecordingSink : kyt::ErrorSink {
    void logTrappedError(const kyt::ErrorRecord& e, const QString& procName) override {
        lines << QStringLiteral("%1|%2|%3").arg(e.number).arg(e.description, procName);
    }
    QStringList lines;
};
} // namespace

class TestPlatform : public testsupport::DialogsCheckedTest {
    Q_OBJECT
private Q_SLOTS:
    void profileFileReadsWithoutRegardToCase();
    void profileFileWriteKeepsOtherLines();
    void profileFileLimitsAndDefaults();
    void dbAddressParsing();
    void errorTrapLogsAndGoesOn();
    void registryCreatesRegisteredObjectsOnly();
    void callByNameReachesInvokableMembers();
    void dialogFilterConversion();
    void fileDialogsReopenWhereTheirKindWasLastUsed();
    void bidiControlsDrawnAsMarks();
};

void TestPlatform::profileFileReadsWithoutRegardToCase() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Confg.ini"));
    writeFile(path, "; comment\r\n[other]\r\ndscauto=7\r\n[settings]\r\n  dscauto =  0  \r\nDSCDays=\"30\"\r\n");
    kyt::ProfileFile ini(path);
    QCOMPARE(ini.read(QStringLiteral("Settings"), QStringLiteral("DSCAuto"), QStringLiteral("1")), QStringLiteral("0"));
    QCOMPARE(ini.read(QStringLiteral("SETTINGS"), QStringLiteral("dscdays"), QStringLiteral("0")),
             QStringLiteral("30"));
    QCOMPARE(ini.read(QStringLiteral("Other"), QStringLiteral("DSCAuto"), QString()), QStringLiteral("7"));
    QCOMPARE(ini.read(QStringLiteral("Settings"), QStringLiteral("Missing"), QStringLiteral("d")), QStringLiteral("d"));
    QCOMPARE(ini.read(QStringLiteral("Nowhere"), QStringLiteral("DSCAuto"), QStringLiteral("1")), QStringLiteral("1"));
}

void TestPlatform::profileFileWriteKeepsOtherLines() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Confg.ini"));
    writeFile(path, "[Host]\r\nName=Main\r\n; keep me\r\n[settings]\r\ndscauto=1\r\nOther=x\r\n[Tail]\r\nA=b\r\n");
    kyt::ProfileFile ini(path);
    QVERIFY(ini.write(QStringLiteral("Settings"), QStringLiteral("DSCAuto"), QStringLiteral("0")));
    QVERIFY(ini.write(QStringLiteral("Settings"), QStringLiteral("DSCDays"), QStringLiteral("15")));
    QVERIFY(ini.write(QStringLiteral("New"), QStringLiteral("Key"), QStringLiteral("Ünïcode \\ 'q'")));
    QCOMPARE(readFile(path), QByteArray("[Host]\r\nName=Main\r\n; keep me\r\n[settings]\r\nDSCAuto=0\r\nOther=x\r\n"
                                        "DSCDays=15\r\n[Tail]\r\nA=b\r\n[New]\r\nKey=\xC3\x9Cn\xC3\xAF"
                                        "code \\ 'q'\r\n"));
    QCOMPARE(ini.read(QStringLiteral("new"), QStringLiteral("key"), QString()), QStringLiteral("Ünïcode \\ 'q'"));
    // A second writer on the same file: the last one wins.
    QVERIFY(kyt::ProfileFile(path).write(QStringLiteral("Settings"), QStringLiteral("DSCDays"), QStringLiteral("20")));
    QCOMPARE(ini.read(QStringLiteral("Settings"), QStringLiteral("DSCDays"), QString()), QStringLiteral("20"));
}

void TestPlatform::profileFileLimitsAndDefaults() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/none.ini"));
    kyt::ProfileFile missing(path);
    QCOMPARE(missing.read(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("dflt")), QStringLiteral("dflt"));
    QVERIFY(!missing.write(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v"))); // folder missing

    const QString file = dir.filePath(QStringLiteral("long.ini"));
    kyt::ProfileFile ini(file);
    const QString longValue = QString(300, QLatin1Char('x'));
    QVERIFY(ini.write(QStringLiteral("S"), QStringLiteral("K"), longValue));
    QCOMPARE(ini.read(QStringLiteral("S"), QStringLiteral("K"), QString()).size(), 254);
    // Latin-1 bytes written by another program come back without loss.
    writeFile(file, "[S]\nK=caf\xE9\n");
    QCOMPARE(ini.read(QStringLiteral("S"), QStringLiteral("K"), QString()), QStringLiteral("café"));
    QVERIFY(ini.write(QStringLiteral("S"), QStringLiteral("Other"), QStringLiteral("1")));
    QVERIFY(readFile(file).startsWith("[S]\nK=caf\xE9\n"));

    // A file that is there but cannot be read gives defaults and is never replaced.
    QVERIFY(QFile::setPermissions(file, QFileDevice::WriteOwner));
    {
        testsupport::FilePermissionsEnforced enforced;
        QCOMPARE(ini.read(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("d")), QStringLiteral("d"));
        QVERIFY(!ini.write(QStringLiteral("S"), QStringLiteral("New"), QStringLiteral("2")));
    }
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(readFile(file).startsWith("[S]\nK=caf\xE9\nOther=1"));
    QVERIFY(!readFile(file).contains("New"));
}

void TestPlatform::dbAddressParsing() {
    QString error;
    auto a =
        kyt::DbAddress::parse(QStringLiteral("mysql://dsc:p%40ss@db.local:3307/register?socket=/run/x.sock"), &error);
    QVERIFY2(a, qPrintable(error));
    QCOMPARE(a->kind, kyt::DbAddress::Kind::MySQL);
    QCOMPARE(a->user, QStringLiteral("dsc"));
    QCOMPARE(a->password, QStringLiteral("p@ss"));
    QCOMPARE(a->host, QStringLiteral("db.local"));
    QCOMPARE(a->port, 3307);
    QCOMPARE(a->database, QStringLiteral("register"));
    QCOMPARE(a->socket, QStringLiteral("/run/x.sock"));
    QVERIFY(!a->display().contains(QStringLiteral("p@ss")));

    auto s = kyt::DbAddress::parse(QStringLiteral("sqlite:/tmp/a b.db"), &error);
    QVERIFY(s);
    QCOMPARE(s->path, QStringLiteral("/tmp/a b.db"));

    // A socket or a name that would carry driver options of its own, or be cut, is refused.
    for (const char* bad : {"sqlite:", "postgres://u@h/d", "mysql://h/d", "mysql://u@h/", "mysql://u@h:99999/d", "x",
                            "mysql://u@h/d?socket=/x;UNIX_SOCKET=/other", "mysql://u%00root@h/d"}) {
        error.clear();
        QVERIFY2(!kyt::DbAddress::parse(QLatin1String(bad), &error), bad);
        QVERIFY(!error.isEmpty());
        QVERIFY(!error.contains(QLatin1Char('\n')));
    }
}

void TestPlatform::errorTrapLogsAndGoesOn() {
    RecordingSink sink;
    kyt::ErrorTrap trap(&sink, QStringLiteral("frmDscMain"), QStringLiteral("LOADGRID"));
    QStringList ran;
    QVERIFY(!trap([&] { kyt::raise(91, QStringLiteral("Object not set"), QStringLiteral("src")); }));
    QVERIFY(trap([&] { ran << QStringLiteral("second"); }));
    QVERIFY(!trap([&] { throw std::runtime_error("boom"); }));
    QVERIFY(!trap([&] { throw 42; }));
    QCOMPARE(ran, QStringList{QStringLiteral("second")});
    QCOMPARE(sink.lines.size(), 3);
    QCOMPARE(sink.lines[0], QStringLiteral("91|Object not set|frmDscMain\tLOADGRID"));
    QVERIFY(sink.lines[1].contains(QStringLiteral("boom")));

    kyt::ErrorTrap silent = kyt::ErrorTrap::silent();
    QVERIFY(!silent([&] { kyt::raise(5, QStringLiteral("x"), QString()); }));
    QCOMPARE(silent.lastError().number, 5);
}

void TestPlatform::registryCreatesRegisteredObjectsOnly() {
    QTemporaryDir dir;
    kyt::ObjectRegistry registry(dir.filePath(QStringLiteral("objects.ini")));
    try {
        registry.create(QStringLiteral("PrjLumen.RepView"));
        QFAIL("an unregistered identifier was created");
    } catch (const kyt::Error& e) {
        QCOMPARE(e.record().number, 429);
        QVERIFY(e.record().description.contains(QStringLiteral("PrjLumen.RepView")));
    }
    const QString library = testsupport::binDir() + QStringLiteral("/libKYTReport.so");
    QString error;
    QVERIFY2(kyt::registerLibrary(registry, library, &error), qPrintable(error));
    for (const char* id : {"PrjKYTLumen.ClsMain", "PrjLumen.RepView", "PrjQuill.RepView"}) {
        kyt::ObjectRef object = registry.create(QLatin1String(id));
        QVERIFY(object);
        QCOMPARE(kyt::callByName(object.get(), "ProgId").toString(), QLatin1String(id));
    }
    // Identifiers match without regard to case, as a registry does.
    QVERIFY(registry.create(QStringLiteral("prjlumen.repview")));

    // A registration that names a library which is gone, or one that is no component library.
    registry.registerObject(QStringLiteral("Gone.Object"), dir.filePath(QStringLiteral("libgone.so")));
    QVERIFY_THROWS_EXCEPTION(kyt::Error, registry.create(QStringLiteral("Gone.Object")));
    QVERIFY(!kyt::registerLibrary(registry, dir.filePath(QStringLiteral("objects.ini")), &error));
    registry.unregisterObject(QStringLiteral("PrjQuill.RepView"));
    QVERIFY(!registry.isRegistered(QStringLiteral("PrjQuill.RepView")));
}

void TestPlatform::callByNameReachesInvokableMembers() {
    Callee callee;
    QCOMPARE(kyt::callByName(&callee, "Join", {QStringLiteral("a"), 7}).toString(), QStringLiteral("a7"));
    QCOMPARE(kyt::callByName(&callee, "Twice", {QStringLiteral("21")}).toInt(), 42);
    kyt::callByName(&callee, "Touch");
    QCOMPARE(callee.touched, 1);
    try {
        kyt::callByName(&callee, "Join", {1});
        QFAIL("a call with the wrong number of arguments went through");
    } catch (const kyt::Error& e) {
        QCOMPARE(e.record().number, 438);
    }
    try {
        kyt::callByName(nullptr, "Touch");
        QFAIL("a call on no object went through");
    } catch (const kyt::Error& e) {
        QCOMPARE(e.record().number, 91);
    }
}

void TestPlatform::dialogFilterConversion() {
    QCOMPARE(kyt::QtDialogs::toQtFilter(QStringLiteral("All File|*.*")), QStringLiteral("All File (*)"));
    QCOMPARE(kyt::QtDialogs::toQtFilter(QStringLiteral("Certificates (*.pfx;*.p12)|*.pfx;*.p12|All (*.*)|*.*")),
             QStringLiteral("Certificates (*.pfx *.p12);;All (*)"));
}

// Each kind of file dialog (by its title) opens in the folder its last choice came from.
void TestPlatform::fileDialogsReopenWhereTheirKindWasLastUsed() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("scans")));
    const QString scan = dir.filePath(QStringLiteral("scans/pan.pdf"));
    writeFile(scan, "pdf");
    kyt::QtDialogs dialogs;
    QString openedIn;
    // Answers the next file dialog with `file` (cancels it when empty), noting where it opened.
    auto answer = [&](const QString& file) {
        QTimer::singleShot(0, [&openedIn, file] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            openedIn = dialog->directory().absolutePath();
            if (file.isEmpty()) {
                dialog->reject();
            } else {
                dialog->selectFile(file);
                QMetaObject::invokeMethod(dialog, "accept");
            }
        });
    };
    const QString id = QStringLiteral("Select ID Proof File");
    answer(scan);
    QCOMPARE(dialogs.openFiles(nullptr, id, QStringLiteral("All File|*.*"), false), QStringList{scan});
    answer(QString());
    QVERIFY(dialogs.openFiles(nullptr, id, QStringLiteral("All File|*.*"), false).isEmpty());
    QCOMPARE(openedIn, dir.filePath(QStringLiteral("scans")));
    answer(QString());
    dialogs.openFiles(nullptr, QStringLiteral("Select Address Proof File"), QStringLiteral("All File|*.*"), false);
    QCOMPARE(openedIn, QDir::homePath());
    // A cancelled dialog keeps the folder of the last choice.
    answer(QString());
    dialogs.openFiles(nullptr, id, QStringLiteral("All File|*.*"), false);
    QCOMPARE(openedIn, dir.filePath(QStringLiteral("scans")));
}

// Every bidirectional control, embeddings, overrides and isolates alike, is drawn as its mark in an
// entry box and written so on a terminal line; the characters around those ranges are left alone.
// The box holds the text as set.
void TestPlatform::bidiControlsDrawnAsMarks() {
    MarkedLineEdit box;
    box.resize(400, 30);
    const auto isBidi = [](char16_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); };
    for (const char16_t c : {u'\u202A', u'\u202B', u'\u202C', u'\u202D', u'\u202E', u'\u202F', u'\u2065', u'\u2066',
                             u'\u2067', u'\u2068', u'\u2069', u'\u206A'}) {
        const QString text = QStringLiteral("a") + QChar(c) + QStringLiteral("b");
        const QString mark = QStringLiteral("<U+%1>").arg(unsigned(c), 4, 16, QLatin1Char('0')).toUpper();
        box.setText(text);
        QCOMPARE(box.text(), text);
        const QString drawn = testsupport::drawnTexts(&box).join(QString());
        const QString cell = shown::terminalCell(text);
        if (isBidi(c)) {
            QCOMPARE(drawn, QStringLiteral("a") + mark + QStringLiteral("b"));
            QCOMPARE(cell, QStringLiteral("a") + mark + QStringLiteral("b"));
        } else {
            QVERIFY2(!drawn.contains(QStringLiteral("<U+")), qPrintable(mark));
            QCOMPARE(cell, text);
        }
    }
}

QTEST_MAIN(TestPlatform)
#include "test_platform.moc"
