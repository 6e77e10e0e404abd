#pragma once

#include <optional>
#include <QString>

namespace kyt {

// Where the register's database lies, as the host's command line names it:
//   sqlite:PATH
//   mysql://USER[:PASSWORD]@HOST[:PORT]/DATABASE[?socket=PATH][&timeout=SECONDS]
struct DbAddress {
    enum class Kind { SQLite, MySQL } kind = Kind::SQLite;
    QString path; // SQLite file
    QString user, password, host, database, socket;
    int port = 0;
    // How long a statement (or the connection) may wait for a server that does not answer, the one
    // reconnect after a lost connection included.
    static constexpr int kDefaultTimeoutSeconds = 30;
    int timeoutSeconds = kDefaultTimeoutSeconds;

    static std::optional<DbAddress> parse(const QString& text, QString* error);
    static DbAddress sqliteFile(const QString& path);
    // For messages: the address without its password.
    QString display() const;
};

} // namespace kyt
