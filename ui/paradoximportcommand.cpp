/*
 * Provides the menu command that imports an earlier installation's database. It asks for a folder,
 * clears leftover staging folders, runs the import with the progress window, tells every notice,
 * and on success reports the counts of orders and skipped records.
 */
#include "paradoximportcommand.h"

#include "dbprogresswindow.h"
#include "mainwindow.h"

#include "core/database.h"
#include "core/prompt.h"
#include "core/stagingfolder.h"
#include "paradox/paradoximport.h"

#include <QDir>
#include <QFileDialog>

namespace vedolan {

ParadoxImportCommand::ParadoxImportCommand(TMainForm &main, Database &db, UserPrompt &prompt)
    : QObject(&main), m_main(main), m_db(db), m_prompt(prompt),
      m_progress(new TFormDBConvertProcess(&main))
{
    // The default chooser is the real folder dialog; setFolderChooser can replace it.
    m_chooseFolder = [this](const QString &start) {
        return QFileDialog::getExistingDirectory(
            &m_main, QStringLiteral("Выбор папки базы данных предыдущей версии"), start);
    };
}

void ParadoxImportCommand::install()
{
    m_main.setCommand(ActionId::DbImportOld, [this] { run(); });
}

void ParadoxImportCommand::run()
{
    // The dialog starts in the current database folder, or in the home folder when none is set.
    const QString start = m_db.folder().isEmpty() ? QDir::homePath() : m_db.folder();
    const QString folder = m_chooseFolder(start);
    if (folder.isEmpty())
        return;
    // Leftover staging folders beside the database are swept before a new import creates its own.
    sweepStagingFolders(m_db.folder());
    const Reported<ParadoxImportResult> outcome =
        importParadoxDatabase(folder, m_db, m_prompt, m_progress);
    // Notices are told before the result is checked, so a failed import still shows what it
    // collected.
    tellAll(m_prompt, outcome.notices);
    const DbResult<ParadoxImportResult> &imported = outcome.result;
    if (!imported)
        return;
    m_prompt.tell(QStringLiteral("База данных предыдущей версии перенесена.\rЗаказов: %1, "
                                 "пропущено поврежденных записей: %2.")
                      .arg(imported->copied.orders)
                      .arg(imported->skipped),
                  paradoxmsg::caption(), Icon::Information);
}

} // namespace vedolan
