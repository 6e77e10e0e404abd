// Certificate files read through GetSignInfo and GetCertInfo with the real certificate information
// object: every kind of file and encryption, the failure codes behind the error text and the detail
// rules. Runs with TZ=Asia/Kolkata, so validity shows the conversion to local time.

#include "CertificateFactory.h"
#include "component/ClsMain.h"
#include "component/Module1.h"
#include "platform/LibraryRegistration.h"
#include "support/TestSupport.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace kyt::test;

namespace {
const QString kFailed = QStringLiteral("Error Retrieving Certificate Information.");
const QStringList kFailedDetails = {kFailed, {}, {}, {}, {}, {}, {}, {}};
// Asha's certificate, whatever file it comes in. 2024-03-05 06:07:08 and 2051-01-01 20:00:00 UTC.
const QStringList kAsha = {"",
                           "Asha Verma",
                           "Sub-CA issued clASS 3 Individual",
                           "8F01A2B3C4",
                           "Test Signing CA 2014",
                           "05/03/2024 11:37:08",
                           "02/01/2051 01:30:00",
                           "asha@example.in"};
} // namespace

class CertDetailsTest : public testsupport::DialogsCheckedTest {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void readsEachKindOfFile_data();
    void readsEachKindOfFile();
    void holderNamesComeOutAsUtf8_data();
    void holderNamesComeOutAsUtf8();
    void unreadableFileGivesItsCodePromptly_data();
    void unreadableFileGivesItsCodePromptly();
    void failuresLeaveNoDetails();
    void detailRules_data();
    void detailRules();

private:
    QString file(const QString& name, const QByteArray& content) { return writeFile(dir_.path(), name, content); }
    QByteArray bundle(const Pkcs12Options& options) const { return pkcs12Of(holder_, options, crypto_); }
    // The object's own answers, codes included.
    QString selectFile(const QString& path, const QString& password = {}) {
        return kyt::callByName(fx_->cls->PdfObj.get(), "SelectCertificate1", {path, password}).toString();
    }
    QString info(const QString& part, const QString& field = {}) {
        return kyt::callByName(fx_->cls->PdfObj.get(), "GetMiscInfo", {part, field}).toString();
    }
    QStringList details() const {
        QStringList all;
        for (short i = 0; i < 8; ++i)
            all << fx_->cls->GetCertInfo(i);
        return all;
    }
    // GetSignInfo on a DER file of a certificate made from `recipe`.
    void readCertificate(const CertificateRecipe& recipe, const KeyAndCertificate* issuer) {
        const KeyAndCertificate cert = makeCertificate(recipe, issuer);
        fx_->cls->GetSignInfo(file(QStringLiteral("read.cer"), derOf(cert.cert.get())), QString(), -2);
    }

    QTemporaryDir dir_;
    kyt::certinfo::CryptoContext crypto_;
    KeyAndCertificate ca_;
    KeyAndCertificate holder_;
    std::unique_ptr<testsupport::ComponentFixture> fx_;
};

void CertDetailsTest::initTestCase() {
    QVERIFY2(crypto_.hasLegacyAlgorithms(), "the legacy provider is needed to make RC2-40 fixtures");
    ca_ = makeAuthority(QStringLiteral("Test Signing CA 2014"));
    CertificateRecipe recipe;
    recipe.subject = {commonName(QStringLiteral("Asha Verma")), unit(QStringLiteral("Sales")),
                      unit(QStringLiteral("Sub-CA issued clASS 3 Individual")),
                      email(QStringLiteral("asha@example.in"))};
    recipe.serial = QByteArray::fromHex("8f01a2b3c4");
    recipe.altNames = QStringLiteral("DNS:asha.example.in,email:other@alt.example.in");
    holder_ = makeCertificate(recipe, &ca_);
}

void CertDetailsTest::init() {
    fx_ = std::make_unique<testsupport::ComponentFixture>();
    fx_->attach();
    QString error;
    QVERIFY2(kyt::registerLibrary(*fx_->objects, QStringLiteral(KYT_CERTINFO_PLUGIN), &error), qPrintable(error));
    CreateCertObject(*fx_->cls);
    QVERIFY(fx_->cls->PdfObj);
}

void CertDetailsTest::readsEachKindOfFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    using E = Pkcs12Encryption;
    X509* cert = holder_.cert.get();
    const QByteArray keyBlock =
        "-----BEGIN PRIVATE KEY-----\nMC4CAQAwBQYDK2VwBCIEIAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n"
        "-----END PRIVATE KEY-----\n";
    QTest::newRow("DER") << derOf(cert) << "holder.cer" << QString();
    QTest::newRow("PEM") << pemOf(cert) << "holder.crt" << QString();
    QTest::newRow("PEM after another block") << keyBlock + pemOf(cert) << "holder.crt" << QString();
    // A chain with its issuer first: the holder is the one that issues none of the others.
    QTest::newRow("PEM chain, issuer first") << pemOf(ca_.cert.get()) + pemOf(cert) << "chain.crt" << QString();
    QTest::newRow("PEM named like a bundle") << pemOf(cert) << "holder.pfx" << QString();
    QTest::newRow("DER named like text") << derOf(cert) << "holder.txt" << QStringLiteral("ignored");
    QTest::newRow("PKCS#12 AES-256 PBKDF2") << bundle({}) << "aes.pfx" << QStringLiteral("secret");
    QTest::newRow("PKCS#12 3DES") << bundle({.encryption = E::TripleDes}) << "3des.p12" << QStringLiteral("secret");
    QTest::newRow("PKCS#12 RC2-40") << bundle({.encryption = E::Rc2Forty}) << "rc2.pfx" << QStringLiteral("secret");
    QTest::newRow("PKCS#12 non-ASCII password")
        << bundle({.password = "pässwörd"}) << "umlaut.pfx" << QStringLiteral("pässwörd");
    QTest::newRow("PKCS#12 without password") << bundle({.password = nullptr}) << "nopass.pfx" << QString();
    QTest::newRow("PKCS#12 empty password")
        << bundle({.password = "", .encryption = E::Rc2Forty}) << "empty.pfx" << QString();
    QTest::newRow("PKCS#12 without MAC") << bundle({.encryption = E::TripleDes, .withMac = false}) << "nomac.pfx"
                                         << QStringLiteral("secret");
    // Without a key, the holder is told from the issuer by the certificate-authority flag.
    QTest::newRow("PKCS#12 certificates only")
        << bundle({.withKey = false, .chain = {ca_.cert.get()}}) << "certs.p12" << QStringLiteral("secret");
    QTest::newRow("PKCS#12 with issuer") << bundle({.chain = {ca_.cert.get()}}) << "chain.pfx"
                                         << QStringLiteral("secret");
}

void CertDetailsTest::readsEachKindOfFile() {
    QFETCH(QByteArray, content);
    QFETCH(QString, name);
    QFETCH(QString, password);
    fx_->cls->GetSignInfo(file(name, content), password, -2);
    QCOMPARE(details(), kAsha);
    QVERIFY(fx_->logText().isEmpty());
}

void CertDetailsTest::holderNamesComeOutAsUtf8_data() {
    QTest::addColumn<int>("stringType");
    QTest::addColumn<QString>("name");
    QTest::newRow("UTF8String") << int(V_ASN1_UTF8STRING) << QStringLiteral("Ñandú Çağrı 山田 太郎");
    QTest::newRow("BMPString") << int(V_ASN1_BMPSTRING) << QStringLiteral("Ιωάννης Παπαδόπουλος रमेश");
    QTest::newRow("PrintableString") << int(V_ASN1_PRINTABLESTRING) << QStringLiteral("Ravi Kumar");
    QTest::newRow("T61String") << int(V_ASN1_T61STRING) << QStringLiteral("José Müller");
}

void CertDetailsTest::holderNamesComeOutAsUtf8() {
    QFETCH(int, stringType);
    QFETCH(QString, name);
    CertificateRecipe recipe;
    recipe.subject = {{NID_commonName, stringType, name}};
    const QByteArray p12 = pkcs12Of(makeCertificate(recipe), {.encryption = Pkcs12Encryption::TripleDes}, crypto_);
    fx_->cls->GetSignInfo(file(QStringLiteral("name.pfx"), p12), QStringLiteral("secret"), -2);
    QCOMPARE(fx_->cls->GetCertInfo(1), name);
    QCOMPARE(fx_->cls->GetCertInfo(4), name); // self-signed: the issuer is the holder
}

void CertDetailsTest::unreadableFileGivesItsCodePromptly_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("code");
    using E = Pkcs12Encryption;
    const QByteArray aes = bundle({});
    const QByteArray noMac = bundle({.encryption = E::TripleDes, .withMac = false});
    // An encryption nobody knows: the 3DES identifier (1.2.840.113549.1.12.1.3) turned into an
    // unassigned one. Without a MAC nothing notices the change before decryption.
    QByteArray unknownCipher = noMac;
    const QByteArray tripleDesOid = QByteArray::fromHex("2a864886f70d010c0103");
    QVERIFY(unknownCipher.contains(tripleDesOid));
    unknownCipher.replace(tripleDesOid, QByteArray::fromHex("2a864886f70d010c0109"));
    QByteArray noise(10 * 1024 * 1024, '\0');
    QRandomGenerator(4).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    // A DER header claiming a long sequence makes the parsers try harder than plain noise would.
    noise.replace(0, 4, QByteArray::fromHex("30840000"));

    QTest::newRow("missing file") << dir_.filePath(QStringLiteral("absent.pfx")) << QString() << "-1";
    QTest::newRow("empty path") << QString() << QString() << "-1";
    QTest::newRow("directory") << dir_.path() << QString() << "-1";
    int files = 0;
    auto row = [&](const char* name, const QByteArray& content, const char* password, const char* code) {
        QTest::newRow(name) << file(QString::number(++files), content) << QString::fromUtf8(password) << code;
    };
    row("empty file", {}, "", "-1");
    row("text", "not a certificate\n", "", "-1");
    row("PEM without certificate", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n", "", "-1");
    row("truncated bundle", aes.left(aes.size() / 2), "secret", "-1");
    row("truncated DER", derOf(holder_.cert.get()).chopped(20), "", "-1");
    row("10 MB of noise", noise, "secret", "-1");
    row("wrong password", aes, "Secret", "-2");
    row("password left out", aes, "", "-2");
    row("wrong password RC2-40", bundle({.encryption = E::Rc2Forty}), "wrong", "-2");
    row("wrong password without MAC", noMac, "wrong", "-2");
    row("unknown encryption", unknownCipher, "secret", "-3");
    row("absurd MAC iteration count", bundle({.absurdRounds = AbsurdRounds::Mac}), "secret", "-3");
    // Without a MAC, only the encryptions' own counts can stop the work, whatever the password.
    row("absurd rounds, certificate part", bundle({.withMac = false, .absurdRounds = AbsurdRounds::CertificatePart}),
        "wrong", "-3");
    row("absurd rounds, key", bundle({.withMac = false, .absurdRounds = AbsurdRounds::Key}), "secret", "-3");
}

void CertDetailsTest::unreadableFileGivesItsCodePromptly() {
    QFETCH(QString, path);
    QFETCH(QString, password);
    QFETCH(QString, code);
    QCOMPARE(selectFile(path, password), code);
    fx_->cls->GetSignInfo(path, password, -2);
    QCOMPARE(details(), kFailedDetails);
    // A code is an answer, not an error: nothing is logged.
    QVERIFY(fx_->logText().isEmpty());
}

// A failed selection, a file name given along with the store selector, or no object at all leave
// no details behind, never the earlier certificate's; so do detail numbers outside the range.
void CertDetailsTest::failuresLeaveNoDetails() {
    QCOMPARE(fx_->cls->GetCertInfo(0), QString()); // before any GetSignInfo
    const QString good = file(QStringLiteral("ok.cer"), derOf(holder_.cert.get()));
    fx_->cls->GetSignInfo(good, QString(), -2);
    QCOMPARE(details(), kAsha);
    QCOMPARE(fx_->cls->GetCertInfo(8), QString());
    QCOMPARE(fx_->cls->GetCertInfo(-1), QString());
    fx_->cls->GetSignInfo(dir_.filePath(QStringLiteral("absent.pfx")), QString(), -2);
    QCOMPARE(details(), kFailedDetails);
    QCOMPARE(info(QStringLiteral("SUB"), QStringLiteral("CN")), QStringLiteral("-3"));
    // An empty store: the file name given along is not read.
    qputenv("KYT_PKCS11_MODULES", "/nonexistent/libnothing.so");
    fx_->cls->GetSignInfo(good, QString(), 0);
    qunsetenv("KYT_PKCS11_MODULES");
    QCOMPARE(details(), kFailedDetails);
    fx_->cls->GetSignInfo(good, QString(), -2);
    fx_->cls->PdfObj.reset();
    fx_->cls->GetSignInfo(QString(), QString(), -1);
    QCOMPARE(details(), kFailedDetails);
    QVERIFY2(fx_->logText().contains(QStringLiteral("CLSMAIN\tGETSIGNINFO")), qPrintable(fx_->logText()));
}

void CertDetailsTest::detailRules_data() {
    QTest::addColumn<QStringList>("units");
    QTest::addColumn<QString>("subjectEmail");
    QTest::addColumn<QString>("altNames");
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<QDateTime>("notAfter");
    QTest::addColumn<QStringList>("expected"); // type, serial, valid to, e-mail
    const QDateTime usual(QDate(2051, 1, 1), QTime(20, 0, 0), Qt::UTC);
    const QString to = QStringLiteral("02/01/2051 01:30:00");
    auto row = [&](const char* tag, const QStringList& units, const char* mail, const char* alt, const char* serial,
                   const QDateTime& notAfter, const QStringList& expected) {
        QTest::newRow(tag) << units << QString::fromLatin1(mail) << QString::fromLatin1(alt)
                           << QByteArray::fromHex(serial) << notAfter << expected;
    };
    // A unit is the type only when it names a class; the object itself answers with the first unit.
    row("class in small letters inside a longer text", {"issued under subclass rules"}, "", "", "01", usual,
        {"issued under subclass rules", "01", to, ""});
    row("no class: the first unit, not kept", {"Accounts", "Head Office"}, "", "", "01", usual, {"", "01", to, ""});
    // The e-mail address: the subject's when valid, else the first of the alternative names.
    row("valid subject e-mail wins", {}, "a@b.in", "email:c@d.in", "01", usual, {"", "01", to, "a@b.in"});
    row("no dot after @", {}, "a@localhost", "email:c@d.in", "01", usual, {"", "01", to, "c@d.in"});
    row("only alternative names, the first", {}, "", "DNS:x.in,email:c@d.in,email:e@f.in", "01", usual,
        {"", "01", to, "c@d.in"});
    row("both e-mail addresses invalid", {}, "a@localhost", "email:c@.in", "01", usual, {"", "01", to, ""});
    // The serial is the value's bytes, without the 00 byte that keeps a high top bit positive.
    row("top bit set", {}, "", "", "8f01a2b3c4", usual, {"", "8F01A2B3C4", to, ""});
    row("one byte, top bit set", {}, "", "", "80", usual, {"", "80", to, ""});
    row("leading zero digit", {}, "", "", "0a0a", usual, {"", "0A0A", to, ""});
    // "No expiry" is the last second of 9999 in UTC, shown as such though India is ahead of UTC.
    row("no expiry", {}, "", "", "01", QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC),
        {"", "01", "31/12/9999 23:59:59", ""});
}

void CertDetailsTest::detailRules() {
    QFETCH(QStringList, units);
    QFETCH(QString, subjectEmail);
    QFETCH(QString, altNames);
    QFETCH(QByteArray, serial);
    QFETCH(QDateTime, notAfter);
    QFETCH(QStringList, expected);
    CertificateRecipe recipe;
    recipe.subject = {commonName(QStringLiteral("Rule Holder"))};
    for (const QString& text : units)
        recipe.subject << unit(text);
    if (!subjectEmail.isEmpty())
        recipe.subject << email(subjectEmail);
    recipe.altNames = altNames;
    recipe.serial = serial;
    recipe.notAfter = notAfter;
    readCertificate(recipe, &ca_);
    const QStringList all = details();
    QCOMPARE(all[0], QString());
    QCOMPARE((QStringList{all[2], all[3], all[6], all[7]}), expected);
    if (!units.isEmpty())
        QCOMPARE(info("SUB", "OU"), units.first());
}

QTEST_MAIN(CertDetailsTest)
#include "test_certdetails.moc"
