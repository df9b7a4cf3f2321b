#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace vedolan {

class Database;
class TFormDBConvertProcess;
class TMainForm;
class UserPrompt;

// "Импорт базы данных предыдущей версии..." of the menu "Сервис": the folder of an earlier
// installation is chosen, its tables are brought into the program's (empty) database with the
// usual conversion question, and the progress window shows how far it has come.
class ParadoxImportCommand : public QObject
{
    Q_OBJECT
public:
    ParadoxImportCommand(TMainForm &main, Database &db, UserPrompt &prompt);

    // Gives the menu command its handler.
    void install();
    void run();

    // The folder dialog; empty when it is cancelled. Tests put their own in its place.
    using FolderChooser = std::function<QString(const QString &start)>;
    void setFolderChooser(FolderChooser choose) { m_chooseFolder = std::move(choose); }
    TFormDBConvertProcess *progressWindow() const { return m_progress; }

private:
    TMainForm &m_main;
    Database &m_db;
    UserPrompt &m_prompt;
    TFormDBConvertProcess *m_progress;
    FolderChooser m_chooseFolder;
};

} // namespace vedolan
