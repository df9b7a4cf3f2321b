#include "prompt.h"

namespace vedolan {

QuestionAsker::~QuestionAsker() = default;
CategoryChooser::~CategoryChooser() = default;
ImportChooser::~ImportChooser() = default;

void tellAll(UserPrompt &prompt, const Notices &notices)
{
    for (const Notice &n : notices)
        prompt.tell(n.text, n.caption, n.icon);
}

PasswordSource::~PasswordSource() = default;

ProgressSink::~ProgressSink() = default;

} // namespace vedolan
