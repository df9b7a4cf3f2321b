// ordamex-pack: distribution media for the installer, made from an install tree.
#include "mediapack.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

using namespace ordamex;

namespace {

// Exit code for a bad command line; a failed pack returns 1, and success or --help returns 0.
constexpr int kUsage = 2;

const char kHelp[] =
    "ordamex-pack INSTALL_TREE OUT_DIR [--media N] [--size MB] [--script Install.ini]\n"
    "             [--eula eula.txt] [--installer ordamex]\n"
    "Builds distribution media (OUT_DIR/disk1, disk2, ...) from a tree made by\n"
    "`cmake --install BUILD --prefix INSTALL_TREE`. The script's sections name their files with\n"
    "TREE = path;path; the built-in script and licence are used when none is given.\n";

// The flag reports whether the open succeeded; a file that will not open yields empty text.
// Resource paths such as ":/media/..." open like any other path.
QString readFile(const QString &path, bool *ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

int usage(const QString &problem)
{
    QTextStream err(stderr);
    if (!problem.isEmpty())
        err << problem << '\n';
    err << kHelp;
    return kUsage;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The program name is dropped, so the list holds only the user's arguments.
    QStringList args = QCoreApplication::arguments().mid(1);
    // --help or -h anywhere wins over every other argument, even invalid ones.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        QTextStream(stdout) << kHelp;
        return 0;
    }

    PackOptions options;
    // By default the installer program is looked for beside this tool; --installer overrides it.
    options.installerProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/ordamex");
    // Defaults point into the program's Qt resources, so packing works without --script or --eula.
    QString scriptPath = QStringLiteral(":/media/Install.ini");
    QString eulaPath = QStringLiteral(":/media/eula.txt");
    QStringList positional;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (!arg.startsWith(QLatin1String("--"))) {
            positional.append(arg);
            continue;
        }
        // Every "--" option takes the next argument as its value, so a trailing option is reported
        // as missing its value, even when the option is unknown.
        if (i + 1 >= args.size())
            return usage(QStringLiteral("Не указано значение ") + arg);
        const QString value = args[++i];
        bool ok = true;
        if (arg == QLatin1String("--media"))
            options.media = value.toInt(&ok);
        else if (arg == QLatin1String("--size"))
            options.mediumBytes = qint64(value.toDouble(&ok) * 1024 * 1024);
        else if (arg == QLatin1String("--script"))
            scriptPath = value;
        else if (arg == QLatin1String("--eula"))
            eulaPath = value;
        else if (arg == QLatin1String("--installer"))
            options.installerProgram = value;
        else
            return usage(QStringLiteral("Неизвестный параметр ") + arg);
        // Checked after every option: ok stays true for the path options, while a non-numeric or
        // negative --media or --size is refused. Zero passes this check.
        if (!ok || options.media < 0 || options.mediumBytes < 0)
            return usage(QStringLiteral("Недопустимое значение ") + arg + QLatin1Char(' ') + value);
    }
    // Exactly two positional arguments, tree and output; anything else prints only the help.
    if (positional.size() != 2)
        return usage({});
    options.tree = positional[0];
    options.out = positional[1];

    bool ok = false;
    options.scriptTemplate = readFile(scriptPath, &ok);
    if (!ok)
        return usage(QStringLiteral("Не удалось прочитать ") + scriptPath);
    options.eula = readFile(eulaPath, &ok);
    if (!ok)
        return usage(QStringLiteral("Не удалось прочитать ") + eulaPath);

    const PackResult result = packMedia(options);
    QTextStream err(stderr);
    // An absent report means failure; result.error is printed and the tool exits with 1.
    if (!result.report) {
        err << result.error << '\n';
        return 1;
    }
    // Files in the tree that no script section names are listed as warnings and do not fail the
    // run.
    for (const QString &skipped : result.report->skipped)
        err << QStringLiteral("Не входит ни в один раздел: ") << skipped << '\n';
    QTextStream(stdout) << QStringLiteral("Носителей: %1\n").arg(result.report->media);
    return 0;
}
