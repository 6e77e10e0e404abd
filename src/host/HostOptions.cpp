#include "host/HostOptions.h"

#include "reminders/ReminderSettings.h"

#include <QDir>

namespace {
// The print column rows: 1 "Sr. No.", 3 "Certificate Name" ... 17 "Address Proof File Name" (2 is
// the record key, never printed).
std::optional<QList<int>> columnRows(const QString& text) {
    QList<int> rows;
    for (const QString& part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int row = part.trimmed().toInt(&ok);
        if (!ok || row < 1 || row > 17 || row == 2)
            return std::nullopt;
        rows << row;
    }
    return rows;
}

bool isNumber(const QString& s) {
    bool ok = false;
    const int v = s.toInt(&ok);
    return ok && v >= 0;
}
} // namespace

QString HostOptions::defaultFolder() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/KYTDscMgr");
}

QString HostOptions::resolvedFolder() const {
    return QDir::cleanPath(QDir(folder.isEmpty() ? defaultFolder() : folder).absolutePath());
}

QString HostOptions::usage() {
    return QStringLiteral("Usage:\n"
                          "  dscmgr [--folder DIR] [--db ADDRESS] [--log NAME] [--scale X,Y,F]   open the register\n"
                          "  dscmgr list [--expired | --expiring [DAYS]] [--csv | --csv-raw | --json] [--no-bom]\n"
                          "              [--folder DIR] [--db ADDRESS]\n"
                          "  dscmgr report --pdf FILE [--expired | --expiring [DAYS]] [--columns 3,4,8]\n"
                          "                [--folder DIR] [--db ADDRESS]\n"
                          "  dscmgr check [--notify] [--folder DIR] [--db ADDRESS]\n"
                          "  dscmgr certinfo [--json] FILE [--password PASSWORD | --password-file FILE]\n"
                          "  dscmgr certinfo [--json] --store INDEX\n"
                          "  dscmgr store\n"
                          "  dscmgr --version\n"
                          "  dscmgr remind [--days 30,7,1] [--dry-run] [--summary-to ADDRESS] [--password-file FILE]\n"
                          "                [--folder DIR] [--db ADDRESS]\n"
                          "  dscmgr import PATH... [--password P | --password-file FILE] [--type T] [--id-proof T]\n"
                          "                [--addr-proof T] [--folder DIR] [--db ADDRESS]\n"
                          "ADDRESS is sqlite:PATH or mysql://USER[:PASSWORD]@HOST[:PORT]/DATABASE[?socket=PATH];\n"
                          "the default is an SQLite file KYTDscMgr.db in the folder.\n"
                          "Without --password or --password-file, certificate files take the password from the\n"
                          "environment variable KYT_PASSWORD, else ask for it when standard input is a terminal.\n"
                          "--csv marks cells a spreadsheet would run as formulas with a leading ' and starts with a\n"
                          "UTF-8 byte-order mark (--no-bom leaves it out); --csv-raw writes the cells as stored.\n"
                          "check exits with 1 when certificates expire within the DSCDays setting; --notify\n"
                          "also shows that as a desktop notification.\n"
                          "--columns numbers the list's columns: 1 Sr. No., 3 Certificate Name, 4 Type of DSC,\n"
                          "5 Serial No., 6 Issuing Authority, 7 Valid From, 8 Valid To, 9 E-mail Id, 10 Mobile No.,\n"
                          "11 Tel. No., 12-14 ID Proof Type/No./File Name, 15-17 Address Proof Type/No./File Name;\n"
                          "without it the report prints the columns saved with \"Save Setup\", else all.\n"
                          "remind e-mails each holder whose certificate expires within a step of days (section\n"
                          "Reminders of Confg.ini), once per certificate and step. The SMTP password comes from\n"
                          "--password-file, the environment variable KYT_SMTP_PASSWORD or a question on the\n"
                          "terminal, never from the command line.\n");
}

QString HostOptions::version() {
    return QStringLiteral("dscmgr (KYTDscMgr) " KYT_VERSION "\n");
}

std::optional<HostOptions> HostOptions::parse(const QStringList& args, QString* error) {
    HostOptions o;
    auto fail = [&](const QString& why) -> std::optional<HostOptions> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    int i = 0;
    if (!args.isEmpty() && !args[0].startsWith(QLatin1Char('-'))) {
        const QString c = args[0];
        if (c == QLatin1String("gui"))
            o.command = Command::Gui;
        else if (c == QLatin1String("list"))
            o.command = Command::List;
        else if (c == QLatin1String("report"))
            o.command = Command::Report;
        else if (c == QLatin1String("check"))
            o.command = Command::Check;
        else if (c == QLatin1String("certinfo"))
            o.command = Command::CertInfo;
        else if (c == QLatin1String("store"))
            o.command = Command::Store;
        else if (c == QLatin1String("import"))
            o.command = Command::Import;
        else if (c == QLatin1String("remind"))
            o.command = Command::Remind;
        else if (c == QLatin1String("help"))
            o.command = Command::Help;
        else
            return fail(QStringLiteral("Unknown command \"%1\"; try dscmgr --help.").arg(c));
        i = 1;
    }
    auto value = [&](const QString& option) -> std::optional<QString> {
        if (i + 1 >= args.size())
            return std::nullopt;
        Q_UNUSED(option);
        return args[++i];
    };
    for (; i < args.size(); ++i) {
        const QString a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.command = Command::Help;
        } else if (a == QLatin1String("--version")) {
            o.command = Command::Version;
        } else if (a == QLatin1String("--notify") && o.command == Command::Check) {
            o.notify = true;
        } else if (a == QLatin1String("--folder") || a == QLatin1String("--db") || a == QLatin1String("--log") ||
                   a == QLatin1String("--scale") || a == QLatin1String("--password") ||
                   a == QLatin1String("--password-file") || a == QLatin1String("--pdf") ||
                   a == QLatin1String("--columns") ||
                   (o.command == Command::Import && (a == QLatin1String("--type") || a == QLatin1String("--id-proof") ||
                                                     a == QLatin1String("--addr-proof")))) {
            const auto v = value(a);
            if (!v)
                return fail(QStringLiteral("%1 needs a value.").arg(a));
            if (a == QLatin1String("--folder"))
                o.folder = *v;
            else if (a == QLatin1String("--db"))
                o.db = *v;
            else if (a == QLatin1String("--log"))
                o.log = *v;
            else if (a == QLatin1String("--password"))
                o.password = *v;
            else if (a == QLatin1String("--password-file"))
                o.passwordFile = *v;
            else if (a == QLatin1String("--pdf"))
                o.pdfFile = *v;
            else if (a == QLatin1String("--columns")) {
                o.columns = columnRows(*v);
                if (!o.columns)
                    return fail(QStringLiteral("--columns takes column numbers 1 and 3 to 17 joined by \",\", "
                                               "not \"%1\".")
                                    .arg(*v));
            } else if (a == QLatin1String("--type")) {
                o.dscType = *v;
            } else if (a == QLatin1String("--id-proof")) {
                o.idProofType = *v;
            } else if (a == QLatin1String("--addr-proof")) {
                o.addrProofType = *v;
            } else {
                const QStringList parts = v->split(QLatin1Char(','));
                bool okX = false, okY = false, okF = false;
                if (parts.size() == 3) {
                    o.scaleX = parts[0].toFloat(&okX);
                    o.scaleY = parts[1].toFloat(&okY);
                    o.scaleFont = parts[2].toFloat(&okF);
                }
                if (!okX || !okY || !okF)
                    return fail(QStringLiteral("--scale takes three numbers X,Y,F, such as 1.25,1.25,1."));
            }
        } else if (o.command == Command::Remind && a == QLatin1String("--dry-run")) {
            o.dryRun = true;
        } else if (o.command == Command::Remind &&
                   (a == QLatin1String("--days") || a == QLatin1String("--summary-to"))) {
            const auto v = value(a);
            if (!v)
                return fail(QStringLiteral("%1 needs a value.").arg(a));
            if (a == QLatin1String("--summary-to")) {
                o.summaryTo = v->trimmed();
            } else {
                QString why;
                o.remindSteps = parseSteps(*v, &why);
                if (!o.remindSteps)
                    return fail(why);
            }
        } else if (a == QLatin1String("--csv") && o.command == Command::List) {
            o.csv = true;
        } else if (a == QLatin1String("--csv-raw") && o.command == Command::List) {
            o.csvRaw = true;
        } else if (a == QLatin1String("--no-bom") && o.command == Command::List) {
            o.noBom = true;
        } else if (a == QLatin1String("--json") && (o.command == Command::List || o.command == Command::CertInfo)) {
            o.json = true;
        } else if (a == QLatin1String("--expired")) {
            o.filter = Filter::Expired;
        } else if (a == QLatin1String("--expiring")) {
            o.filter = Filter::Expiring;
            if (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1String("--"))) {
                if (!isNumber(args[i + 1]))
                    return fail(
                        QStringLiteral("--expiring takes a whole number of days, not \"%1\".").arg(args[i + 1]));
                o.expiringDays = args[++i];
            }
        } else if (a == QLatin1String("--store")) {
            const auto v = value(a);
            bool ok = false;
            const int index = v ? v->toInt(&ok) : 0;
            if (!ok)
                return fail(QStringLiteral("--store takes a certificate index."));
            o.storeIndex = index;
        } else if (o.command == Command::CertInfo && o.certFile.isEmpty() && !a.startsWith(QLatin1String("--"))) {
            o.certFile = a;
        } else if (o.command == Command::Import && !a.startsWith(QLatin1String("--"))) {
            o.importPaths << a;
        } else {
            return fail(QStringLiteral("Unknown argument \"%1\"; try dscmgr --help.").arg(a));
        }
    }
    if (o.command == Command::Remind && o.password)
        return fail(QStringLiteral("remind takes the SMTP password from --password-file, KYT_SMTP_PASSWORD or a "
                                   "question, never from the command line."));
    if (o.password && !o.passwordFile.isEmpty())
        return fail(QStringLiteral("Give the password one way: --password or --password-file."));
    if (int(o.csv) + int(o.csvRaw) + int(o.json) > 1)
        return fail(QStringLiteral("Choose one of --csv, --csv-raw and --json."));
    if (o.command == Command::Report && o.pdfFile.isEmpty())
        return fail(QStringLiteral("report needs --pdf FILE."));
    if (o.command == Command::CertInfo && o.certFile.isEmpty() && !o.storeIndex)
        return fail(QStringLiteral("certinfo needs a certificate file or --store INDEX."));
    if (o.command == Command::Import && o.importPaths.isEmpty())
        return fail(QStringLiteral("import needs certificate files or folders."));
    return o;
}
