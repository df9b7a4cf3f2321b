#pragma once

#include "installscript.h"
#include "pathmacros.h"

#include <QDate>
#include <QStringList>

namespace ordamex {

// What the run shows and asks; the window answers with message boxes, tests from a script.
class InstallFrontend
{
public:
    virtual ~InstallFrontend() = default;
    virtual void showStage(const QString &text) = 0;
    virtual void showFile(const QString &text) = 0;
    virtual void showProgress(int percent) = 0;
    // Lets pending window events run between two files (the cancel button among them).
    virtual void idle() = 0;
    // "Вставьте инсталляционный диск #N.": true for OK.
    virtual bool askMedium(const QString &text) = 0;
    // The abort question: true for Yes.
    virtual bool askAbort() = 0;
    virtual void tell(const QString &text, const QString &caption) = 0;
};

// What the wizard collected.
struct InstallChoices
{
    QString installFolder;
    QString engineFolder;
    QString distributionFolder;
    QStringList components; // the ticked ones, in list order
    UserData user;
    InstallScope scope = InstallScope::User;
    PlatformFolders folders;
    QDate today = QDate::currentDate();
};

enum class RunResult { Completed, NotCompleted };

// The installation run: the files of every medium, the configuration values, the menu group.
// Every file or configuration failure ends the run as not completed; files already installed
// stay. A failed menu group is reported and the run still completes.
class Installation
{
public:
    Installation(const InstallScript &script, const InstallChoices &choices,
                 InstallFrontend &frontend);

    RunResult run();
    // The cancel button: the abort question is asked before the next file.
    void requestAbort() { m_abortRequested = true; }

    // The folder a section installs into.
    QString sectionFolder(const Section &section) const;

private:
    QList<const Section *> chosenSections() const;
    QString baseOf(const Section &section) const;
    bool abortAsked();
    bool installMedium(int medium);
    bool installEntry(const Section &section, const FileEntry &entry);
    bool waitForMedium(int medium);
    bool writeConfiguration();
    void createGroup();
    int percent() const;

    const InstallScript &m_script;
    const InstallChoices &m_choices;
    InstallFrontend &m_frontend;
    qint64 m_total = 0;
    qint64 m_installed = 0;
    bool m_abortRequested = false;
    bool m_aborted = false;
};

// The name of the marker file of a medium: "Disk_ID." and the number.
QString mediumMarker(int medium);

} // namespace ordamex
