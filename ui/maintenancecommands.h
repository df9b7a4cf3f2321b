#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace vedolan {

class Database;
class TFormDBConvertProcess;
class TMainForm;
class UserPrompt;

// The commands of the menu "Сервис" that act on the database as a whole: "Архивировать данные",
// "Восстановить" (from an archive), "Восстановить базы данных" (repair) and "Размещение базы
// данных...". The sequences themselves are those of the command line.
class MaintenanceCommands : public QObject
{
    Q_OBJECT
public:
    // The folder chosen with this title, starting at start; empty when cancelled.
    using FolderChoice = std::function<QString(const QString &title, const QString &start)>;

    MaintenanceCommands(TMainForm &main, Database &db, UserPrompt &prompt);

    // Gives the commands their handlers and hints.
    void install();
    // Tests choose the folder without the dialog.
    void setFolderChoice(FolderChoice choice) { m_choose = std::move(choice); }
    TFormDBConvertProcess *progressWindow() const { return m_progress; }

    void N13Click(); // archive
    void N14Click(); // restore
    void N50Click(); // repair
    void N47Click(); // relocation

private:
    TMainForm &m_main;
    Database &m_db;
    UserPrompt &m_prompt;
    TFormDBConvertProcess *m_progress;
    FolderChoice m_choose;
    QString m_archiveFolder; // the folder chosen last, where the next choice starts
};

} // namespace vedolan
