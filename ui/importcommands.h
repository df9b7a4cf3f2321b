#pragma once

#include "importdialog.h"

#include "exchange/importframe.h"

#include <QObject>
#include <QStringList>

#include <functional>

class QWidget;

namespace vedolan {

class SettingsStore;
class OrderSession;
class TMainForm;
class TZakazForm;
class UserPrompt;

// The commands of the menu "Импорт" (and of the drop-down "Импортировать детали"), the start-up
// import of a bCAD file and "Сохранить список деталей...". Every import replaces the current
// order and ends in the order dialog, through the importers the command line uses too. A child
// of the main window.
class ImportCommands : public QObject
{
    Q_OBJECT
public:
    // The file dialogs: the chosen path (empty when cancelled) and, through `filter`, the index of
    // the filter chosen. Tests answer them without a window.
    struct FileRequest
    {
        QString title;
        QStringList filters;
        int selectedFilter = 0;
        QString defaultSuffix;
        QString proposedPath; // the save dialog only
    };
    using FileChooser =
        std::function<QString(QWidget *parent, const FileRequest &request, int *filter)>;

    ImportCommands(TMainForm &main, OrderSession &session, TZakazForm &orderForm,
                   const SettingsStore &settings, UserPrompt &prompt);

    // Gives the import commands and the export their handlers.
    void install();
    void setOpenFileChooser(FileChooser chooser) { m_open = std::move(chooser); }
    void setSaveFileChooser(FileChooser chooser) { m_save = std::move(chooser); }

    // One import of a file already chosen (ignored by the formats of a configured file).
    void importFile(ImportFormat format, const QString &path);
    // The bCAD import proper, also run at start-up for "/BCAD:<file>".
    void ImportbCADFile(const QString &path) { importFile(ImportFormat::Bcad, path); }
    // "Сохранить список деталей...".
    void N45Click();

private:
    void chooseAndImport(ImportFormat format);
    QString textFile();

    TMainForm &m_main;
    OrderSession &m_session;
    TZakazForm &m_orderForm;
    const SettingsStore &m_settings;
    UserPrompt &m_prompt;
    ImportParamsChooser m_chooser;
    FileChooser m_open;
    FileChooser m_save;
};

} // namespace vedolan
