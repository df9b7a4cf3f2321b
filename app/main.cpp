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
#include <optional>

namespace {

void nameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Bremvald"));
    QCoreApplication::setApplicationName(QStringLiteral("Vedolan.6"));
}

// The message boxes of the program. Until the product catalogue has its windows, the choice of a
// category for a saved product ends as it ends over an empty catalogue: nothing can be chosen.
class DesktopPrompt : public vedolan::MessageBoxPrompt
{
public:
    std::optional<vedolan::CategoryChoice> chooseCategory(const QString &) override
    {
        tell(QStringLiteral("Укажите категорию для сохранения"),
             QStringLiteral("Недостаточно данных"), vedolan::Icon::Warning);
        return std::nullopt;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    using namespace vedolan;
    ignoreFileSizeSignal();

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
    if (qtTranslator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    DesktopPrompt prompt;
    Startup::Options options;
    options.arguments = QApplication::arguments().mid(1);
    options.tipsFile = TFormTipOfDay::defaultTipsFile();
    Startup startup(prompt, std::move(options));
    if (!startup.run())
        return 0;
    prompt.setParent(startup.mainWindow());
    QObject::connect(startup.mainWindow(), &TMainForm::programEnds, &app, &QCoreApplication::quit);
    return app.exec();
}
