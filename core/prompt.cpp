/*
 * Gives the prompt interfaces their virtual destructors. tellAll shows each notice in order, and
 * noticeOf turns an error into a notice, falling back to the standard error caption.
 */
#include "prompt.h"

#include "messages.h"

namespace vedolan {

QuestionAsker::~QuestionAsker() = default;
CategoryChooser::~CategoryChooser() = default;
ImportChooser::~ImportChooser() = default;
ConflictResolver::~ConflictResolver() = default;

void tellAll(UserPrompt &prompt, const Notices &notices)
{
    for (const Notice &n : notices)
        prompt.tell(n.text, n.caption, n.icon);
}

Notice noticeOf(const DbError &error)
{
    return {error.text(), error.caption.isEmpty() ? msg::errorCaption() : error.caption,
            error.icon};
}

PasswordSource::~PasswordSource() = default;

ProgressSink::~ProgressSink() = default;

} // namespace vedolan
