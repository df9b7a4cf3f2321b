/*
 * Binds the import commands and the saving of the detail list to main-window actions. Each import
 * chooses a file, runs runImport or runSheetImport on the session's order with an ImportEnv, and
 * passes the outcome to finish. On success, finish marks the order edited and opens the order
 * dialog by triggering the edit action. The file dialogs and the sheet-mapping dialog are
 * std::function members. Sheet import reads the file once for the mapping dialog and again for the
 * import.
 */
#include "importcommands.h"

#include "mainwindow.h"
#include "orderdialog.h"
#include "ordersession.h"
#include "sheetimportdialog.h"

#include "core/messages.h"
#include "exchange/detaillistexport.h"
#include "exchange/sheetimport.h"
#include "settings/settingsstore.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>

namespace vedolan {

namespace {

// The standard file dialogs; Qt's filters are "caption (patterns)".
QString fileDialog(QWidget *parent, const ImportCommands::FileRequest &r, int *filter,
                   QFileDialog::AcceptMode mode)
{
    // Open mode accepts only existing files. A selected filter index out of range selects an empty
    // filter name, and a filter not found in the list gives -1. An empty result means cancel to
    // every caller.
    QFileDialog dialog(parent, r.title);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    dialog.setNameFilters(r.filters);
    dialog.selectNameFilter(r.filters.value(r.selectedFilter));
    dialog.setDefaultSuffix(r.defaultSuffix);
    if (!r.proposedPath.isEmpty())
        dialog.selectFile(r.proposedPath);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    if (filter)
        *filter = int(r.filters.indexOf(dialog.selectedNameFilter()));
    return dialog.selectedFiles().first();
}

const QString kChooseFile = QStringLiteral("Выбор файла");

QStringList textFilters()
{
    return {QStringLiteral("Текстовый файл (*.txt)"), QStringLiteral("Все файлы (*)")};
}

} // namespace

ImportCommands::ImportCommands(TMainForm &main, OrderSession &session, TZakazForm &orderForm,
                               const SettingsStore &settings, OptionStore &profiles,
                               UserPrompt &prompt)
    : QObject(&main), m_main(main), m_session(session), m_orderForm(orderForm),
      m_settings(settings), m_prompt(prompt), m_chooser(&main),
      m_open([](QWidget *parent, const FileRequest &r, int *filter) {
          return fileDialog(parent, r, filter, QFileDialog::AcceptOpen);
      }),
      m_save([](QWidget *parent, const FileRequest &r, int *filter) {
          return fileDialog(parent, r, filter, QFileDialog::AcceptSave);
      }),
      m_mapper([&profiles](QWidget *parent, const QString &path, const QStringList &sheetNames,
                           Sheet sheet) -> std::optional<SheetImportOptions> {
          SheetImportDialog dialog(path, sheetNames, std::move(sheet), profiles, parent);
          if (dialog.exec() != QDialog::Accepted)
              return std::nullopt;
          return dialog.options();
      })
{
}

void ImportCommands::install()
{
    // The lambda copies format through an init-capture, because C++17 lambdas cannot capture
    // structured bindings.
    const std::pair<ActionId, ImportFormat> commands[] = {
        {ActionId::ImportKomandor, ImportFormat::Komandor},
        {ActionId::ImportFormattedText, ImportFormat::Formatted},
        {ActionId::ImportTextList, ImportFormat::Text},
        {ActionId::ImportBazis, ImportFormat::Bazis},
        {ActionId::ImportBcad, ImportFormat::Bcad},
        {ActionId::ImportSolidEdge, ImportFormat::Solid},
        {ActionId::Import3DConstructor, ImportFormat::Kmr},
        {ActionId::ImportBatch, ImportFormat::Batch},
    };
    for (const auto &[id, format] : commands)
        m_main.setCommand(id, [this, format = format] { chooseAndImport(format); });
    m_main.setCommand(ActionId::ImportSheet, [this] { importSheet(); });
    m_main.setCommand(ActionId::SaveDetailList, [this] { N45Click(); });
}

QString ImportCommands::textFile()
{
    // The request fields are the title, the filters, the index of the first selected filter, the
    // default suffix and the proposed path.
    return m_open(&m_main, {kChooseFile, textFilters(), 0, QStringLiteral("txt"), {}}, nullptr);
}

void ImportCommands::chooseAndImport(ImportFormat format)
{
    m_main.hideMainMenu();
    QString path;
    switch (format) {
    case ImportFormat::Formatted:
    case ImportFormat::Komandor:
        break; // the configured file
    case ImportFormat::Text: {
        // The configured text file is used only when this option is chosen and the file exists;
        // otherwise the user is asked, for example when the file has been deleted.
        constexpr int kConfiguredFile = 1; // "использовать определенный файл"
        const QString configured = m_settings.text(setting::Import_TXTFile);
        if (m_settings.itemIndex(setting::Import_TXTCB) == kConfiguredFile &&
            QFileInfo(configured).isFile())
            path = configured;
        else
            path = textFile();
        if (path.isEmpty())
            return;
        break;
    }
    case ImportFormat::Bazis:
    case ImportFormat::Bcad:
    case ImportFormat::Solid:
        path = textFile();
        if (path.isEmpty())
            return;
        break;
    case ImportFormat::Kmr:
    case ImportFormat::Dkm: {
        // The filter chosen decides how the file is read, not its extension.
        int filter = 1;
        path = m_open(&m_main,
                      {kChooseFile,
                       {QStringLiteral("Файл отчета 3D-Constructor (*.kmr)"),
                        QStringLiteral("Файл передачи 3D-Constructor -> 2D-Place (*.dkm)")},
                       1,
                       QStringLiteral("krm"),
                       {}},
                      &filter);
        if (path.isEmpty())
            return;
        format = filter == 0 ? ImportFormat::Kmr : ImportFormat::Dkm;
        break;
    }
    case ImportFormat::Batch:
        path = m_open(&m_main,
                      {kChooseFile,
                       {QStringLiteral("Пакетный файл (*.in)"), QStringLiteral("Все файлы (*)")},
                       0,
                       QStringLiteral("in"),
                       {}},
                      nullptr);
        if (path.isEmpty())
            return;
        break;
    }
    importFile(format, path);
}

ImportEnv ImportCommands::importEnv()
{
    // The environment gives the importer the settings, the chooser and a callback that creates a
    // new stored order; a storage failure is told and returns false.
    return {m_settings, m_chooser,
            [this](TZakaz &o) { return tellFailure(m_prompt, m_session.storage().NewOrder(o)); }};
}

void ImportCommands::importFile(ImportFormat format, const QString &path)
{
    ImportEnv env = importEnv();
    // runImport works on the session's order in place; finish then decides what follows.
    finish(runImport(format, path, m_session.order(), env));
}

void ImportCommands::importSheet()
{
    m_main.hideMainMenu();
    const QString path = m_open(&m_main,
                                {kChooseFile,
                                 {QStringLiteral("Таблицы (*.xlsx *.xls *.ods *.csv *.tsv *.txt)"),
                                  QStringLiteral("Все файлы (*)")},
                                 0,
                                 {},
                                 {}},
                                nullptr);
    if (path.isEmpty())
        return;
    // The file is read for the dialog; the import reads it again with the mapping chosen.
    QStringList sheetNames;
    Sheet sheet;
    // Only format errors and memory exhaustion are caught here; any other exception leaves this
    // method.
    try {
        sheetNames = readSheetNames(path);
        sheet = readSheetFile(path, {});
    } catch (const importing::FormatError &e) {
        m_prompt.tell(e.message, e.caption, Icon::Warning);
        return;
    } catch (const std::bad_alloc &) {
        m_prompt.tell(msg::noMemory(), msg::noMemoryCaption(), Icon::Warning);
        return;
    }
    const std::optional<SheetImportOptions> options =
        m_mapper(&m_main, path, sheetNames, std::move(sheet));
    if (!options)
        return;
    ImportEnv env = importEnv();
    finish(runSheetImport(path, *options, m_session.order(), env, nullptr));
}

void ImportCommands::finish(const ImportOutcome &outcome)
{
    TZakaz &order = m_session.order();
    // A reset order has no maps any more, whether the import went on or not.
    if (outcome.orderReset)
        m_session.orderEdited();
    // Only an Error result is told; any other non-Ok result returns silently.
    if (outcome.result == ImportOutcome::Result::Error)
        m_prompt.tell(outcome.message, outcome.caption, Icon::Warning);
    if (outcome.result != ImportOutcome::Result::Ok)
        return;
    // ImportFinish: the order dialog as "Ввод" opens it.
    order.Modified = true;
    m_session.orderEdited();
    // The template flag is set before the trigger, so the order dialog opened by the action sees
    // it.
    m_orderForm.setApplyTemplate(outcome.applyTemplate);
    m_main.action(ActionId::WrkEdit)->trigger();
}

void ImportCommands::N45Click()
{
    m_main.hideMainMenu();
    const TZakaz &order = m_session.order();
    // An order with no details gets a warning, and no file dialog is shown.
    if (order.Details.empty()) {
        m_prompt.tell(noDetailsToSaveMessage(), noDetailsToSaveCaption(), Icon::Warning);
        return;
    }
    int filter = 0;
    const QString path = m_save(&m_main,
                                {QStringLiteral("Сохранить список деталей"),
                                 {QStringLiteral("Текст с разделителями табуляциями (*.txt)"),
                                  QStringLiteral("Текст в формате Командор (*.txt)")},
                                 0,
                                 QStringLiteral("txt"),
                                 order.Name},
                                &filter);
    if (path.isEmpty())
        return;
    QString error;
    // Filter index 1 writes the Komandor layout; 0, or -1 for an unknown filter, writes
    // tab-separated text.
    if (!saveDetailList(order, filter == 1 ? DetailListLayout::Komandor : DetailListLayout::Tab,
                        path, &error))
        m_prompt.tell(error, msg::errorCaption(), Icon::Error);
}

} // namespace vedolan
