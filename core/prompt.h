#pragma once

#include <QString>

#include <optional>

namespace vedolan {

enum class Answer { Yes, No, Cancel, Ok };
enum class Buttons { Ok, YesNo, YesNoCancel };
enum class Icon { Warning, Question, Information, Error };

// A product category chosen in the category selection dialog.
struct CategoryChoice
{
    int id = 0;
    QString name;
};

// How the core asks the user and tells them something. The desktop program answers with message
// boxes, the command-line program from its options, tests from a script. "\r" in a text is a line
// break.
class UserPrompt
{
public:
    virtual ~UserPrompt();
    virtual Answer ask(const QString &text, const QString &caption, Buttons buttons) = 0;
    virtual void tell(const QString &text, const QString &caption, Icon icon) = 0;
    // The category selection dialog ("Сохранение изделия") for a product of this name; nothing
    // when it is cancelled.
    virtual std::optional<CategoryChoice> chooseCategory(const QString &productName);
};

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
