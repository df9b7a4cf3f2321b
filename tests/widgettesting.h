#pragma once

// Helpers shared by the tests that drive windows.

#include "testsupport.h"

#include "ui/mainwindow.h"
#include "ui/startup.h"
#include "ui/tipwindow.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace vedolan::test {

// Options of a started program that waits for no window: a database folder of its own (through
// VEDOLAN_DB), a tips file that does not exist and no password.
inline Startup::Options quietStartup()
{
    qputenv("VEDOLAN_DB", QFile::encodeName(freshFolder(QStringLiteral("db"))));
    Startup::Options options;
    options.tipsFile = freshFolder(QStringLiteral("tips")) + QStringLiteral("/Tips.txt");
    options.askPassword = [](const QString &) { return true; }; // never waits for a window
    options.environment = QProcessEnvironment::systemEnvironment();
    return options;
}

// A started program on a database of its own: its main window on the screen and the tip of the
// day, which comes up once the window is shown, closed again.
class StartedProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Startup::Options options = quietStartup();
        adjust(options);
        startup = std::make_unique<Startup>(prompt, std::move(options));
        ASSERT_TRUE(startup->run());
        window = startup->mainWindow();
        QTRY_VERIFY(startup->tipWindow()->isVisible());
        startup->tipWindow()->close();
    }
    void TearDown() override
    {
        startup.reset();
        qunsetenv("VEDOLAN_DB");
    }
    // What a test's start differs in.
    virtual void adjust(Startup::Options &) {}

    ScriptedPrompt prompt;
    std::unique_ptr<Startup> startup;
    TMainForm *window = nullptr;
};

inline QStringList texts(const QList<ScriptedPrompt::Shown> &shown)
{
    QStringList list;
    for (const auto &s : shown)
        list.append(s.text);
    return list;
}

// Runs the step on the modal dialog of type D once it is up (the command that opens it runs
// right after this call).
template <typename D> void whenShown(std::function<void(D *)> step)
{
    QTimer::singleShot(0, [step] {
        auto *dialog = qobject_cast<D *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        step(dialog);
    });
}

// Where a window's picture goes when VEDOLAN_SHOTS names a folder (for looking at a layout).
inline void shoot(QWidget &window, const char *name)
{
    const QString folder = qEnvironmentVariable("VEDOLAN_SHOTS");
    if (!folder.isEmpty())
        window.grab().save(folder + QLatin1Char('/') + QLatin1String(name) +
                           QStringLiteral(".png"));
}

// The sheets of a PDF file as their media boxes say: true for a landscape sheet.
inline QList<bool> pdfLandscapeSheets(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString pdf = QString::fromLatin1(file.readAll());
    QList<bool> sheets;
    static const QRegularExpression page(
        QStringLiteral("/Type /Page\\b[^>]*?/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"));
    for (auto it = page.globalMatch(pdf); it.hasNext();) {
        const auto m = it.next();
        sheets.append(m.captured(1).toDouble() > m.captured(2).toDouble());
    }
    return sheets;
}

} // namespace vedolan::test
