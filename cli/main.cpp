#include "clicommands.h"

#include <QGuiApplication>

int main(int argc, char *argv[])
{
    // The maps are drawn with fonts, which need a GUI application; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Bremvald"));
    QGuiApplication::setApplicationName(QStringLiteral("Vedolan.6"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int code = vedolan::cli::run(app.arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return code;
}
