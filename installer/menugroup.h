#pragma once

#include "pathmacros.h"

#include <QList>
#include <QString>

#include <optional>

namespace ordamex {

struct MenuItem
{
    QString program; // absolute path of the program the item starts
    QString title;
};

// The program group as a sub-menu of the desktop's Applications menu: a .menu file that merges
// into the menu, a .directory file with the group's name and one .desktop entry per item. The
// files are named after the group, so installing again replaces them. Returns the file that
// could not be written.
std::optional<QString> createMenuGroup(const QString &groupName, const QList<MenuItem> &items,
                                       InstallScope scope);

// The id the group's files carry: "ordamex-" and a short hash of the name.
QString menuGroupId(const QString &groupName);

} // namespace ordamex
