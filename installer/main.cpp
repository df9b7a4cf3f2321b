// Ordamex: installs the program from its distribution media under the control of Install.ini.
// Started by the launcher of the medium: ordamex SCRIPT_FOLDER DISTRIBUTION_FOLDER.
#include "installerwindow.h"
#include "messages.h"
#include "startchecks.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

using namespace ordamex;

namespace {

// The texts in messages.h break lines with "\r"; here they become "\n" so QMessageBox shows the
// breaks.
QString shown(QString text)
{
    return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// Empty when eula.txt is missing or unreadable; the text is read as UTF-8 with CRs removed.
QString readEula(const QString &folder)
{
    QFile file(folder + QStringLiteral("/eula.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).remove(QLatin1Char('\r'));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTranslator qtTexts;
    // Qt's own texts, such as button labels, are shown in Russian when the qtbase translation is
    // found. qtTexts lives in main, so it stays installed until exec returns.
    if (qtTexts.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    // The system the program was built for; any other is the user's choice.
    const SystemRelease release = runningRelease();
    // The question defaults to No; any answer other than Yes, closing the box included, ends the
    // program with 0.
    if (!releaseTested(release) &&
        QMessageBox::question(
            nullptr, release.prettyName, shown(msg::untestedSystem(release.prettyName)),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return 0;

    const QStringList arguments = QCoreApplication::arguments();
    // The launcher passes the script folder and the distribution folder; anything else gets a
    // warning and exit code 1.
    if (!commandLineValid(arguments)) {
        QMessageBox::warning(nullptr, msg::errorCaption(), shown(msg::notStandalone()));
        return 1;
    }
    // Both folders are made absolute and cleaned, so later "/Install.ini" and "/eula.txt" joins
    // give proper paths.
    const QString scriptFolder = QDir::cleanPath(QDir(arguments[1]).absolutePath());
    const QString distribution = QDir::cleanPath(QDir(arguments[2]).absolutePath());

    // A missing or unreadable Install.ini becomes an empty IniFile, so it fails headerComplete
    // with the same message as a bad header.
    const InstallScript script = readScript(
        IniFile::load(scriptFolder + QStringLiteral("/Install.ini")).value_or(IniFile{}));
    if (!script.headerComplete()) {
        QMessageBox::information(nullptr, msg::infoCaption(), shown(msg::badScriptHeader()));
        return 1;
    }

    InstallChoices defaults;
    defaults.distributionFolder = distribution;
    // The default folders follow the scope the installer is running in.
    defaults.scope = currentScope();
    defaults.folders = platformFolders(defaults.scope);
    InstallerWindow window(script, readEula(distribution), defaults);
    window.show();
    return app.exec();
}
