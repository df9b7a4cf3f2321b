#include "prompt.h"

namespace vedolan {

UserPrompt::~UserPrompt() = default;

std::optional<CategoryChoice> UserPrompt::chooseCategory(const QString &)
{
    return std::nullopt;
}

ProgressSink::~ProgressSink() = default;

} // namespace vedolan
