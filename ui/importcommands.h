#pragma once

#include "importdialog.h"

#include "exchange/importframe.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace vedolan {

class OptionStore;
class SettingsStore;
struct Sheet;
struct SheetImportOptions;
class OrderSession;
class TMainForm;
class TZakazForm;
class UserPrompt;

// The commands of the menu "Импорт" (and of the drop-down "Импортировать детали"), the start-up
// import of a bCAD file and "Сохранить список деталей...". Every import replaces the current
// order (a spreadsheet may be appended to it instead) and ends in the order dialog, through the
// importers the command line uses too. A child of the main window.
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

    // The mapping of a spreadsheet's columns (the mapping dialog): the import's options, nothing
    // when cancelled. Tests answer it without a window.
    using SheetMapper = std::function<std::optional<SheetImportOptions>(
        QWidget *parent, const QString &path, const QStringList &sheetNames, Sheet sheet)>;

    // `profiles`: where the mapping dialog keeps its named column mappings.
    ImportCommands(TMainForm &main, OrderSession &session, TZakazForm &orderForm,
                   const SettingsStore &settings, OptionStore &profiles, UserPrompt &prompt);

    // Gives the import commands and the export their handlers.
    void install();
    void setOpenFileChooser(FileChooser chooser) { m_open = std::move(chooser); }
    void setSaveFileChooser(FileChooser chooser) { m_save = std::move(chooser); }
    void setSheetMapper(SheetMapper mapper) { m_mapper = std::move(mapper); }

    // One import of a file already chosen (ignored by the formats of a configured file).
    void importFile(ImportFormat format, const QString &path);
    // The bCAD import proper, also run at start-up for "/BCAD:<file>".
    void ImportbCADFile(const QString &path) { importFile(ImportFormat::Bcad, path); }
    // "Сохранить список деталей...".
    void N45Click();
    // "Таблица (Excel, LibreOffice, CSV)...": the file, the mapping dialog, then the import
    // that replaces the order or appends to it.
    void importSheet();

private:
    void chooseAndImport(ImportFormat format);
    QString textFile();
    ImportEnv importEnv();
    // The end of every import: the message of a failure, or the order dialog.
    void finish(const ImportOutcome &outcome);

    TMainForm &m_main;
    OrderSession &m_session;
    TZakazForm &m_orderForm;
    const SettingsStore &m_settings;
    UserPrompt &m_prompt;
    ImportParamsChooser m_chooser;
    FileChooser m_open;
    FileChooser m_save;
    SheetMapper m_mapper;
};

} // namespace vedolan
