#pragma once

#include "dberror.h"

#include <QString>

#include <utility>
#include <vector>

namespace vedolan {

// The two places a database can be: a folder of table files on this computer, or a database on a
// PostgreSQL server that several workstations share.
enum class DatabaseKind { Folder, Server };

// How to reach a database on a server, in libpq's terms. A value that is empty is left to libpq
// (its environment variables and defaults).
struct ServerAddress
{
    QString host; // a name, an address, or a folder with the server's Unix socket
    QString port;
    QString user;
    QString password; // only when the address itself carried one; never shown
    QString dbname;
    // The other connection parameters of the address ("sslmode", "connect_timeout", ...).
    std::vector<std::pair<QString, QString>> options;
};

// Where the database is, as the settings ("DBLocation"), VEDOLAN_DB or --db name it: a folder, or
// a connection URI in libpq's syntax ("postgresql://user@host:port/dbname", also "postgres://",
// with "?host=/socket/folder&port=N" for a Unix socket).
class DatabaseLocation
{
public:
    // A folder, or the address of a URI. A value that looks like a URI (it starts with a scheme
    // and "://") but is not one libpq accepts, or names no database, is refused with the reason.
    static DbResult<DatabaseLocation> parse(const QString &text);
    // "scheme://..." at the start: such a value is never taken for a folder.
    static bool looksLikeUri(const QString &text);

    DatabaseKind kind() const { return m_kind; }
    bool isServer() const { return m_kind == DatabaseKind::Server; }
    // The folder (cleaned); empty for a server.
    const QString &folder() const { return m_folder; }
    const ServerAddress &server() const { return m_server; }
    // How messages name the database: the folder, or the URI without any password.
    QString displayName() const;
    // Whether the address carries a password of its own.
    bool hasPassword() const { return !m_server.password.isEmpty(); }
    // How messages name a location as it was written: its display name, or, for a text that is
    // no location the program accepts, the text with every password in it masked.
    static QString shown(const QString &text);

private:
    DatabaseKind m_kind = DatabaseKind::Folder;
    QString m_folder;
    ServerAddress m_server;
};

} // namespace vedolan
