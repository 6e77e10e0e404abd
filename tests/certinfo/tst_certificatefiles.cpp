// Reading certificate files through the certificate information object: every kind of file,
// every encryption, the failure codes and the fields. Runs with TZ=Asia/Kolkata so that the
// validity texts show the conversion to local time.

#include "CertComponentHarness.h"
#include "CertificateFactory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace kyt::test;
using kyt::certinfo::CryptoContext;

class CertificateFilesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readsEachKindOfFile_data();
    void readsEachKindOfFile();
    void reportsWhyAFileCannotBeRead_data();
    void reportsWhyAFileCannotBeRead();
    void hugeRandomFileReturnsPromptly();
    void failedSelectionForgetsThePreviousOne();
    void answersEveryField();
    void picksTheClassUnitElseTheFirst();
    void reportsMissingValuesAndUnknownQuestions();
    void holderNamesComeOutAsUtf8_data();
    void holderNamesComeOutAsUtf8();

private:
    QString file(const QString& name, const QByteArray& content) { return writeFile(dir_.path(), name, content); }
    QByteArray bundle(const Pkcs12Options& options) const { return pkcs12Of(holder_, options, crypto_); }

    QTemporaryDir dir_;
    CryptoContext crypto_;
    CertComponentHarness component_;
    KeyAndCertificate ca_;
    KeyAndCertificate holder_;
};

void CertificateFilesTest::initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY2(crypto_.hasLegacyAlgorithms(), "the legacy provider is needed to make RC2-40 fixtures");
    CertificateRecipe caRecipe;
    caRecipe.subject = {commonName(QStringLiteral("Test Signing CA 2014"))};
    caRecipe.authority = true;
    ca_ = makeCertificate(caRecipe);

    CertificateRecipe recipe;
    recipe.subject = {commonName(QStringLiteral("Asha Verma")),
                    {NID_organizationalUnitName, V_ASN1_UTF8STRING, QStringLiteral("Sales")},
                    {NID_organizationalUnitName, V_ASN1_UTF8STRING, QStringLiteral("Sub-CA issued clASS 3 Individual")},
                    {NID_pkcs9_emailAddress, V_ASN1_IA5STRING, QStringLiteral("asha@example.in")}};
    recipe.serial = QByteArray::fromHex("8f01a2b3c4");
    recipe.altNames = QStringLiteral("DNS:asha.example.in,email:first@alt.example.in,email:second@alt.example.in");
    holder_ = makeCertificate(recipe, &ca_);
}

void CertificateFilesTest::readsEachKindOfFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");

    X509* cert = holder_.cert.get();
    QByteArray keyThenCert =
        "-----BEGIN PRIVATE KEY-----\nMC4CAQAwBQYDK2VwBCIEIAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n"
        "-----END PRIVATE KEY-----\n";
    keyThenCert += pemOf(cert);
    QTest::newRow("DER") << derOf(cert) << "holder.cer" << QString();
    QTest::newRow("PEM") << pemOf(cert) << "holder.crt" << QString();
    QTest::newRow("PEM after another block") << keyThenCert << "holder.crt" << QString();
    QTest::newRow("PEM named like a bundle") << pemOf(cert) << "holder.pfx" << QString();
    QTest::newRow("DER named like text") << derOf(cert) << "holder.txt" << QStringLiteral("ignored");

    Pkcs12Options aes;
    QTest::newRow("PKCS#12 AES-256 PBKDF2") << bundle(aes) << "aes.pfx"
                                            << "secret";
    Pkcs12Options tripleDes;
    tripleDes.encryption = Pkcs12Encryption::TripleDes;
    QTest::newRow("PKCS#12 3DES") << bundle(tripleDes) << "3des.p12"
                                  << "secret";
    Pkcs12Options rc2;
    rc2.encryption = Pkcs12Encryption::Rc2Forty;
    QTest::newRow("PKCS#12 RC2-40") << bundle(rc2) << "rc2.pfx"
                                    << "secret";
    Pkcs12Options nonAscii;
    nonAscii.password = "pässwörd";
    QTest::newRow("PKCS#12 non-ASCII password") << bundle(nonAscii) << "umlaut.pfx" << QStringLiteral("pässwörd");
    Pkcs12Options noPassword;
    noPassword.password = nullptr;
    QTest::newRow("PKCS#12 without password") << bundle(noPassword) << "nopass.pfx" << QString();
    Pkcs12Options emptyPassword;
    emptyPassword.password = "";
    emptyPassword.encryption = Pkcs12Encryption::Rc2Forty;
    QTest::newRow("PKCS#12 empty password") << bundle(emptyPassword) << "empty.pfx" << QString();
    Pkcs12Options noMac = tripleDes;
    noMac.withMac = false;
    QTest::newRow("PKCS#12 without MAC") << bundle(noMac) << "nomac.pfx"
                                         << "secret";
    // Without a key, the holder is told from the issuer by the certificate-authority flag.
    Pkcs12Options certificatesOnly;
    certificatesOnly.withKey = false;
    certificatesOnly.chain = {ca_.cert.get()};
    QTest::newRow("PKCS#12 certificates only") << bundle(certificatesOnly) << "certs.p12"
                                               << "secret";
    Pkcs12Options withChain;
    withChain.chain = {ca_.cert.get()};
    QTest::newRow("PKCS#12 with issuer") << bundle(withChain) << "chain.pfx"
                                         << "secret";
}

void CertificateFilesTest::readsEachKindOfFile() {
    QFETCH(QByteArray, content);
    QFETCH(QString, name);
    QFETCH(QString, password);
    const QString result = component_.selectFile(file(name, content), password);
    QVERIFY2(!isFailureCode(result), qPrintable(result));
    QCOMPARE(component_.info(QStringLiteral("SUB"), QStringLiteral("CN")), QStringLiteral("Asha Verma"));
    QCOMPARE(component_.info(QStringLiteral("SERIALNUMBER")), QStringLiteral("008F01A2B3C4"));
}

void CertificateFilesTest::reportsWhyAFileCannotBeRead_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("code");

    Pkcs12Options aes;
    const QByteArray aesBundle = bundle(aes);
    Pkcs12Options rc2;
    rc2.encryption = Pkcs12Encryption::Rc2Forty;
    Pkcs12Options noMac;
    noMac.encryption = Pkcs12Encryption::TripleDes;
    noMac.withMac = false;
    // An encryption nobody knows: the 3DES identifier (1.2.840.113549.1.12.1.3) turned into an
    // unassigned one. Without a MAC nothing notices the change before decryption.
    QByteArray unknownCipher = bundle(noMac);
    const QByteArray tripleDesOid = QByteArray::fromHex("2a864886f70d010c0103");
    QVERIFY(unknownCipher.contains(tripleDesOid));
    unknownCipher.replace(tripleDesOid, QByteArray::fromHex("2a864886f70d010c0109"));

    QTest::newRow("missing file") << dir_.filePath(QStringLiteral("absent.pfx")) << QString() << "-1";
    QTest::newRow("empty path") << QString() << QString() << "-1";
    QTest::newRow("directory") << dir_.path() << QString() << "-1";
    QTest::newRow("empty file") << file(QStringLiteral("empty.cer"), {}) << QString() << "-1";
    QTest::newRow("text") << file(QStringLiteral("notes.cer"), "not a certificate\n") << QString() << "-1";
    QTest::newRow("PEM without certificate")
        << file(QStringLiteral("broken.crt"), "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n")
        << QString() << "-1";
    QTest::newRow("truncated bundle") << file(QStringLiteral("cut.pfx"), aesBundle.left(aesBundle.size() / 2))
                                      << "secret"
                                      << "-1";
    QTest::newRow("truncated DER") << file(QStringLiteral("cut.cer"), derOf(holder_.cert.get()).chopped(20))
                                   << QString() << "-1";
    QTest::newRow("wrong password") << file(QStringLiteral("aes.pfx"), aesBundle) << "Secret"
                                    << "-2";
    QTest::newRow("password left out") << file(QStringLiteral("aes2.pfx"), aesBundle) << QString() << "-2";
    QTest::newRow("wrong password RC2-40") << file(QStringLiteral("rc2.pfx"), bundle(rc2)) << "wrong"
                                           << "-2";
    QTest::newRow("wrong password without MAC") << file(QStringLiteral("nomac.pfx"), bundle(noMac)) << "wrong"
                                                << "-2";
    QTest::newRow("unknown encryption") << file(QStringLiteral("odd.pfx"), unknownCipher) << "secret"
                                        << "-3";
}

void CertificateFilesTest::reportsWhyAFileCannotBeRead() {
    QFETCH(QString, path);
    QFETCH(QString, password);
    QFETCH(QString, code);
    QCOMPARE(component_.selectFile(path, password), code);
}

void CertificateFilesTest::hugeRandomFileReturnsPromptly() {
    QByteArray noise(10 * 1024 * 1024, '\0');
    QRandomGenerator generator(4);
    generator.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    // A DER header claiming a long sequence makes the parsers try harder than plain noise would.
    noise.replace(0, 4, QByteArray::fromHex("30840000"));
    const QString path = file(QStringLiteral("noise.pfx"), noise);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(component_.selectFile(path, QStringLiteral("secret")), QStringLiteral("-1"));
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
}

void CertificateFilesTest::failedSelectionForgetsThePreviousOne() {
    QVERIFY(!isFailureCode(component_.selectFile(file(QStringLiteral("ok.cer"), derOf(holder_.cert.get())))));
    QCOMPARE(component_.selectFile(dir_.filePath(QStringLiteral("absent.cer"))), QStringLiteral("-1"));
    QCOMPARE(component_.info(QStringLiteral("SUB"), QStringLiteral("CN")), QStringLiteral("-3"));
}

void CertificateFilesTest::answersEveryField() {
    Pkcs12Options rc2;
    rc2.encryption = Pkcs12Encryption::Rc2Forty;
    QVERIFY(!isFailureCode(component_.selectFile(file(QStringLiteral("fields.pfx"), bundle(rc2)), "secret")));
    QCOMPARE(component_.info("SUB", "CN"), QStringLiteral("Asha Verma"));
    QCOMPARE(component_.info("SUB", "E"), QStringLiteral("asha@example.in"));
    QCOMPARE(component_.info("ISS", "CN"), QStringLiteral("Test Signing CA 2014"));
    QCOMPARE(component_.info("SERIALNUMBER"), QStringLiteral("008F01A2B3C4"));
    // 2024-03-05 06:07:08 and 2051-01-01 20:00:00 UTC (GeneralizedTime), in India's local time.
    QCOMPARE(component_.info("VALIDFROM"), QStringLiteral("05/03/2024 11:37:08"));
    QCOMPARE(component_.info("VALIDTO"), QStringLiteral("02/01/2051 01:30:00"));
    QCOMPARE(component_.info("SUBALTNAMES_EMAIL"), QStringLiteral("first@alt.example.in"));
    // The parts and fields are matched without regard to letter case.
    QCOMPARE(component_.info("sub", "cn"), QStringLiteral("Asha Verma"));
}

void CertificateFilesTest::picksTheClassUnitElseTheFirst() {
    QVERIFY(!isFailureCode(component_.selectFile(file(QStringLiteral("units.cer"), derOf(holder_.cert.get())))));
    QCOMPARE(component_.info("SUB", "OU"), QStringLiteral("Sub-CA issued clASS 3 Individual"));

    CertificateRecipe recipe;
    recipe.subject = {commonName(QStringLiteral("Unit Holder")),
                    {NID_organizationalUnitName, V_ASN1_UTF8STRING, QStringLiteral("Accounts")},
                    {NID_organizationalUnitName, V_ASN1_UTF8STRING, QStringLiteral("Head Office")}};
    const KeyAndCertificate plain = makeCertificate(recipe);
    QVERIFY(!isFailureCode(component_.selectFile(file(QStringLiteral("plain.cer"), derOf(plain.cert.get())))));
    QCOMPARE(component_.info("SUB", "OU"), QStringLiteral("Accounts"));
}

void CertificateFilesTest::reportsMissingValuesAndUnknownQuestions() {
    CertificateRecipe recipe;
    recipe.subject = {commonName(QStringLiteral("Bare Holder"))};
    const KeyAndCertificate bare = makeCertificate(recipe);
    CertComponentHarness fresh;
    QCOMPARE(fresh.info("SUB", "CN"), QStringLiteral("-3")); // nothing selected yet
    QVERIFY(!isFailureCode(fresh.selectFile(file(QStringLiteral("bare.cer"), derOf(bare.cert.get())))));
    QCOMPARE(fresh.info("SUB", "OU"), QStringLiteral("-1"));
    QCOMPARE(fresh.info("SUB", "E"), QStringLiteral("-1"));
    QCOMPARE(fresh.info("SUBALTNAMES_EMAIL"), QStringLiteral("-1"));
    QCOMPARE(fresh.info("ISS", "CN"), QStringLiteral("Bare Holder"));
    QCOMPARE(fresh.info("SUB", "NICKNAME"), QStringLiteral("-3"));
    QCOMPARE(fresh.info("OWNER", "CN"), QStringLiteral("-3"));
}

void CertificateFilesTest::holderNamesComeOutAsUtf8_data() {
    QTest::addColumn<int>("stringType");
    QTest::addColumn<QString>("name");
    QTest::newRow("UTF8String") << int(V_ASN1_UTF8STRING) << QStringLiteral("Ñandú Çağrı 山田 太郎");
    QTest::newRow("BMPString") << int(V_ASN1_BMPSTRING) << QStringLiteral("Ιωάννης Παπαδόπουλος रमेश");
    QTest::newRow("PrintableString") << int(V_ASN1_PRINTABLESTRING) << QStringLiteral("Ravi Kumar");
    QTest::newRow("T61String") << int(V_ASN1_T61STRING) << QStringLiteral("José Müller");
}

void CertificateFilesTest::holderNamesComeOutAsUtf8() {
    QFETCH(int, stringType);
    QFETCH(QString, name);
    CertificateRecipe recipe;
    recipe.subject = {{NID_commonName, stringType, name}};
    const KeyAndCertificate cert = makeCertificate(recipe);
    Pkcs12Options options;
    options.encryption = Pkcs12Encryption::TripleDes;
    QVERIFY(!isFailureCode(component_.selectFile(file(QStringLiteral("name.pfx"), pkcs12Of(cert, options, crypto_)),
                                                 QStringLiteral("secret"))));
    QCOMPARE(component_.info("SUB", "CN"), name);
    QCOMPARE(component_.info("ISS", "CN"), name);
}

QTEST_MAIN(CertificateFilesTest)
#include "tst_certificatefiles.moc"
