#include "clicommands.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstring>
#include <memory>

int main(int argc, char *argv[])
{
    // Maps are drawn with fonts, which need a GUI application (no window is ever shown); the
    // other commands start faster without one.
    bool maps = false;
    for (int i = 1; i < argc; ++i)
        maps = maps || std::strcmp(argv[i], "--maps") == 0 || std::strcmp(argv[i], "--maps-text") == 0;
    std::unique_ptr<QCoreApplication> app;
    if (maps) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Bremvald"));
    QCoreApplication::setApplicationName(QStringLiteral("Vedolan.6"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int code = vedolan::cli::run(QCoreApplication::arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return code;
}
