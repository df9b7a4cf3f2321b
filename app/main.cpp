#include "core/database.h"
#include "settings/optionstore.h"
#include "settings/paths.h"
#include "settings/settingsstore.h"
#include "ui/mainwindow.h"
#include "ui/messageboxprompt.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Bremvald"));
    QApplication::setApplicationName(QStringLiteral("Vedolan.6"));

    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    using namespace vedolan;
    MessageBoxPrompt prompt;

    QDir().mkpath(paths::settingsFolder());
    SettingsStore settings;
    UserOptionStore userStore(paths::userConfigFile());
    QString error;
    if (!settings.loadAtStartup(paths::settingsFile(), &userStore, &error))
        prompt.tell(paths::settingsFile() + QStringLiteral(": ") + error, QStringLiteral("Ошибка"), Icon::Error);

    Database db(paths::databaseFolder());
    db.OpenDatabase(prompt);

    TMainForm window(db);
    prompt.setParent(&window);
    window.show();
    return app.exec();
}
