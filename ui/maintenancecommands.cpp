/*
 * Carries out the whole-database commands of the main window: each handler joins a folder choice,
 * the database and one shared progress window to a maintenance routine, then passes the routine's
 * notices to the user prompt. install binds each command id to its member handler through the main
 * window and sets its hints. Archive and restore share the last folder chosen, so each dialog
 * starts where the previous one ended. The folder choice is a replaceable function, a directory
 * dialog by default.
 */
#include "maintenancecommands.h"

#include "dbprogresswindow.h"
#include "mainwindow.h"

#include "core/database.h"
#include "core/stagingfolder.h"
#include "maintenance/archive.h"
#include "maintenance/maintenancemessages.h"
#include "maintenance/relocation.h"
#include "maintenance/repair.h"
#include "settings/settingkeys.h"
#include "settings/settingsstore.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>

namespace vedolan {

// The progress window has the main window as its parent and goes with it; the default folder
// choice is a directory dialog over the main window, and the archive folder starts in the home
// folder.
MaintenanceCommands::MaintenanceCommands(TMainForm &main, Database &db, UserPrompt &prompt)
    : QObject(&main), m_main(main), m_db(db), m_prompt(prompt),
      m_progress(new TFormDBConvertProcess(&main)),
      m_choose([this](const QString &title, const QString &start) {
          return QFileDialog::getExistingDirectory(&m_main, title, start);
      }),
      m_archiveFolder(QDir::homePath())
{
}

void MaintenanceCommands::install()
{
    const struct
    {
        ActionId id;
        QString hint;
        void (MaintenanceCommands::*handler)();
    } commands[] = {
        {ActionId::ArchiveSave, QStringLiteral("Создать архивную копию баз данных"),
         &MaintenanceCommands::N13Click},
        {ActionId::ArchiveRestore, QStringLiteral("Восстановить базы данных из архива"),
         &MaintenanceCommands::N14Click},
        {ActionId::DbRepair, QString(), &MaintenanceCommands::N50Click},
        {ActionId::DbLocation, QStringLiteral("Размещение баз данных"),
         &MaintenanceCommands::N47Click},
    };
    for (const auto &c : commands) {
        // The repair row has an empty hint, so its status tip and tool tip keep what the action
        // table gave them.
        if (!c.hint.isEmpty()) {
            m_main.action(c.id)->setStatusTip(c.hint);
            m_main.action(c.id)->setToolTip(c.hint);
        }
        // The member pointer is captured by value, so the bound command calls that method on this
        // object.
        m_main.setCommand(c.id, [this, handler = c.handler] { (this->*handler)(); });
    }
}

void MaintenanceCommands::N13Click()
{
    // tellOutcome reports a failed exclusive open and returns false, which stops the command
    // before any dialog is shown.
    if (!tellOutcome(m_prompt, m_db.CanOpenExclusive(msg::archiveBusy())))
        return;
    const QString folder = m_choose(msg::archiveFolderTitle(), m_archiveFolder);
    if (folder.isEmpty())
        return;
    // Remembered only after a real choice, so a cancelled dialog keeps the previous start folder.
    m_archiveFolder = folder;
    tellAll(m_prompt, archiveDatabase(m_db, folder, m_prompt, m_progress).notices);
}

void MaintenanceCommands::N14Click()
{
    if (!tellOutcome(m_prompt, m_db.CanOpenExclusive(msg::restoreBusy())))
        return;
    const QString folder = m_choose(msg::restoreFolderTitle(), m_archiveFolder);
    if (folder.isEmpty())
        return;
    m_archiveFolder = folder;
    // The restore outcome drives the reopening below; the restore's own notices are told first,
    // then those of reopening.
    const RestoreOutcome restore = restoreDatabase(m_db, folder, m_prompt, m_progress);
    tellAll(m_prompt, restore.restored.notices);
    tellAll(m_prompt, reopenRestored(m_db, restore, m_prompt).notices);
}

void MaintenanceCommands::N50Click()
{
    // Leftover staging folders are swept from the database folder before the damaged tables are
    // recovered and rebuilt.
    sweepStagingFolders(m_db.folder());
    const Reported<> recovered = recoverDamagedTables(m_db);
    tellAll(m_prompt, recovered.notices);
    // The rebuild works on the tables the recovery returned and takes the ReserveEdit_Days
    // setting.
    tellAll(m_prompt, rebuildTables(m_db, recovered.result, m_prompt, m_progress,
                                    m_main.settings().intValue(setting::ReserveEdit_Days))
                          .notices);
}

void MaintenanceCommands::N47Click()
{
    // Starts in the current database folder, or in the home folder when the database has none.
    const QString folder = m_choose(msg::relocationFolderTitle(),
                                    m_db.folder().isEmpty() ? QDir::homePath() : m_db.folder());
    if (folder.isEmpty())
        return;
    // The sweep happens only once a target folder was chosen; a cancelled dialog leaves everything
    // untouched.
    sweepStagingFolders(m_db.folder());
    tellAll(m_prompt, relocateDatabase(folder, ConfigScope::MachineOrUser).notices);
}

} // namespace vedolan
