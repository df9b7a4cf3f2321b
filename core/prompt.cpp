#include "prompt.h"

namespace vedolan {

UserPrompt::~UserPrompt() = default;

std::optional<CategoryChoice> UserPrompt::chooseCategory(const QString &)
{
    return std::nullopt;
}

std::optional<QString> UserPrompt::askServerPassword(const QString &, bool)
{
    return std::nullopt;
}

ProgressSink::~ProgressSink() = default;

} // namespace vedolan
