/*
 * Starts the program in one of two ways. With the single argument --set-password it runs as a
 * terminal tool that sets the start-up password. Otherwise it runs as the windowed application.
 * Both ways name the application and apply the user locale first. The windowed way then loads Qt's
 * Russian texts, builds the start-up options around one message-box prompt and lets Startup decide
 * whether the event loop runs at all.
 */
#include "setpassword.h"

#include "settings/fileio.h"
#include "settings/userlocale.h"
#include "ui/mainwindow.h"
#include "ui/messageboxprompt.h"
#include "ui/startup.h"
#include "ui/tipwindow.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>

namespace {

void nameApplication()
{
    // Qt uses these names for its default settings and data locations, so they are set before the
    // locale or anything else reads them.
    QCoreApplication::setOrganizationName(QStringLiteral("Bremvald"));
    QCoreApplication::setApplicationName(QStringLiteral("Vedolan.6"));
}

} // namespace

int main(int argc, char *argv[])
{
    using namespace vedolan;
    ignoreFileSizeSignal();
    shareNewFilesWithGroupOnly();

    // Only exactly one argument equal to --set-password takes this path; any other command line
    // goes to Startup whole.
    if (argc == 2 && std::strcmp(argv[1], "--set-password") == 0) {
        QCoreApplication app(argc, argv); // no window: it runs in a terminal
        nameApplication();
        applyUserLocale();
        return setPasswordFromTerminal();
    }

    QApplication app(argc, argv);
    nameApplication();
    applyUserLocale();

    QTranslator qtTranslator;
    // Qt's own dialog texts are loaded for Russian, whatever the system locale; when the file is
    // missing the untranslated texts stay.
    if (qtTranslator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    MessageBoxPrompt prompt;
    Startup::Options options;
    options.arguments = QApplication::arguments().mid(1);
    options.tipsFile = TFormTipOfDay::defaultTipsFile();
    options.environment = QProcessEnvironment::systemEnvironment();
    // The same prompt object answers server password questions and shows the program's messages.
    options.serverPasswords = &prompt;
    Startup startup(prompt, std::move(options));
    // A false run ends the program with code 0 without entering the event loop.
    if (!startup.run())
        return 0;
    prompt.setParent(startup.mainWindow());
    QObject::connect(startup.mainWindow(), &TMainForm::programEnds, &app, &QCoreApplication::quit);
    return app.exec();
}
