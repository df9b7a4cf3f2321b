#pragma once

#include "core/database.h"
#include "core/prompt.h"
#include "core/zakaz.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <ostream>

#include <gtest/gtest.h>

// Texts in test failures as text.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace vedolan::test {

// A prompt that answers from a script and records every question and message.
class ScriptedPrompt : public UserPrompt, public CategoryChooser
{
public:
    struct Shown
    {
        QString text;
        QString caption;
    };

    std::deque<Answer> answers; // taken in order; an empty script answers No
    std::optional<CategoryChoice> category;
    QList<Shown> questions;
    QList<Shown> messages;

    Answer ask(const QString &text, const QString &caption, Buttons) override;
    void tell(const QString &text, const QString &caption, Icon) override;
    std::optional<CategoryChoice> chooseCategory(const QString &) override { return category; }
};

// The passwords typed when a server asks, in order (none left: cancelled), and for each asking
// whether the one before was wrong.
class ScriptedPasswords : public PasswordSource
{
public:
    std::deque<QString> passwords;
    QList<bool> passwordAsks;
    std::optional<QString> askServerPassword(const QString &, bool wrongBefore) override
    {
        passwordAsks.append(wrongBefore);
        if (passwords.empty())
            return std::nullopt;
        const QString typed = passwords.front();
        passwords.pop_front();
        return typed;
    }
};

// Records what the progress window would show.
class RecordingProgress : public ProgressSink
{
public:
    QString text;
    int maximum = -1;
    int steps = 0;
    bool finished = false;
    void start(const QString &t, int max) override
    {
        text = t;
        maximum = max;
    }
    void step() override { ++steps; }
    void finish() override { finished = true; }
};

// An order "Кухня" № 12 of 10.01.2025 in "ЛДСП" on a sheet of this size, maximum cut 3000.
TZakaz namedOrder(int height, int width);
// A detail "Д" of this size and count.
TDetailInfo plainDetail(int height, int width, int count, bool texture = false);

// A folder under the test's temporary home.
QString freshFolder(const QString &name);
// Runs SQL statements on one table file (creating it), for fixtures of old layouts.
void execOnFile(const QString &path, const QStringList &statements);
// Column names of a table file, in order.
QStringList columnsOf(const QString &path, const QString &table);
QList<QVariantList> rowsOf(const QString &path, const QString &sql);
// Creates every table file of a current database in the folder.
void createCurrentDatabase(const QString &folder);
// The same with an order table that lacks the two band allowances: a database of the layout
// before the upgrade step X, which opening asks to convert.
void createDatabaseBeforeX(const QString &folder);

// A fresh empty database of the kind: a new folder, or a new database on the test server (its
// URI). The server is the throwaway one that ./test.sh starts; VEDOLAN_TEST_PG holds the URI of
// its maintenance database. Without it a server test fails when CI is set and is skipped when a
// test program is run by hand; then this gives an empty text.
QString freshDatabase(DatabaseKind kind);
// Whether server tests can run; skips (or fails under CI) the calling test when not.
bool serverAvailable();
// The role of the test server that must log in with a password (the server trusts every other
// local user), and that password.
inline constexpr const char *kPasswordRole = "vedolan_pw";
inline constexpr const char *kPasswordOfRole = "only-for-tests";
// The URI of a server database for another user.
QString withUser(const QString &uri, const QString &user);
// Runs statements on the test server's maintenance database as its owner.
void onTestServer(const QStringList &statements);

// A fixture whose tests run once on each kind of database.
class OnBothKinds : public ::testing::TestWithParam<DatabaseKind>
{
protected:
    void SetUp() override
    {
        if (GetParam() == DatabaseKind::Server && !serverAvailable())
            GTEST_SKIP() << "no test server (VEDOLAN_TEST_PG); ./test.sh starts one";
    }
};

// A fixture on each kind of database with a fresh database, opened before every test.
class OnOpenDatabase : public OnBothKinds
{
protected:
    void SetUp() override
    {
        OnBothKinds::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(db.OpenDatabase(prompt));
    }
    bool onServer() const { return GetParam() == DatabaseKind::Server; }

    ScriptedPrompt prompt;
    QString location = freshDatabase(GetParam());
    Database db{location};
};

std::string kindName(const ::testing::TestParamInfo<DatabaseKind> &info);

// What a program of the system (pdftotext, pdfimages, ...) writes on its standard output with
// these arguments: nothing when it is not installed, an empty text when it failed.
std::optional<QString> toolOutput(const QString &program, const QStringList &args);

} // namespace vedolan::test

// Runs the tests of a fixture derived from OnBothKinds on a folder and on a server.
#define VEDOLAN_ON_BOTH_KINDS(Fixture)                                                             \
    INSTANTIATE_TEST_SUITE_P(                                                                      \
        , Fixture,                                                                                 \
        ::testing::Values(::vedolan::DatabaseKind::Folder, ::vedolan::DatabaseKind::Server),       \
        ::vedolan::test::kindName)
