/*
 * Carries out an install script for the user's choices. run drives the stages in order. It sums
 * the file sizes of the common section and the chosen components, then installs their files medium
 * by medium, waiting for each later medium's marker file. Next it writes the configuration values,
 * and finally the menu group. A stop request is acted on only inside abortAsked, which asks the
 * frontend to confirm; once confirmed, every later check fails and the file stage ends as
 * NotCompleted.
 */
#include "installation.h"

#include "configstore.h"
#include "fileinstall.h"
#include "menugroup.h"
#include "messages.h"

#include <QDir>
#include <QFileInfo>

namespace ordamex {

QString mediumMarker(int medium)
{
    // For example, medium 2 gives Disk_ID.2, which is looked for in the distribution folder.
    return QStringLiteral("Disk_ID.") + QString::number(medium);
}

Installation::Installation(const InstallScript &script, const InstallChoices &choices,
                           InstallFrontend &frontend)
    : m_script(script), m_choices(choices), m_frontend(frontend)
{
}

QList<const Section *> Installation::chosenSections() const
{
    // The common section is always included and comes first; chosen components follow in script
    // order.
    QList<const Section *> sections{&m_script.common};
    for (const Section &section : m_script.components)
        if (m_choices.components.contains(section.name))
            sections.append(&section);
    return sections;
}

QString Installation::baseOf(const Section &section) const
{
    // Only the engine section is based on the engine folder.
    return &section == m_script.engine() ? m_choices.engineFolder : m_choices.installFolder;
}

QString Installation::sectionFolder(const Section &section) const
{
    // The database engine's PATH already named its folder (the default of the folder field).
    if (&section == m_script.engine())
        return m_choices.engineFolder;
    const QString base = baseOf(section);
    return folderBelow(base, expandPath(section.path, base, m_choices.folders));
}

int Installation::percent() const
{
    // For example, 3 of 4 bytes installed gives 75, and a script whose sizes sum to zero reports
    // 100.
    return m_total > 0 ? int(m_installed * 100 / m_total) : 100;
}

bool Installation::abortAsked()
{
    // A confirmed abort holds for all later calls. A pending request asks the user once; if they
    // decline, the request is dropped and work goes on.
    if (m_aborted)
        return true;
    if (!m_abortRequested)
        return false;
    if (m_frontend.askAbort()) {
        m_frontend.tell(msg::notCompleted(), msg::infoCaption());
        m_aborted = true;
    }
    m_abortRequested = false;
    return m_aborted;
}

RunResult Installation::run()
{
    m_frontend.showStage(msg::stagePreparing());
    const QList<const Section *> sections = chosenSections();
    // The last medium that holds a file of the chosen sections: the run goes on to it even when
    // the sizes of the script add up early, so that no file is silently left out.
    int lastMedium = 1;
    m_total = 0;
    m_installed = 0;
    for (const Section *section : sections)
        for (int medium = 0; medium < section->media.size(); ++medium)
            for (const FileEntry &entry : section->media[medium]) {
                m_total += entry.size;
                // Media indices are 0-based while medium numbers are 1-based, so a file at index 2
                // makes medium 3 the last.
                lastMedium = qMax(lastMedium, medium + 1);
            }
    m_frontend.showProgress(0);

    m_frontend.showStage(msg::stageFiles());
    for (int medium = 1; medium <= lastMedium; ++medium) {
        // Medium 1 is taken to be present; only later media are waited for.
        if (medium > 1 && !waitForMedium(medium))
            return RunResult::NotCompleted;
        if (!installMedium(medium))
            return RunResult::NotCompleted;
    }

    m_frontend.showStage(msg::stageConfiguration());
    if (!writeConfiguration())
        return RunResult::NotCompleted;

    m_frontend.showStage(msg::stageMenu());
    createGroup();
    m_frontend.showProgress(100);
    return RunResult::Completed;
}

bool Installation::installMedium(int medium)
{
    // value() yields an empty list for a section with fewer media, so that section is skipped for
    // this medium.
    for (const Section *section : chosenSections())
        for (const FileEntry &entry : section->media.value(medium - 1))
            if (!installEntry(*section, entry))
                return false;
    return true;
}

bool Installation::waitForMedium(int medium)
{
    const QString marker = m_choices.distributionFolder + QLatin1Char('/') + mediumMarker(medium);
    // A declined prompt only records a request; the next pass of the loop lets abortAsked confirm
    // it.
    while (!QFileInfo::exists(marker)) {
        if (abortAsked())
            return false;
        if (!m_frontend.askMedium(msg::insertMedium(medium)))
            requestAbort();
    }
    // Checked once more so that a request still pending when the marker appears is asked about.
    return !abortAsked();
}

bool Installation::installEntry(const Section &section, const FileEntry &entry)
{
    const QString target = folderBelow(sectionFolder(section), entry.destination);
    const QString folder = QFileInfo(target).path();
    m_frontend.showFile(msg::creatingFile(target));
    m_frontend.idle();
    if (abortAsked())
        return false;
    // Relative folders are not created. A folder failure sets m_aborted, so every later abortAsked
    // returns true.
    if (QDir::isAbsolutePath(folder) && !QDir().mkpath(folder)) {
        m_frontend.tell(msg::folderFailed(folder), msg::folderFailedCaption());
        m_aborted = true;
        return false;
    }
    const QString source = m_choices.distributionFolder + QLatin1Char('/') + entry.source;
    const unsigned failures = entry.kind == EntryKind::Compressed
                                  ? installCompressed(source, target)
                                  : installPlain(source, target);
    if (failures) {
        m_frontend.tell(msg::fileFailed(target, source, failureText(failures)),
                        msg::fileFailedCaption());
        return false;
    }
    // Progress counts only entries that were installed successfully.
    m_installed += entry.size;
    m_frontend.showProgress(percent());
    return true;
}

bool Installation::writeConfiguration()
{
    const UserData &user = m_choices.user;
    for (const Section *section : chosenSections()) {
        for (const QString &line : section->registry) {
            const RegistryValue value = parseRegistryValue(line);
            // An unusable root or key path gives no location, and the message then names the raw
            // script line.
            const auto location = configLocation(value.root, value.keyPath, m_choices.scope);
            const QString data =
                expandData(value.data, baseOf(*section), m_choices.folders, user, m_choices.today);
            if (!location || !writeConfigValue(*location, value.name, data)) {
                m_frontend.tell(msg::configFailed(location ? location->file : line),
                                msg::configFailedCaption());
                return false;
            }
        }
    }
    return true;
}

void Installation::createGroup()
{
    if (m_script.groupName.isEmpty())
        return;
    // Each item's command is placed below its own section's folder.
    QList<MenuItem> items;
    for (const Section *section : chosenSections())
        for (const GroupItem &item : section->groupItems)
            items.append({folderBelow(sectionFolder(*section), item.command), item.title});
    if (createMenuGroup(m_script.groupName, items, m_choices.scope))
        m_frontend.tell(msg::groupFailed(), msg::groupFailedCaption());
}

} // namespace ordamex
