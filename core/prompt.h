#pragma once

#include "dberror.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vedolan {

enum class Answer { Yes, No, Cancel, Ok };
enum class Buttons { Ok, YesNo, YesNoCancel };
// The closing button of the import parameters dialog: "&OK", or "&Далее" when another choice
// follows. Either closes it with OK.
enum class ChoiceButton { Ok, Next };

// A product category chosen in the category selection dialog.
struct CategoryChoice
{
    int id = 0;
    QString name;
};

// A question to the user, answered by a message box in the window, by an option on the command
// line, by a script in tests. "\r" in a text is a line break. This is all the layers below the
// window and the command line may ask: what they have to tell comes back with their result.
class QuestionAsker
{
public:
    virtual ~QuestionAsker();
    virtual Answer ask(const QString &text, const QString &caption, Buttons buttons) = 0;
};

// The window's and the command line's own way to the user: questions, and the messages the
// layers below return (tellAll).
class UserPrompt : public QuestionAsker
{
public:
    virtual void tell(const QString &text, const QString &caption, Icon icon) = 0;
};

// The answers to a save or a delete that found the stored order saved meanwhile by another
// workstation: write the own data all the same, open the stored order (the own version is kept in
// a file), or leave everything as it is.
enum class ConflictChoice { Overwrite, OpenStored, Cancel };

// Where that answer comes from: a message box with the three buttons in the window, a script in
// tests.
class ConflictResolver
{
public:
    virtual ~ConflictResolver();
    virtual ConflictChoice resolveConflict(const QString &text, const QString &caption) = 0;
};

// Where the product category of "Сохранить как изделие..." comes from: the category selection
// dialog ("Сохранение изделия") in the window, a script in tests.
class CategoryChooser
{
public:
    virtual ~CategoryChooser();
    // The category for a product of this name; nothing when the choice is cancelled.
    virtual std::optional<CategoryChoice> chooseCategory(const QString &productName) = 0;
};

// The import parameters dialog ("Параметры импорта") of the imports that offer a choice.
class ImportChooser
{
public:
    virtual ~ImportChooser();
    // The prompt over a list of entries in the order given; the entry picked (empty for an empty
    // list), nothing on Cancel.
    virtual std::optional<QString>
    chooseImportEntry(const QString &prompt, const QStringList &entries, ChoiceButton button) = 0;
};

// Where the password of a database server comes from when the server asks for one that libpq's
// own places (PGPASSWORD, PGPASSFILE, ~/.pgpass) do not hold: the desktop program's password
// window, a test's script. The command line has none.
class PasswordSource
{
public:
    virtual ~PasswordSource();
    // The password for the server named by where; again after a wrong one. Nothing when the
    // user cancels.
    virtual std::optional<QString> askServerPassword(const QString &where, bool wrongBefore) = 0;
};

// A message for the user, in a message box of the window or on the command line's output.
struct Notice
{
    QString text;
    QString caption;
    Icon icon = Icon::Information;
};
// The messages an operation returns, to be told by the window or the command line in this order.
using Notices = std::vector<Notice>;
void tellAll(UserPrompt &prompt, const Notices &notices);

// What an operation returns: its result, and the messages the user is still to see (a failure's
// with its caption, a success's), which the window or the command line tells.
template <typename T = std::monostate> struct Reported
{
    Reported() = default;
    Reported(DbResult<T> result, Notices notices = {})
        : result(std::move(result)), notices(std::move(notices))
    {
    }
    // A failure with nothing more to tell than what its caller makes of it.
    Reported(DbError error) : result(std::move(error)) {}

    DbResult<T> result;
    Notices notices;

    explicit operator bool() const { return result.ok(); }
};
// Tells what an operation returned to the user, in its order; whether the operation succeeded.
template <typename T> bool tellOutcome(UserPrompt &prompt, const Reported<T> &reported)
{
    tellAll(prompt, reported.notices);
    return bool(reported);
}

// How a failure, or a refusal's message, is told.
Notice noticeOf(const DbError &error);
// Tells the failure of a call, or the message of its refusal, when it has one; whether the call
// succeeded.
template <typename T> bool tellFailure(UserPrompt &prompt, const DbResult<T> &result)
{
    if (!result.ok() && result.error().isError())
        tellAll(prompt, {noticeOf(result.error())});
    return result.ok();
}

// The progress window of long operations (the database upgrade, repair).
class ProgressSink
{
public:
    virtual ~ProgressSink();
    virtual void start(const QString &text, int maximum) = 0;
    virtual void step() = 0;
    virtual void finish() = 0;
};

} // namespace vedolan
