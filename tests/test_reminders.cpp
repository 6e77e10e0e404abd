// `dscmgr remind` against a real mail server on 127.0.0.1 (tests/support/smtp_capture.py), on both
// database backends; and the register window's "Reminders..." dialog.
#include "platform/ProfileFile.h"
#include "register/RemindersDialog.h"
#include "reminders/ReminderLedger.h"
#include "reminders/ReminderSettings.h"
#include "store/StoreStatements.h"
#include "support/RegisterWindowHarness.h"
#include "support/TestSupport.h"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
struct Mail {
    int session = 0;
    QString envelopeTo, headerTo, rawHeaders, subject, body, date, messageId;
};

// The capturing mail server, for as long as it lives.
class MailServer {
public:
    explicit MailServer(const QStringList& options = {}) {
        server_.setProgram(QStringLiteral("/usr/bin/python3"));
        server_.setArguments(QStringList{QStringLiteral(KYT_SMTP_CAPTURE), dir_.path()} + options);
        server_.start();
        if (!server_.waitForReadyRead(20000))
            qFatal("the test mail server did not start: %s", server_.readAllStandardError().constData());
        port_ = QString::fromLatin1(server_.readLine()).section(QLatin1Char(' '), 1).trimmed().toInt();
    }
    ~MailServer() {
        server_.kill();
        server_.waitForFinished();
    }
    QString url() const { return QStringLiteral("smtp://127.0.0.1:%1").arg(port_); }
    int port() const { return port_; }

    QList<Mail> mails() const {
        QList<Mail> all;
        for (const QString& name : QDir(dir_.path()).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            QFile f(dir_.filePath(name));
            f.open(QIODevice::ReadOnly);
            const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
            all << Mail{o[QLatin1String("session")].toInt(),
                        o[QLatin1String("to")].toVariant().toStringList().join(QLatin1Char(',')),
                        o[QLatin1String("header_to")].toString(),
                        o[QLatin1String("raw_headers")].toString(),
                        o[QLatin1String("subject")].toString(),
                        o[QLatin1String("body")].toString().replace(QLatin1String("\r\n"), QLatin1String("\n")),
                        o[QLatin1String("date")].toString(),
                        o[QLatin1String("message_id")].toString()};
        }
        return all;
    }
    // "tls" or "clear" for each login the server saw.
    QStringList logins() const {
        return QString::fromLatin1(testsupport::readFile(dir_.filePath(QStringLiteral("auth.txt"))))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QStringList recipients() const {
        QStringList all;
        for (const Mail& m : reminders())
            all << m.envelopeTo;
        all.sort();
        return all;
    }
    // Mails to holders only, without the practice's summaries.
    QList<Mail> reminders() const {
        QList<Mail> r;
        for (const Mail& m : mails())
            if (m.envelopeTo != QLatin1String("office@practice.test"))
                r << m;
        return r;
    }

private:
    QTemporaryDir dir_;
    QProcess server_;
    int port_ = 0;
};

// A port on 127.0.0.1 that nothing listens on: one the system just handed out and took back.
int freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

struct Run {
    int status = -1;
    QString out, err;
};

QString day(int fromToday) {
    return QDate::currentDate().addDays(fromToday).toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" 12:00:00");
}

// A register with its settings file and the command line that reaches it.
struct Register {
    explicit Register(const QString& backend) : fx(backend), address(testsupport::addressOf(*fx.db)) {
        fx.db->execute(StoreStatements::createTable());
    }
    void add(int srNo, const QString& name, const QString& type, const QString& serial, int expiresIn,
             const QString& email) {
        StoreStatements::RecordValues v;
        v[0] = name, v[1] = type, v[2] = serial, v[3] = QStringLiteral("Authority"), v[4] = day(-700),
        v[5] = day(expiresIn), v[6] = email;
        fx.db->execute(StoreStatements::insertRecord(srNo, v));
    }
    void set(const char* key, const QString& value) {
        kyt::ProfileFile(fx.folder + QStringLiteral("/Confg.ini"))
            .write(QStringLiteral("Reminders"), QLatin1String(key), value);
    }
    void mailTo(const MailServer& server) {
        set("SmtpUrl", server.url());
        set("FromAddress", QStringLiteral("office@practice.test"));
        set("Practice", QStringLiteral("Sharma & Co"));
    }
    QProcess* start(const QStringList& args, const QString& password = {}, QStringList env = {}) {
        if (!password.isEmpty())
            env << QStringLiteral("KYT_SMTP_PASSWORD=") + password;
        return testsupport::startDscmgr(QStringList{QStringLiteral("remind"), QStringLiteral("--folder"), fx.folder,
                                                    QStringLiteral("--db"), address} +
                                            args,
                                        fx.objects->file(), env);
    }
    static Run finish(QProcess* p) {
        std::unique_ptr<QProcess> owned(p);
        const testsupport::ProgramRun r = testsupport::finishRun(*p, 60000);
        return {r.status, QString::fromUtf8(r.out), r.err};
    }
    Run remind(const QStringList& args = {}, const QString& password = {}) { return finish(start(args, password)); }
    int marked(const QString& status = QStringLiteral("sent")) {
        try {
            kyt::RowSet rs =
                fx.db->openRowSet(QStringLiteral("Select Count(*) From DscReminders Where Status='%1'").arg(status));
            return rs.value(0).toInt();
        } catch (const kyt::Error&) {
            return 0; // no sent-log yet
        }
    }
    // As if the lease of every claim had ended long ago.
    void ageTheLog() {
        fx.db->execute(QStringLiteral(
            "Update DscReminders Set ClaimedAt='2000-01-01 00:00:00', LeaseUntil='2000-01-01 00:00:00'"));
    }
    // The tables and indexes of the database, to see that a run changed none.
    QStringList schema() {
        const QString sql =
            fx.db->backend() == kyt::Db::Backend::SQLite
                ? QStringLiteral("Select type || ' ' || name || ' ' || Coalesce(sql, '') From sqlite_master Order By 1")
                : QStringLiteral("Select Concat(TABLE_NAME, ' ', INDEX_NAME, ' ', COLUMN_NAME) From "
                                 "information_schema.STATISTICS Where TABLE_SCHEMA=Database() Union All Select "
                                 "Concat(TABLE_NAME, ' ', COLUMN_NAME) From information_schema.COLUMNS Where "
                                 "TABLE_SCHEMA=Database() Order By 1");
        QStringList rows;
        for (kyt::RowSet rs = fx.db->openRowSet(sql); !rs.eof(); rs.next())
            rows << rs.text(0);
        return rows;
    }

    testsupport::ComponentFixture fx;
    const QString address;
};

QString lastLine(const QString& text) {
    return text.trimmed().section(QLatin1Char('\n'), -1);
}
// A certificate the test makes for 127.0.0.1, with its key, in `folder`.
QString makeCertificate(const QString& folder) {
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                   folder + QStringLiteral("/key.pem"), QStringLiteral("-out"), folder + QStringLiteral("/cert.pem")});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        qFatal("openssl could not make a certificate: %s", openssl.readAllStandardError().constData());
    return folder + QStringLiteral("/cert.pem");
}
} // namespace

class TestReminders : public testsupport::DialogsCheckedTest {
    Q_OBJECT
private slots:
    void oncePerCertificateAndStep_data() { testsupport::addBackendColumn(); }
    void oncePerCertificateAndStep();
    void failedSendsAreRetried_data() { testsupport::addBackendColumn(); }
    void failedSendsAreRetried();
    void desksWithDifferentClocks_data() { testsupport::addBackendColumn(); }
    void desksWithDifferentClocks();
    void killedRunIsPendingThenSent_data() { testsupport::addBackendColumn(); }
    void killedRunIsPendingThenSent();
    void dryRunWritesNothing_data() { testsupport::addBackendColumn(); }
    void dryRunWritesNothing();
    void passwordOnlyOverTls();
    void badInputStopsBeforeAnyClaim();
    void unlandedWritesAreReported();
    void dialogEditsSettingsAndSendsTestMail();
    void windowRunsRemindersAndKeepsHistory_data() { testsupport::addBackendColumn(); }
    void windowRunsRemindersAndKeepsHistory();
    void scheduleDaily();
};

void TestReminders::oncePerCertificateAndStep() {
    QFETCH(QString, backend);
    Register reg(backend);
    const QString ram = QString::fromUtf8("राम कुमार");
    reg.add(1, ram, QStringLiteral("Class 3"), QStringLiteral("S-RAM"), 5, QStringLiteral("ram@example.org"));
    reg.add(2, QStringLiteral("Bob"), QStringLiteral("Class 3"), QStringLiteral("S-B1"), 20,
            QStringLiteral("bob@example.org"));
    reg.add(3, QStringLiteral("Bob"), QStringLiteral("DGFT"), QStringLiteral("S-B2"), 2,
            QStringLiteral("bob@example.org"));
    reg.add(4, QStringLiteral("Cat"), QStringLiteral("Class 3"), QStringLiteral("S-C"), 3, QString());
    reg.add(5, QStringLiteral("Dan"), QStringLiteral("Class 3"), QStringLiteral("S-D"), 4,
            QStringLiteral("dan@example.org\nBcc: x@y.z"));
    // Escapes and a direction control in a name: shown, never passed on to a terminal.
    reg.add(6, QStringLiteral("\x1b]0;owned\x07\x1b[2JEve\u202Egpj.exe"), QStringLiteral("Class 3"),
            QStringLiteral("S-E"), -2, QStringLiteral("eve@example.org"));
    reg.add(7, QStringLiteral("Fay"), QStringLiteral("Class 3"), QStringLiteral("S-F"), 100,
            QStringLiteral("fay@example.org"));
    // Gus renewed (the same holder by his e-mail, whatever the case of name and address): the old
    // certificate is listed, not reminded of, the new one is far from expiring.
    reg.add(8, QStringLiteral("Gus"), QStringLiteral("Class 3"), QStringLiteral("S-G1"), 6,
            QStringLiteral("gus@example.org"));
    reg.add(9, QStringLiteral(" gus "), QStringLiteral("class 3"), QStringLiteral("S-G2"), 700,
            QStringLiteral("GUS@example.org"));
    // Two people named Ravi Kumar: the newer certificate of one does not silence the other.
    reg.add(10, QStringLiteral("Ravi Kumar"), QStringLiteral("Class 3"), QStringLiteral("S-R1"), 6,
            QStringLiteral("ravi.k@example.org"));
    reg.add(11, QStringLiteral("Ravi Kumar"), QStringLiteral("Class 3"), QStringLiteral("S-R2"), 600,
            QStringLiteral("rk1970@example.org"));
    // Names longer than a header line may be.
    const QString longName = QStringLiteral("Very Long Name ").repeated(80).trimmed();
    reg.add(12, longName, QStringLiteral("Class 3"), QStringLiteral("S-L1"), 4, QStringLiteral("long@example.org"));
    reg.add(13, QStringLiteral("X").repeated(1200), QStringLiteral("Class 3"), QStringLiteral("S-L2"), 4,
            QStringLiteral("word@example.org"));
    MailServer server;
    reg.mailTo(server);

    Run first = reg.remind();
    QCOMPARE(first.err, QString());
    QCOMPARE(lastLine(first.out),
             QStringLiteral("7 reminders sent, 2 skipped without an e-mail address, 0 failed, 1 renewed"));
    QCOMPARE(first.status, 0); // the holders without an address are listed, not failed
    QVERIFY(first.out.contains(QStringLiteral("skipped: Cat, serial S-C")));
    QVERIFY(first.out.contains(QStringLiteral("skipped: Dan <dan@example.org Bcc: x@y.z>")));
    QVERIFY2(first.out.contains(QStringLiteral("renewed by Sr. No. 9: Gus <gus@example.org>, serial S-G1")),
             qPrintable(first.out));
    QVERIFY(!first.out.contains(QLatin1Char('\x1b')) && !first.out.contains(QChar(0x202E)));
    QVERIFY(first.out.contains(QStringLiteral("Eve<U+202E>gpj.exe")));

    const QList<Mail> mails = server.mails();
    QCOMPARE(mails.size(), 8); // seven reminders, then the summary, over one connection
    for (const Mail& m : mails) {
        QCOMPARE(m.session, mails[0].session);
        QVERIFY(!m.date.isEmpty() && m.messageId.startsWith(QLatin1Char('<')));
        QVERIFY(!m.rawHeaders.contains(QLatin1String("\nBcc:"), Qt::CaseInsensitive));
        for (const QString& line : m.rawHeaders.split(QStringLiteral("\r\n")))
            QVERIFY2(line.size() <= 998, qPrintable(line.left(60)));
    }
    QCOMPARE(server.recipients(), (QStringList{QStringLiteral("bob@example.org"), QStringLiteral("bob@example.org"),
                                               QStringLiteral("eve@example.org"), QStringLiteral("long@example.org"),
                                               QStringLiteral("ram@example.org"), QStringLiteral("ravi.k@example.org"),
                                               QStringLiteral("word@example.org")}));
    const auto to = [&](const char* address) {
        return *std::find_if(mails.begin(), mails.end(),
                             [&](const Mail& m) { return m.envelopeTo == QLatin1String(address); });
    };
    // Stored whole where the database keeps long names (SQLite), cut to the column otherwise; a word
    // too long for a line arrives in encoded words (which the reader's parser may space apart).
    kyt::RowSet stored =
        reg.fx.db->openRowSet(QStringLiteral("Select Nm From DscStore Where SrNo In (12, 13) Order By SrNo"));
    QCOMPARE(to("long@example.org").headerTo, stored.text(0).simplified() + QStringLiteral(" <long@example.org>"));
    stored.next();
    QCOMPARE(to("word@example.org").headerTo.remove(QLatin1Char(' ')),
             stored.text(0) + QStringLiteral("<word@example.org>"));
    stored.close();
    const Mail toRam = to("ram@example.org");
    QCOMPARE(toRam.headerTo, ram + QStringLiteral(" <ram@example.org>"));
    QVERIFY(toRam.rawHeaders.contains(QLatin1String("To: =?UTF-8?B?")));
    const QString validTo = day(5).left(10);
    QCOMPARE(toRam.subject, QStringLiteral("Your digital signature certificate expires on ") + validTo);
    QVERIFY(toRam.body.startsWith(QStringLiteral("Dear ") + ram + QStringLiteral(",\n")));
    QVERIFY(toRam.body.contains(QStringLiteral("(Class 3, serial number S-RAM, issued by Authority) is valid until ") +
                                validTo + QStringLiteral(": 5 day(s)")));
    QVERIFY(toRam.body.endsWith(QStringLiteral("Regards,\nSharma & Co\n")));
    QCOMPARE(to("eve@example.org").subject, QStringLiteral("Your digital signature certificate has expired"));
    const Mail summary = mails.last();
    QCOMPARE(summary.envelopeTo, QStringLiteral("office@practice.test"));
    QVERIFY(summary.body.contains(QStringLiteral("skipped: Cat, serial S-C, expires ") + day(3).left(10) +
                                  QStringLiteral(", 7-day step: no e-mail address")));
    QVERIFY(summary.body.contains(QStringLiteral("e-mail address not usable")));
    QVERIFY(summary.body.contains(QStringLiteral("sent: ") + ram));
    QVERIFY(summary.body.contains(QStringLiteral("renewed by Sr. No. 9: Gus")));
    QVERIFY(!summary.body.contains(QLatin1Char('\x1b')) && !summary.body.contains(QChar(0x202E)));

    // The same day again: nothing new, so neither the holders nor the practice hear of it.
    Run second = reg.remind();
    QCOMPARE(second.status, 0);
    QCOMPARE(lastLine(second.out),
             QStringLiteral("0 reminders sent, 2 skipped without an e-mail address, 0 failed, 1 renewed"));
    QCOMPARE(server.mails().size(), 8);

    // A step that Bob's first certificate has now reached sends that one again, and only that.
    Run newStep = reg.remind({QStringLiteral("--days"), QStringLiteral("30,21,7,1")});
    QVERIFY(lastLine(newStep.out).startsWith(QStringLiteral("1 reminder sent, 2 skipped")));
    QCOMPARE(server.reminders().size(), 8);
    QVERIFY(server.reminders().last().body.contains(QStringLiteral("serial number S-B1")));
}

void TestReminders::failedSendsAreRetried() {
    QFETCH(QString, backend);
    Register reg(backend);
    const char* holders[] = {"ann", "bob", "cy", "dee", "eli"};
    for (int i = 0; i < 5; ++i)
        reg.add(i + 1, QString::fromLatin1(holders[i]), QStringLiteral("Class 3"), QStringLiteral("S-%1").arg(i), 1 + i,
                QStringLiteral("%1@example.org").arg(QLatin1String(holders[i])));

    // A server that is down: one line, exit 2, nothing claimed.
    reg.set("SmtpUrl", QStringLiteral("smtp://127.0.0.1:%1").arg(freePort()));
    reg.set("FromAddress", QStringLiteral("office@practice.test"));
    Run down = reg.remind();
    QCOMPARE(down.status, 2);
    QCOMPARE(down.err.count(QLatin1Char('\n')), 1);
    QVERIFY(down.err.startsWith(QStringLiteral("dscmgr: No mail could be sent through smtp://127.0.0.1:")));
    QCOMPARE(reg.marked(QStringLiteral("claimed")) + reg.marked(), 0);

    // One recipient refused, one message refused after its data, one answered with a garbled
    // reply, one connection dropped after the data: each fails alone, the others go, exit 1.
    MailServer refusing({QStringLiteral("--refuse"), QStringLiteral("bob@example.org"), QStringLiteral("--after-data"),
                         QStringLiteral("cy@example.org=554 5.7.1 message refused"), QStringLiteral("--after-data"),
                         QStringLiteral("dee@example.org=299 ga?bled"), QStringLiteral("--drop-after-data"),
                         QStringLiteral("ann@example.org")});
    reg.mailTo(refusing);
    Run refused = reg.remind();
    QCOMPARE(refused.status, 1);
    QCOMPARE(lastLine(refused.out), QStringLiteral("1 reminder sent, 0 skipped without an e-mail address, 4 failed"));
    for (const char* name : {"ann", "bob", "cy", "dee"})
        QVERIFY2(refused.out.contains(QStringLiteral("failed: %1 <").arg(QLatin1String(name))),
                 qPrintable(refused.out));
    QCOMPARE(refusing.recipients(), QStringList{QStringLiteral("eli@example.org")});
    QVERIFY(refusing.mails().last().body.contains(QStringLiteral("failed: cy")));
    QCOMPARE(reg.marked(), 1);

    // The next run tries the failed ones again, and only those.
    MailServer server;
    reg.mailTo(server);
    Run retry = reg.remind();
    QCOMPARE(retry.status, 0);
    QCOMPARE(lastLine(retry.out), QStringLiteral("4 reminders sent, 0 skipped without an e-mail address, 0 failed"));
    QCOMPARE(server.recipients(), (QStringList{QStringLiteral("ann@example.org"), QStringLiteral("bob@example.org"),
                                               QStringLiteral("cy@example.org"), QStringLiteral("dee@example.org")}));
    QCOMPARE(reg.marked(), 5);
}

// Three desks at once whose clocks are set to different zones, on a slow server so that claims
// are in flight while the others read: each holder gets one mail, and the steps are decided in the
// practice's zone, which the sent-log keeps.
void TestReminders::desksWithDifferentClocks() {
    QFETCH(QString, backend);
    Register reg(backend);
    constexpr int kHolders = 60;
    for (int i = 1; i <= kHolders; ++i)
        reg.add(i, QStringLiteral("Holder %1").arg(i), QStringLiteral("Class 3"), QStringLiteral("S-%1").arg(i),
                1 + i % 25, QStringLiteral("holder%1@example.org").arg(i));
    MailServer server({QStringLiteral("--slow"), QStringLiteral("0.05")});
    reg.mailTo(server);
    reg.set("TimeZone", QStringLiteral("Asia/Kolkata"));
    QList<QProcess*> desks;
    for (const char* zone : {"UTC", "Asia/Kolkata", "America/New_York"})
        desks << reg.start({}, {}, {QStringLiteral("TZ=") + QLatin1String(zone)});
    for (QProcess* desk : desks)
        QCOMPARE(Register::finish(desk).status, 0);
    QStringList recipients = server.recipients();
    QCOMPARE(recipients.size(), kHolders);
    recipients.removeDuplicates();
    QCOMPARE(recipients.size(), kHolders);
    QCOMPARE(reg.marked(), kHolders);
    kyt::RowSet zones = reg.fx.db->openRowSet(QStringLiteral("Select Distinct Zone From DscReminders"));
    QCOMPARE(zones.text(0), QStringLiteral("Asia/Kolkata"));
    zones.next();
    QVERIFY(zones.eof());
}

// A run killed between its claim and its mail: the claim shows as pending (dry run and runs alike)
// until its lease ends; the first run after that sends it, and nothing sent before goes again.
void TestReminders::killedRunIsPendingThenSent() {
    QFETCH(QString, backend);
    Register reg(backend);
    reg.add(1, QStringLiteral("Ann"), QStringLiteral("Class 3"), QStringLiteral("S-A"), 3,
            QStringLiteral("ann@example.org"));
    MailServer first;
    reg.mailTo(first);
    QCOMPARE(reg.remind().status, 0);
    QCOMPARE(first.recipients(), QStringList{QStringLiteral("ann@example.org")});

    reg.add(2, QStringLiteral("Bob"), QStringLiteral("Class 3"), QStringLiteral("S-B"), 1,
            QStringLiteral("bob@example.org"));
    MailServer slow({QStringLiteral("--slow"), QStringLiteral("60")});
    reg.mailTo(slow);
    QProcess* killed = reg.start({});
    QTRY_COMPARE_WITH_TIMEOUT(reg.marked(QStringLiteral("claimed")), 1, 30000);
    ::kill(pid_t(killed->processId()), SIGKILL);
    Register::finish(killed);

    MailServer server;
    reg.mailTo(server);
    for (const QStringList& args : {QStringList{QStringLiteral("--dry-run")}, QStringList{}}) {
        Run pending = reg.remind(args);
        QCOMPARE(pending.status, 0);
        QVERIFY2(pending.out.contains(QStringLiteral("pending: Bob <bob@example.org>, serial S-B")),
                 qPrintable(pending.out));
        QVERIFY(lastLine(pending.out).endsWith(QStringLiteral(", 1 pending")));
    }
    QCOMPARE(server.mails().size(), 0);

    // Once the leases ended only the claim is due again; a sent mark is never taken over, even by a
    // run that read the log before it was marked.
    reg.ageTheLog();
    Run dry = reg.remind({QStringLiteral("--dry-run")});
    QVERIFY2(dry.out.contains(QStringLiteral("would send: Bob")) && !dry.out.contains(QStringLiteral("Ann")),
             qPrintable(dry.out));
    kyt::RowSet sent = reg.fx.db->openRowSet(
        QStringLiteral("Select SrNo, SerialNo, DtTo, Step From DscReminders Where Status='sent'"));
    DueReminder ann;
    ann.srNo = sent.value(0).toInt();
    ann.serial = sent.text(1);
    ann.validTo = QDateTime::fromString(sent.text(2), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ann.step = sent.value(3).toInt();
    sent.close();
    QVERIFY(!ReminderLedger(*reg.fx.db, QStringLiteral("late-run"), QStringLiteral("test"), QStringLiteral("UTC"), 10)
                 .claim(ann));
    QCOMPARE(reg.marked(), 1);
    Run after = reg.remind();
    QCOMPARE(after.status, 0);
    QCOMPARE(lastLine(after.out), QStringLiteral("1 reminder sent, 0 skipped without an e-mail address, 0 failed"));
    QCOMPARE(server.recipients(), QStringList{QStringLiteral("bob@example.org")});
    QCOMPARE(reg.marked(), 2);
}

void TestReminders::dryRunWritesNothing() {
    QFETCH(QString, backend);
    Register reg(backend);
    reg.add(1, QStringLiteral("Ann"), QStringLiteral("Class 3"), QStringLiteral("S-A"), 3,
            QStringLiteral("ann@example.org"));
    const QStringList before = reg.schema();
    if (backend == QLatin1String("sqlite"))
        QFile::setPermissions(reg.address.mid(7), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    Run dry = reg.remind({QStringLiteral("--dry-run")});
    QCOMPARE(dry.status, 0);
    QCOMPARE(lastLine(dry.out), QStringLiteral("1 reminder would be sent, 0 skipped without an e-mail address"));
    QCOMPARE(reg.schema(), before);
}

void TestReminders::passwordOnlyOverTls() {
    Register reg(QStringLiteral("sqlite"));
    reg.add(1, QStringLiteral("Ann"), QStringLiteral("Class 3"), QStringLiteral("S-A"), 5,
            QStringLiteral("ann@example.org"));
    const QString cert = makeCertificate(reg.fx.folder);
    const QString key = reg.fx.folder + QStringLiteral("/key.pem");
    reg.set("FromAddress", QStringLiteral("office@practice.test"));
    reg.set("SmtpUser", QStringLiteral("office"));
    const QStringList login{QStringLiteral("--login"), QStringLiteral("office:secret")};
    const QStringList tls{QStringLiteral("--tls"), cert, key};

    // Refused before the password leaves: no STARTTLS, 454 to it, a certificate nobody vouches for.
    const QStringList refusing[] = {login, login + tls + QStringList{QStringLiteral("--refuse-starttls")}, login + tls};
    for (const QStringList& options : refusing) {
        MailServer server(options);
        reg.set("SmtpUrl", server.url());
        Run run = reg.remind({}, QStringLiteral("secret"));
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains(QStringLiteral("secure connection")), qPrintable(run.err));
        QCOMPARE(server.logins(), QStringList());
        QCOMPARE(server.mails().size(), 0);
    }
    QCOMPARE(reg.marked(QStringLiteral("claimed")) + reg.marked(), 0);

    // STARTTLS with the practice's own authority named, then TLS from the start.
    reg.set("SmtpCaFile", cert);
    {
        MailServer server(login + tls);
        reg.set("SmtpUrl", server.url());
        QCOMPARE(reg.remind({}, QStringLiteral("secret")).status, 0);
        QCOMPARE(server.logins(), QStringList{QStringLiteral("tls")});
        QCOMPARE(server.recipients(), QStringList{QStringLiteral("ann@example.org")});
    }
    reg.add(2, QStringLiteral("Bob"), QStringLiteral("Class 3"), QStringLiteral("S-B"), 5,
            QStringLiteral("bob@example.org"));
    {
        MailServer server(login + tls + QStringList{QStringLiteral("--implicit-tls")});
        reg.set("SmtpUrl", QStringLiteral("smtps://127.0.0.1:%1").arg(server.port()));
        QCOMPARE(reg.remind({}, QStringLiteral("secret")).status, 0);
        QCOMPARE(server.logins(), QStringList{QStringLiteral("tls")});
        QCOMPARE(server.recipients(), QStringList{QStringLiteral("bob@example.org")});
    }
    // In clear only when asked for, and only to this computer.
    reg.set("SmtpCaFile", QString());
    reg.set("SmtpTls", QStringLiteral("none"));
    reg.set("SmtpUrl", QStringLiteral("smtp://mail.example.org:25"));
    Run far = reg.remind({}, QStringLiteral("secret"));
    QCOMPARE(far.status, 2);
    QVERIFY2(far.err.contains(QStringLiteral("only to a server on this computer")), qPrintable(far.err));
    reg.add(3, QStringLiteral("Cy"), QStringLiteral("Class 3"), QStringLiteral("S-C"), 5,
            QStringLiteral("cy@example.org"));
    MailServer local(login);
    reg.set("SmtpUrl", local.url());
    QCOMPARE(reg.remind({}, QStringLiteral("secret")).status, 0);
    QCOMPARE(local.logins(), QStringList{QStringLiteral("clear")});
}

void TestReminders::badInputStopsBeforeAnyClaim() {
    Register reg(QStringLiteral("sqlite"));
    reg.add(1, QStringLiteral("Ann"), QStringLiteral("Class 3"), QStringLiteral("S-A"), 5,
            QStringLiteral("ann@example.org"));
    MailServer server({QStringLiteral("--login"), QStringLiteral("office:secret")});
    MailServer silent({QStringLiteral("--silent")});
    reg.mailTo(server);
    reg.set("SmtpUser", QStringLiteral("office"));
    reg.set("SmtpTls", QStringLiteral("none"));
    const struct {
        const char* key;
        QString value;
        QString password;
        QString named;
    } cases[] = {
        {"Subject", QStringLiteral("Renew {nmae}"), QStringLiteral("secret"), QStringLiteral("{nmae}")},
        {"Body", QStringLiteral("Dear {name, renew"), QStringLiteral("secret"), QStringLiteral("\"{\" without")},
        {"SmtpUrl", QStringLiteral("smtp//127.0.0.1"), QStringLiteral("secret"), QStringLiteral("smtp//127.0.0.1")},
        {"SmtpUrl", QStringLiteral("smtps://127.0.0.1:%1").arg(server.port()), QStringLiteral("secret"),
         QStringLiteral("secure connection")},
        {"SmtpUrl", server.url(), QStringLiteral("wrong"), QStringLiteral("user name or password")},
        {"LeaseMinutes", QStringLiteral("sixty"), QStringLiteral("secret"), QStringLiteral("LeaseMinutes")},
        {"TimeZone", QStringLiteral("Mars/Olympus"), QStringLiteral("secret"), QStringLiteral("Mars/Olympus")},
        {"SmtpTls", QStringLiteral("maybe"), QStringLiteral("secret"), QStringLiteral("SmtpTls")},
        {"SmtpUrl", silent.url(), QStringLiteral("secret"), QStringLiteral("No mail could be sent")},
    };
    reg.set("SmtpTimeout", QStringLiteral("2"));
    for (const auto& c : cases) {
        const kyt::ProfileFile ini(reg.fx.folder + QStringLiteral("/Confg.ini"));
        const QString before = ini.read(QStringLiteral("Reminders"), QLatin1String(c.key), {}, -1);
        reg.set(c.key, c.value);
        QElapsedTimer took;
        took.start();
        Run run = reg.remind({}, c.password);
        QCOMPARE(run.status, 2);
        QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
        QVERIFY2(run.err.contains(c.named), qPrintable(run.err));
        QVERIFY(took.elapsed() < 30000);
        if (before.isNull())
            ini.remove(QStringLiteral("Reminders"), QLatin1String(c.key));
        else
            reg.set(c.key, before);
    }
    QCOMPARE(server.mails().size(), 0);
    QCOMPARE(reg.marked(QStringLiteral("claimed")) + reg.marked(), 0);

    // Files that are not regular files: one line each, nothing claimed.
    const QString fifo = reg.fx.folder + QStringLiteral("/pipe");
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& file : {fifo, QStringLiteral("/dev/zero")}) {
        Run run = reg.remind({QStringLiteral("--password-file"), file});
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains(QStringLiteral("not a regular file")), qPrintable(run.err));
    }
    // The password never on the command line; from a file it is taken, with a word when others
    // may read that file.
    QCOMPARE(reg.remind({QStringLiteral("--password"), QStringLiteral("secret")}).status, 2);
    const QString secret = reg.fx.folder + QStringLiteral("/smtp-password");
    testsupport::writeFile(secret, "secret\n");
    QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    Run open = reg.remind({QStringLiteral("--password-file"), secret});
    QCOMPARE(open.status, 0);
    QVERIFY2(open.err.contains(QStringLiteral("can be read by every user")), qPrintable(open.err));
    QCOMPARE(server.reminders().size(), 1);

    // A settings file that is a FIFO, and a database address whose password must not be shown.
    const QString ini = reg.fx.folder + QStringLiteral("/Confg.ini");
    QFile::remove(ini);
    QCOMPARE(mkfifo(QFile::encodeName(ini).constData(), 0600), 0);
    Run pipe = reg.remind();
    QCOMPARE(pipe.status, 2);
    QVERIFY2(pipe.err.contains(QStringLiteral("settings file")), qPrintable(pipe.err));
    const testsupport::ProgramRun badDb =
        testsupport::runDscmgr({QStringLiteral("remind"), QStringLiteral("--db"),
                                QStringLiteral("mysql://clerk:Pa55word@db.example:99999/dsc")},
                               reg.fx.objects->file());
    QCOMPARE(badDb.status, 2);
    QVERIFY2(badDb.err.contains(QStringLiteral("Unusable database address")) && !badDb.err.contains("Pa55word"),
             qPrintable(badDb.err));
}

// The mail went, but neither its mark nor the summary mail landed: each is said.
void TestReminders::unlandedWritesAreReported() {
    Register reg(QStringLiteral("sqlite"));
    reg.add(1, QStringLiteral("Ann"), QStringLiteral("Class 3"), QStringLiteral("S-A"), 5,
            QStringLiteral("ann@example.org"));
    MailServer server({QStringLiteral("--refuse"), QStringLiteral("office@practice.test")});
    reg.mailTo(server);
    QCOMPARE(reg.remind({QStringLiteral("--days"), QStringLiteral("1")}).status, 0); // makes the tables
    reg.fx.db->execute(QStringLiteral("Create Trigger NoMark Before Update Of Status On DscReminders "
                                      "When New.Status='sent' Begin Select Raise(Abort, 'no marks'); End"));
    Run run = reg.remind();
    QCOMPARE(run.status, 1);
    QCOMPARE(server.reminders().size(), 1);
    QVERIFY2(run.out.contains(QStringLiteral("sent: Ann <ann@example.org>, serial S-A")) &&
                 run.out.contains(QStringLiteral("not recorded as sent")),
             qPrintable(run.out));
    QVERIFY(run.out.contains(QStringLiteral("failed: the summary to office@practice.test")));
    // The claim stands in for the mark: the same day sends nothing again.
    reg.remind();
    QCOMPARE(server.reminders().size(), 1);
}

void TestReminders::dialogEditsSettingsAndSendsTestMail() {
    regtest::RegisterWindow rw;
    MailServer server({QStringLiteral("--login"), QStringLiteral("office:secret")});
    rw.open();
    QTest::mouseClick(rw.button("cmdreminders"), Qt::LeftButton);
    RemindersDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = rw.w->findChild<RemindersDialog*>()) && dialog->isVisible());
    QCOMPARE(dialog->txtsteps->text(), QStringLiteral("30,7,1"));

    const QString ini = rw.fx.folder + QStringLiteral("/Confg.ini");
    kyt::ProfileFile(ini).write(QStringLiteral("Reminders"), QStringLiteral("SmtpTls"), QStringLiteral("none"));
    QTest::keyClicks(dialog->txtsmtpurl, server.url());
    QTest::keyClicks(dialog->txtsmtpuser, QStringLiteral("office"));
    QTest::keyClicks(dialog->txtfromaddress, QStringLiteral("office@practice.test"));
    QTest::keyClicks(dialog->txtpractice, QStringLiteral("Sharma & Co"));
    dialog->txtsubject->selectAll();
    QTest::keyClicks(dialog->txtsubject, QStringLiteral("Renew {nmae}"));
    QTest::mouseClick(dialog->cmdsave, Qt::LeftButton);
    QCOMPARE(rw.fx.dialogs->messages().value(0),
             QStringLiteral("The Subject template names an unknown placeholder {nmae}."));
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->txtsmtpurl->text(), server.url()); // what was typed stays
    QCOMPARE(ReminderSettings::load(ini).smtpUrl, QString());

    dialog->txtsubject->selectAll();
    QTest::keyClicks(dialog->txtsubject, QStringLiteral("Renew by {valid_to}, {practice}"));
    rw.fx.dialogs->queue(QStringLiteral("secret"));
    QTest::mouseClick(dialog->cmdtestmail, Qt::LeftButton);
    QCOMPARE(rw.fx.dialogs->messages().value(2), QStringLiteral("A test e-mail went to office@practice.test."));
    QCOMPARE(server.mails().size(), 1);
    QCOMPARE(server.mails()[0].envelopeTo, QStringLiteral("office@practice.test"));
    QVERIFY(server.mails()[0].subject.endsWith(QStringLiteral(", Sharma & Co")));

    QTest::mouseClick(dialog->cmdsave, Qt::LeftButton);
    QTRY_VERIFY(!rw.w->findChild<RemindersDialog*>());
    const ReminderSettings saved = ReminderSettings::load(ini);
    QCOMPARE(saved.smtpUrl, server.url());
    QCOMPARE(saved.smtpUser, QStringLiteral("office"));
    QCOMPARE(saved.practice, QStringLiteral("Sharma & Co"));
    QCOMPARE(saved.subject, QStringLiteral("Renew by {valid_to}, {practice}"));
    QCOMPARE(saved.body, ReminderSettings::defaults().body); // a text of many lines, kept whole
    QCOMPARE(saved.smtpTls, QStringLiteral("none"));         // a setting the form does not show stays
}

namespace {
void clickTab(QTabWidget* tabs, int index) {
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(index).center());
    QCOMPARE(tabs->currentIndex(), index);
}
} // namespace

// "Send due reminders now" runs what the command runs and shows it; the history of runs comes from
// the database, whichever desk ran them; the entry form shows when a holder was last reminded.
void TestReminders::windowRunsRemindersAndKeepsHistory() {
    QFETCH(QString, backend);
    regtest::RegisterWindow rw(backend);
    const QString to = day(5);
    rw.store({1, QStringLiteral("Ann"), QStringLiteral("Class 3"), QStringLiteral("S-A"), QStringLiteral("Auth"),
              regtest::kFrom, to, QStringLiteral("ann@example.org")});
    rw.store({2, QStringLiteral("Cat"), QStringLiteral("Class 3"), QStringLiteral("S-C"), QStringLiteral("Auth"),
              regtest::kFrom, to});
    MailServer server;
    const kyt::ProfileFile ini(rw.fx.folder + QStringLiteral("/Confg.ini"));
    ini.write(QStringLiteral("Reminders"), QStringLiteral("SmtpUrl"), server.url());
    ini.write(QStringLiteral("Reminders"), QStringLiteral("FromAddress"), QStringLiteral("office@practice.test"));
    rw.open();
    rw.selectRecord(1);
    QCOMPARE(rw.w->lbllastreminded->text(), QStringLiteral("Never reminded"));

    QTest::mouseClick(rw.button("cmdreminders"), Qt::LeftButton);
    RemindersDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = rw.w->findChild<RemindersDialog*>()) && dialog->isVisible());
    clickTab(dialog->tabs, 2);
    QCOMPARE(dialog->grdhistory->rowCount(), 0);
    clickTab(dialog->tabs, 1);
    QTest::mouseClick(dialog->cmdrunnow, Qt::LeftButton);
    const QString shownRun = dialog->txtrunoutput->toPlainText();
    QVERIFY2(shownRun.contains(QStringLiteral("sent: Ann <ann@example.org>, serial S-A")), qPrintable(shownRun));
    QVERIFY(shownRun.contains(QStringLiteral("skipped: Cat, serial S-C, expires ") + to.left(10) +
                              QStringLiteral(", 7-day step: no e-mail address")));
    QCOMPARE(server.recipients(), QStringList{QStringLiteral("ann@example.org")});
    clickTab(dialog->tabs, 2);
    QCOMPARE(dialog->grdhistory->rowCount(), 1);
    QCOMPARE(dialog->grdhistory->item(0, 2)->text(), QStringLiteral("1"));
    QCOMPARE(dialog->grdhistory->item(0, 4)->text(), QStringLiteral("1"));
    QVERIFY(dialog->txtlastrun->toPlainText().contains(QStringLiteral("sent: Ann")));
    QTest::mouseClick(dialog->cmdclose, Qt::LeftButton);
    QTRY_VERIFY(!rw.w->findChild<RemindersDialog*>());

    rw.selectRecord(2);
    rw.selectRecord(1);
    QCOMPARE(rw.w->lbllastreminded->text(),
             QStringLiteral("Reminded %1, 7-day step").arg(QDateTime::currentDateTimeUtc().toString(u"dd/MM/yyyy")));
    QVERIFY(rw.w->lbllastreminded->toolTip().endsWith(QStringLiteral(" UTC, 7-day step")));

    // A run of another desk shows in the history too, newest first.
    const testsupport::ProgramRun other =
        testsupport::runDscmgr({QStringLiteral("remind"), QStringLiteral("--folder"), rw.fx.folder,
                                QStringLiteral("--db"), testsupport::addressOf(*rw.fx.db)},
                               rw.fx.objects->file());
    QCOMPARE(other.status, 0);
    QTest::mouseClick(rw.button("cmdreminders"), Qt::LeftButton);
    QTRY_VERIFY((dialog = rw.w->findChild<RemindersDialog*>()) && dialog->isVisible());
    QCOMPARE(dialog->grdhistory->rowCount(), 2);
    QCOMPARE(dialog->grdhistory->item(0, 2)->text(), QStringLiteral("0"));
    QTest::mouseClick(dialog->cmdclose, Qt::LeftButton);
}

namespace {
// Types a time over the box's hours and minutes, as a user selecting the hours first does.
void typeTime(QTimeEdit* box, const QString& time) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    QTest::keyClick(box, Qt::Key_Home);
    QTest::keyClick(box, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(box, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClicks(box, time);
}
} // namespace

// "Schedule daily..." installs and removes a user timer (in a folder and with a systemctl the test
// sets), and offers the crontab line where there is no systemd.
void TestReminders::scheduleDaily() {
    QTemporaryDir units;
    const QString calls = units.filePath(QStringLiteral("calls.txt"));
    const QString fake = units.filePath(QStringLiteral("systemctl"));
    testsupport::writeFile(fake, QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\n").arg(calls).toUtf8());
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("KYT_SYSTEMD_USER_DIR", units.filePath(QStringLiteral("user")).toUtf8());
    qputenv("KYT_SYSTEMCTL", fake.toUtf8());
    const QString timer = units.filePath(QStringLiteral("user/kyt-dscmgr-remind.timer"));
    const QString service = units.filePath(QStringLiteral("user/kyt-dscmgr-remind.service"));

    regtest::RegisterWindow rw;
    rw.open();
    auto openSchedule = [&] {
        QTest::mouseClick(rw.button("cmdreminders"), Qt::LeftButton);
        RemindersDialog* reminders = nullptr;
        if (!QTest::qWaitFor([&] { return (reminders = rw.w->findChild<RemindersDialog*>()) != nullptr; }))
            return static_cast<ScheduleDialog*>(nullptr);
        clickTab(reminders->tabs, 1);
        QTest::mouseClick(reminders->cmdschedule, Qt::LeftButton);
        ScheduleDialog* schedule = nullptr;
        return QTest::qWaitFor([&] { return (schedule = reminders->findChild<ScheduleDialog*>()) != nullptr; })
                   ? schedule
                   : nullptr;
    };
    ScheduleDialog* schedule = openSchedule();
    QVERIFY(schedule && schedule->cmdinstall->isEnabled() && !schedule->cmdremove->isEnabled());
    typeTime(schedule->tmeremindat, QStringLiteral("07:30"));
    QTest::keyClicks(schedule->txtpasswordfile, QStringLiteral("/home/clerk/.smtp-password"));
    QTest::mouseClick(schedule->cmdinstall, Qt::LeftButton);
    const QString timerText = QString::fromUtf8(testsupport::readFile(timer));
    QVERIFY2(timerText.contains(QStringLiteral("OnCalendar=*-*-* 07:30:00\n")), qPrintable(timerText));
    const QString exec = QString::fromUtf8(testsupport::readFile(service));
    QVERIFY2(exec.contains(QStringLiteral("\"remind\" \"--folder\" \"%1\"").arg(rw.fx.folder)) &&
                 exec.contains(QStringLiteral("\"--password-file\" \"/home/clerk/.smtp-password\"")),
             qPrintable(exec));
    QVERIFY(schedule->cmdremove->isEnabled());
    QVERIFY(schedule->lblstate->text().contains(QStringLiteral("every day at 07:30")));
    QTest::mouseClick(schedule->cmdremove, Qt::LeftButton);
    QVERIFY(!QFile::exists(timer) && !QFile::exists(service));
    QCOMPARE(QString::fromUtf8(testsupport::readFile(calls)),
             QStringLiteral("--user show-environment\n--user daemon-reload\n--user enable --now "
                            "kyt-dscmgr-remind.timer\n--user disable --now kyt-dscmgr-remind.timer\n"
                            "--user daemon-reload\n"));
    QTest::mouseClick(schedule->cmdclose, Qt::LeftButton);
    QTest::mouseClick(rw.w->findChild<RemindersDialog*>()->cmdclose, Qt::LeftButton);
    QTRY_VERIFY(!rw.w->findChild<RemindersDialog*>());

    // Without systemd: the crontab line to add.
    qputenv("KYT_SYSTEMCTL", units.filePath(QStringLiteral("missing")).toUtf8());
    schedule = openSchedule();
    QVERIFY(schedule && !schedule->cmdinstall->isEnabled());
    typeTime(schedule->tmeremindat, QStringLiteral("06:05"));
    QVERIFY2(schedule->txtcrontab->toPlainText().startsWith(QStringLiteral("5 6 * * * ")) &&
                 schedule->txtcrontab->toPlainText().contains(QStringLiteral(" remind --folder ")),
             qPrintable(schedule->txtcrontab->toPlainText()));
    QVERIFY(schedule->lblstate->text().contains(QStringLiteral("crontab")));
    qunsetenv("KYT_SYSTEMCTL");
    qunsetenv("KYT_SYSTEMD_USER_DIR");
}

QTEST_MAIN(TestReminders)
#include "test_reminders.moc"
