#include "host/SharedOptions.h"

namespace sharedoption {
CommandOption folder() {
    return textOption(QStringLiteral("folder"), QStringLiteral("DIR"),
                      QStringLiteral("the folder of the settings and the error log (default: "
                                     "~/.local/share/KYTDscMgr)"),
                      &HostOptions::folder);
}

CommandOption db() {
    CommandOption db =
        textOption(QStringLiteral("db"), QStringLiteral("ADDRESS"),
                   QStringLiteral("the register's database (default: KYTDscMgr.db in the folder)"), &HostOptions::db);
    db.note = QStringLiteral("ADDRESS is sqlite:PATH or mysql://USER[:PASSWORD]@HOST[:PORT]/DATABASE[?socket=PATH];\n"
                             "the default is an SQLite file KYTDscMgr.db in the folder.\n");
    return db;
}

CommandOption log() {
    return textOption(QStringLiteral("log"), QStringLiteral("NAME"),
                      QStringLiteral("the error log's file name in the folder (default: KYTDscMgr.log)"),
                      &HostOptions::log);
}

QList<CommandOption> registerPlace() {
    return {folder(), db(), log()};
}

QList<CommandOption> listFilter() {
    const CommandOption expired{
        QCommandLineOption(QStringLiteral("expired"), QStringLiteral("only the certificates that have expired")),
        [](const QString&, HostOptions& o) {
            o.filter = HostOptions::Filter::Expired;
            return QString();
        }};
    const CommandOption expiring{
        QCommandLineOption(QStringLiteral("expiring"),
                           QStringLiteral("only those that expire within DAYS days (default: the DSCDays setting)"),
                           QStringLiteral("DAYS")),
        [](const QString& days, HostOptions& o) {
            o.filter = HostOptions::Filter::Expiring;
            if (days.isEmpty())
                return QString();
            bool ok = false;
            if (days.toInt(&ok) < 0 || !ok)
                return QStringLiteral("--expiring takes a whole number of days, not \"%1\".").arg(days);
            o.expiringDays = days;
            return QString();
        },
        true};
    return {expired, expiring};
}

QList<CommandOption> certificatePassword() {
    CommandOption password = textOption(QStringLiteral("password"), QStringLiteral("PASSWORD"),
                                        QStringLiteral("the certificate files' password (seen by other users: "
                                                       "prefer --password-file)"),
                                        &HostOptions::password);
    password.note =
        QStringLiteral("Without --password or --password-file, certificate files take the password from the\n"
                       "environment variable KYT_PASSWORD, else ask for it when standard input is a terminal.\n");
    return {password, passwordFile(QStringLiteral("the password of the certificate files is this file's first line"))};
}

CommandOption passwordFile(const QString& description) {
    return textOption(QStringLiteral("password-file"), QStringLiteral("FILE"), description, &HostOptions::passwordFile);
}

CommandOption json(const QString& description) {
    return flagOption(QStringLiteral("json"), description, &HostOptions::json);
}

QString passwordGivenOnce(const HostOptions& options) {
    if (options.password && !options.passwordFile.isEmpty())
        return QStringLiteral("Give the password one way: --password or --password-file.");
    return {};
}
} // namespace sharedoption
