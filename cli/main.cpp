// The full command line: every command. The program in front of it (front.cpp) runs the plain
// calculations itself and hands everything else to this one.
#include "clicommands.h"
#include "programrun.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstring>
#include <memory>

int main(int argc, char *argv[])
{
    vedolan::cli::prepareProcess();
    // Maps are drawn with fonts, which need a GUI application (no window is ever shown); the
    // other commands start faster without one.
    bool maps = false;
    for (int i = 1; i < argc; ++i)
        maps = maps || std::strcmp(argv[i], "--maps") == 0 ||
               std::strcmp(argv[i], "--maps-text") == 0 || std::strcmp(argv[i], "--pdf") == 0;
    std::unique_ptr<QCoreApplication> app;
    if (maps) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    return vedolan::cli::runCommand(vedolan::cli::run);
}
