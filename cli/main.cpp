#include "clicommands.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Bremvald"));
    QCoreApplication::setApplicationName(QStringLiteral("Vedolan.6"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int code = vedolan::cli::run(app.arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return code;
}
