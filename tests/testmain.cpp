// Every test program runs in a temporary home: HOME and the XDG folders point into a folder that
// is removed at the end, so no test reads or writes the real home of the user.
#ifdef VEDOLAN_WIDGET_TESTS
#include <QApplication>
#else
#include <QGuiApplication>
#endif
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QTemporaryDir home;
    const QByteArray root = QFile::encodeName(home.path());
    for (const char *sub : {"/config", "/data", "/etc", "/cache", "/runtime"})
        QDir().mkpath(home.path() + QLatin1String(sub));
    // Qt wants the runtime folder private to the user.
    QFile::setPermissions(home.path() + QLatin1String("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CONFIG_DIRS", root + "/etc");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    qunsetenv("VEDOLAN_DB");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

#ifdef VEDOLAN_WIDGET_TESTS
    QApplication app(argc, argv); // windows
#else
    QGuiApplication app(argc, argv); // maps and labels are drawn with fonts
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
