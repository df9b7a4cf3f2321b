#include "password.h"

#include "paths.h"

#include <QFileInfo>
#include <QLocale>
#include <QSettings>

#include <sodium.h>

#include <algorithm>

namespace vedolan::password {

namespace {

const QString kLogin = QStringLiteral("Login");

QByteArray normalised(const QString &password)
{
    return QLocale().toUpper(password).toUtf8();
}

bool sodiumReady()
{
    return sodium_init() >= 0; // 1 when already initialised
}

// Writes or removes "Login" in one configuration file; false when the file cannot be written.
bool writeLogin(const QString &file, const QString &value)
{
    QSettings s(file, QSettings::IniFormat);
    if (value.isEmpty())
        s.remove(kLogin);
    else
        s.setValue(kLogin, value);
    s.sync();
    return s.status() == QSettings::NoError;
}

bool canWrite(const QString &file)
{
    const QFileInfo info(file);
    if (info.exists())
        return info.isWritable();
    QFileInfo folder(info.absolutePath());
    while (!folder.exists() && folder.absoluteFilePath() != folder.absolutePath())
        folder = QFileInfo(folder.absolutePath());
    return folder.isDir() && folder.isWritable();
}

// Forgets a password held in the clear as soon as it has been used.
void wipe(QString &text)
{
    text.fill(QChar(0));
    text.clear();
}

// The value of "Login" in one configuration file; a value in the clear (as an older file or an
// administrator's editor left it) is replaced by its hash there, when the file can be written.
QString loginIn(const QString &file)
{
    QString value;
    {
        const QSettings s(file, QSettings::IniFormat);
        value = s.value(kLogin).toString().trimmed();
    }
    if (value.isEmpty() || isHash(value))
        return value;
    QString error;
    const QString hashed = hash(value, &error);
    wipe(value);
    if (!hashed.isEmpty() && canWrite(file))
        writeLogin(file, hashed);
    return hashed;
}

} // namespace

QString stored()
{
    // A password the administrator set for the machine is in force whatever the user's own file
    // says; the user's file holds one only where the machine has none.
    const QString machine = loginIn(paths::systemConfigFile());
    return machine.isEmpty() ? loginIn(paths::userConfigFile()) : machine;
}

QString hash(const QString &password, QString *error)
{
    if (!sodiumReady()) {
        if (error)
            *error = QStringLiteral("Не удалось подготовить библиотеку шифрования");
        return {};
    }
    const QByteArray text = normalised(password);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, text.constData(), static_cast<unsigned long long>(text.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        if (error)
            *error = QStringLiteral("Недостаточно памяти для вычисления хэша пароля");
        return {};
    }
    return QString::fromLatin1(out);
}

bool isHash(const QString &storedValue)
{
    return storedValue.startsWith(QLatin1String(crypto_pwhash_STRPREFIX)) ||
           storedValue.startsWith(QLatin1String("$argon2i$"));
}

bool matches(const QString &typed, const QString &storedValue)
{
    // A value in the clear is compared as a hash too.
    if (!isHash(storedValue)) {
        const QString hashed = hash(storedValue);
        return !hashed.isEmpty() && matches(typed, hashed);
    }
    if (!sodiumReady())
        return false;
    const QByteArray text = normalised(typed);
    const QByteArray value = storedValue.toLatin1();
    if (value.size() >= crypto_pwhash_STRBYTES)
        return false;
    char buffer[crypto_pwhash_STRBYTES] = {};
    std::copy(value.cbegin(), value.cend(), buffer);
    return crypto_pwhash_str_verify(buffer, text.constData(),
                                    static_cast<unsigned long long>(text.size())) == 0;
}

bool store(const QString &password, QString *message)
{
    QString value;
    if (!password.isEmpty()) {
        value = hash(password, message);
        if (value.isEmpty())
            return false;
    }
    const QString system = paths::systemConfigFile();
    const QString user = paths::userConfigFile();
    const bool toSystem = canWrite(system);
    if (!toSystem && !loginIn(system).isEmpty()) {
        *message = QStringLiteral("Пароль задан администратором в файле \"%1\"; изменить или "
                                  "снять его может только администратор")
                       .arg(system);
        return false;
    }
    const QString target = toSystem ? system : user;
    if (!writeLogin(target, value)) {
        *message = QStringLiteral("Не удалось записать файл \"%1\"").arg(target);
        return false;
    }
    // A value left in the user's file would come into force when the machine's is removed.
    if (toSystem && QFileInfo::exists(user) && !writeLogin(user, {})) {
        *message = QStringLiteral("Не удалось записать файл \"%1\"").arg(user);
        return false;
    }
    *message = password.isEmpty() ? QStringLiteral("Пароль запуска снят (%1)").arg(target)
                                  : QStringLiteral("Пароль запуска задан (%1)").arg(target);
    return true;
}

} // namespace vedolan::password
