/*
 * Turns a location text into either a cleaned folder path or a PostgreSQL server address split by
 * libpq's PQconninfoParse, and turns an address back into a URI for messages. parse checks the
 * scheme itself, lets libpq split the rest into keyword/value options, then refuses several hosts,
 * a port outside 1 to 65535, a missing database name and option values containing ';'. Every
 * refusal goes through refused, which masks each password found in the original text, both as
 * written and percent-decoded. shown falls back to the masked text when parsing fails.
 */
#include "location.h"

#include "settings/paths.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

#include <libpq-fe.h>

#include <memory>

namespace vedolan {

namespace {

QString badAddress(const QString &reason)
{
    // Every refusal of a location text starts with this prefix.
    return QStringLiteral("Адрес сервера базы данных не распознан: ") + reason;
}

// The passwords a URI text carries as written (before decoding), so that no message shows them.
QStringList secretsOf(const QString &text)
{
    static const QRegularExpression userInfo(QStringLiteral("://[^@/?]*:([^@/?]+)@"));
    // Captures each password= query value up to the next '&'.
    static const QRegularExpression parameter(QStringLiteral("[?&]password=([^&]*)"));
    QStringList secrets;
    for (const QRegularExpression *re : {&userInfo, &parameter}) {
        for (auto it = re->globalMatch(text); it.hasNext();) {
            const QString secret = it.next().captured(1);
            // An empty password gives nothing to mask.
            if (!secret.isEmpty())
                secrets.append(secret);
        }
    }
    return secrets;
}

// The text with every password that the URI text carries masked.
QString masked(const QString &uri, QString text)
{
    for (const QString &secret : secretsOf(uri)) {
        text.replace(secret, QStringLiteral("***"));
        // The percent-decoded form is masked too, so both "s%40t" and "s@t" become "***".
        text.replace(QUrl::fromPercentEncoding(secret.toUtf8()), QStringLiteral("***"));
    }
    return text;
}

DbError refused(const QString &text, const QString &reason)
{
    // The reason has every password of the original text masked before it becomes the message.
    return {DbFault::BadLocation, {}, badAddress(masked(text, reason)), {}};
}

struct OptionsDeleter
{
    // Lets unique_ptr free the option array libpq allocated, on every return path.
    void operator()(PQconninfoOption *options) const { PQconninfoFree(options); }
};

QString encoded(const QString &part, const QByteArray &keep = {})
{
    // Characters in keep, such as '/' for a socket folder, stay literal; everything else outside
    // the unreserved set is percent-encoded.
    return QString::fromLatin1(QUrl::toPercentEncoding(part, keep));
}

} // namespace

bool DatabaseLocation::looksLikeUri(const QString &text)
{
    return paths::looksLikeUri(text);
}

DbResult<DatabaseLocation> DatabaseLocation::parse(const QString &text)
{
    DatabaseLocation location;
    const QString trimmed = text.trimmed();
    // A text without a scheme and "://" is a folder, cleaned, e.g. "data//base/../x/" becomes
    // "data/x".
    if (!looksLikeUri(trimmed)) {
        if (trimmed.isEmpty())
            return DbError{DbFault::BadLocation,
                           {},
                           QStringLiteral("Не указано расположение базы данных"),
                           {}};
        location.m_folder = QDir::cleanPath(trimmed);
        return location;
    }
    const QString scheme = trimmed.section(QLatin1Char(':'), 0, 0).toLower();
    if (scheme != QLatin1String("postgresql") && scheme != QLatin1String("postgres"))
        return refused(trimmed, QStringLiteral("вид адреса «%1://» не поддерживается (нужен "
                                               "postgresql://пользователь@сервер:порт/база)")
                                    .arg(scheme));

    // On failure libpq sets error to a message it allocated, or leaves it null when out of memory;
    // PQfreemem is called in both cases.
    char *error = nullptr;
    const QByteArray utf8 = trimmed.toUtf8();
    std::unique_ptr<PQconninfoOption, OptionsDeleter> options(
        PQconninfoParse(utf8.constData(), &error));
    if (!options) {
        QString reason = error ? QString::fromUtf8(error).trimmed() : QStringLiteral("нет памяти");
        PQfreemem(error);
        return refused(trimmed, reason);
    }
    location.m_kind = DatabaseKind::Server;
    ServerAddress &server = location.m_server;
    // The option array ends at an entry with a null keyword; a null val means the keyword was
    // absent from the text.
    for (PQconninfoOption *o = options.get(); o->keyword; ++o) {
        if (!o->val)
            continue;
        const QString key = QString::fromUtf8(o->keyword);
        const QString value = QString::fromUtf8(o->val);
        // When both host and hostaddr are given, the later entry of the array overwrites the
        // earlier.
        if (key == QLatin1String("host") || key == QLatin1String("hostaddr"))
            server.host = value;
        else if (key == QLatin1String("port"))
            server.port = value;
        else if (key == QLatin1String("user"))
            server.user = value;
        else if (key == QLatin1String("password"))
            server.password = value;
        else if (key == QLatin1String("dbname"))
            server.dbname = value;
        else
            server.options.emplace_back(key, value);
    }
    // libpq accepts a comma-separated host list; only one server is accepted here.
    if (server.host.contains(QLatin1Char(',')))
        return refused(trimmed, QStringLiteral("указано несколько серверов"));
    if (!server.port.isEmpty()) {
        bool ok = false;
        const int port = server.port.toInt(&ok);
        // E.g. "54x" fails toInt, while "0" and "70000" fall outside the range.
        if (!ok || port < 1 || port > 65535)
            return refused(
                trimmed,
                QStringLiteral("порт «%1» не является числом от 1 до 65535").arg(server.port));
    }
    if (server.dbname.isEmpty())
        return refused(trimmed,
                       QStringLiteral("не указана база данных (…/имя_базы в конце адреса)"));
    // The driver passes the parameters on one line separated by ";": such a value cannot be
    // passed whole.
    for (const auto &[key, value] : server.options) {
        if (value.contains(QLatin1Char(';')))
            return refused(trimmed,
                           QStringLiteral("значение параметра «%1» содержит «;»").arg(key));
    }
    return location;
}

QString DatabaseLocation::shown(const QString &text)
{
    const DbResult<DatabaseLocation> location = parse(text);
    // An unparseable text has no address to rebuild, so it is shown as written with its own
    // passwords masked.
    return location ? location->displayName() : masked(text, text);
}

QString DatabaseLocation::displayName() const
{
    if (!isServer())
        return m_folder;
    QString uri = QStringLiteral("postgresql://");
    QStringList query;
    if (!m_server.user.isEmpty())
        uri += encoded(m_server.user) + QLatin1Char('@');
    if (m_server.host.startsWith(QLatin1Char('/')))
        query.append(QStringLiteral("host=") + encoded(m_server.host, "/"));
    else if (m_server.host.contains(QLatin1Char(':')))
        uri += QLatin1Char('[') + m_server.host + QLatin1Char(']');
    else
        uri += encoded(m_server.host);
    if (!m_server.port.isEmpty()) {
        // With no host in the authority a ":port" would have nothing before it, so the port goes
        // to the query instead.
        if (m_server.host.startsWith(QLatin1Char('/')) || m_server.host.isEmpty())
            query.append(QStringLiteral("port=") + m_server.port);
        else
            uri += QLatin1Char(':') + m_server.port;
    }
    // The password is never written, so the URI can appear in messages.
    uri += QLatin1Char('/') + encoded(m_server.dbname);
    for (const auto &[key, value] : m_server.options)
        query.append(encoded(key) + QLatin1Char('=') + encoded(value));
    if (!query.isEmpty())
        uri += QLatin1Char('?') + query.join(QLatin1Char('&'));
    return uri;
}

} // namespace vedolan
