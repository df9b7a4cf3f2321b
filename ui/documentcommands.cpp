/*
 * Turns the current order and the database into printed pages, label sheets and workbooks, and
 * install binds each of these to a main-window action. Printed pages and labels go through
 * showPages into one modal preview dialog, which the constructor creates and every command reuses.
 * Workbooks go through saveAndOpen, which writes an xlsx file and then passes its path to the file
 * opener. Workbooks that the settings do not place go into the work folder. That folder is the
 * temporary location unless setWorkFolder changes it, and setFileOpener can replace the desktop
 * launch.
 */
#include "documentcommands.h"

#include "mainwindow.h"
#include "markpreview.h"
#include "ordersession.h"

#include "core/database.h"
#include "core/materialstorage.h"
#include "core/messages.h"
#include "core/offcutstorage.h"
#include "core/prompt.h"
#include "documents/labels.h"
#include "documents/offcutlist.h"
#include "documents/productiontask.h"
#include "documents/specification.h"
#include "settings/fileio.h"
#include "settings/settingsstore.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QStandardPaths>
#include <QUrl>

namespace vedolan {

namespace {

// The action's menu text without mnemonic ampersands or the ellipsis, used as the caption of
// messages: "&Печать..." gives "Печать".
QString captionOf(const QAction *action)
{
    return action->text().remove(QLatin1Char('&')).remove(QStringLiteral("..."));
}

} // namespace

// The preview is parented to the main window and kept for the object's lifetime. The default
// opener asks the desktop to open the file as a local URL, and a false result from it leads to the
// no-viewer message.
DocumentCommands::DocumentCommands(TMainForm &main, OrderSession &session, Database &db,
                                   UserPrompt &prompt)
    : QObject(&main), m_main(main), m_session(session), m_db(db), m_prompt(prompt),
      m_preview(new TForm_MarkPreview(prompt, &main)), m_open([](const QString &path) {
          return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
      }),
      m_workFolder(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
{
}

// Binds each document command to its action id; the lambdas capture this, and the object is a
// child of the main window.
void DocumentCommands::install()
{
    m_main.setCommand(ActionId::SpecPrint, [this] { printSpecification(); });
    m_main.setCommand(ActionId::SpecExcel, [this] { specificationWorkbook(); });
    m_main.setCommand(ActionId::ProductionTask, [this] { productionTask(); });
    m_main.setCommand(ActionId::MaterialsExcel, [this] { offcutList(); });
    m_main.setCommand(ActionId::LabelsDetails, [this] { detailLabels(); });
    m_main.setCommand(ActionId::LabelsOffcuts, [this] { obtainedOffcutLabels(); });
}

QString DocumentCommands::noViewerText(const QString &path)
{
    return QStringLiteral("Нет программы для просмотра файлов .xlsx.\rФайл сохранен: ") + path;
}

QString DocumentCommands::workFile(const QString &name) const
{
    // Joins the name to the work folder: folder "/tmp" and "Деловые остатки.xlsx" give
    // "/tmp/Деловые остатки.xlsx".
    return QDir(m_workFolder).filePath(name);
}

template <typename Sheet>
void DocumentCommands::saveAndOpen(const Sheet &sheet, const QString &path, const QString &caption)
{
    // A non-empty result from writeXlsx is the failure text; it is shown as a warning and nothing
    // is opened.
    const QString failure = writeXlsx(sheet, path);
    if (!failure.isEmpty()) {
        m_prompt.tell(failure, caption, Icon::Warning);
        return;
    }
    // The file stays written even when no program opens it, and the message gives its path.
    if (!m_open(path))
        m_prompt.tell(noViewerText(path), caption, Icon::Information);
}

void DocumentCommands::showPages(const QString &caption, const std::vector<QImage> &pages,
                                 std::vector<MapCanvas> drawings)
{
    m_preview->setWindowTitle(caption);
    m_preview->setPages(pages);
    m_preview->setDrawings(std::move(drawings));
    // The test-printing flag comes from the program's arguments each time the preview is shown.
    m_preview->setTestPrinting(m_main.arguments().testPrinting);
    m_preview->setWindowState(m_preview->windowState() | Qt::WindowMaximized);
    // exec is modal, so the caller resumes only after the preview closes; showLabels relies on
    // this to clear its label printing afterwards.
    m_preview->exec();
}

void DocumentCommands::printSpecification()
{
    // An order without details prints nothing.
    std::vector<MapCanvas> drawn = specificationPages(m_session.order());
    // The images are taken before drawn is moved into the preview, because the move leaves it
    // unusable.
    std::vector<QImage> pages;
    for (const MapCanvas &page : drawn)
        pages.push_back(page.image());
    if (!pages.empty())
        showPages(QStringLiteral("Спецификация"), pages, std::move(drawn));
}

void DocumentCommands::specificationWorkbook()
{
    const QString caption = captionOf(m_main.action(ActionId::SpecExcel));
    const TZakaz &order = m_session.order();
    const SettingsStore &settings = m_main.settings();
    const Sheet sheet = specificationSheet(order, SpecSheetOptions::fromSettings(settings));
    const QString saved = specAutoSavePath(order, settings);
    // The copy the settings ask for; a CSV copy is not what the spreadsheet program opens.
    QString shown =
        workFile(QStringLiteral("Спецификация ") +
                 specFileBaseName(order, SpecFileName::NumberAndDate) + QStringLiteral(".xlsx"));
    // With an autosave path in xlsx format, the autosave file is the one written and opened. With
    // another format, the CSV goes to the autosave path, and a failure there is warned about. The
    // workbook is still written to the work folder and opened.
    if (!saved.isEmpty()) {
        if (specAutoSaveFormat(settings) == SpecFileFormat::Xlsx) {
            shown = saved;
        } else if (const QString failure = writeCsv(sheet, saved); !failure.isEmpty()) {
            m_prompt.tell(failure, caption, Icon::Warning);
        }
    }
    saveAndOpen(sheet, shown, caption);
}

void DocumentCommands::productionTask()
{
    const TZakaz &order = m_session.order();
    // The production task always goes to the work folder, named from the order's number and date.
    saveAndOpen(productionTaskSheet(order),
                workFile(QStringLiteral("Производственное задание ") +
                         specFileBaseName(order, SpecFileName::NumberAndDate) +
                         QStringLiteral(".xlsx")),
                captionOf(m_main.action(ActionId::ProductionTask)));
}

void DocumentCommands::offcutList()
{
    const QString caption = captionOf(m_main.action(ActionId::MaterialsExcel));
    // Stops as soon as checkOpen does not succeed; nothing is written.
    if (!tellOutcome(m_prompt, m_db.checkOpen()))
        return;
    if (const DbResult<> reopened = m_db.ReopenTables(); !reopened) {
        // A reopen failure is shown under the general error caption, not under the command's
        // caption.
        m_prompt.tell(reopened.error().text(), msg::errorCaption(), Icon::Warning);
        return;
    }
    const DbResult<std::vector<OffcutListRow>> rows = offcutListRows(m_db);
    if (!rows) {
        m_prompt.tell(rows.error().text(), caption, Icon::Warning);
        return;
    }
    saveAndOpen(offcutListSheet(*rows), workFile(QStringLiteral("Деловые остатки.xlsx")), caption);
}

void DocumentCommands::showLabels(std::vector<Label> labels, const LabelGrid &grid,
                                  PageLabelKind kind)
{
    // placeLabels gives either pages or an error text, for example for a grid with no room for a
    // label.
    LabelSheets sheets = placeLabels(labels, grid, kind, m_session.order());
    if (!sheets.error.isEmpty()) {
        m_prompt.tell(sheets.error, QStringLiteral("Марки"), Icon::Warning);
        return;
    }
    // The pages are copied out before sheets is moved into the label printing.
    const std::vector<QImage> pages = sheets.pages;
    m_preview->setLabelPrinting(
        TForm_MarkPreview::LabelPrinting{std::move(labels), std::move(sheets), grid});
    showPages(QStringLiteral("Марки"), pages);
    // The label printing holds only for this preview session; clearing it keeps a later
    // specification preview from printing labels.
    m_preview->setLabelPrinting(std::nullopt);
}

void DocumentCommands::detailLabels()
{
    const LabelGrid grid = LabelGrid::fromSettings(m_main.settings());
    showLabels(vedolan::detailLabels(m_session.order(), grid), grid, PageLabelKind::Details);
}

void DocumentCommands::obtainedOffcutLabels()
{
    const LabelGrid grid = LabelGrid::fromSettings(m_main.settings());
    const TZakaz &order = m_session.order();
    // The ledger holds the obtained offcuts with the kerf on every edge.
    std::vector<ObtainedOffcut> offcuts;
    // Kept parallel to offcuts, in the same order, for the identity lookup.
    std::vector<std::pair<int, int>> sizes;
    for (const LedgerRecord &r : m_session.ledger())
        if (r.source == 0) {
            // The kerf is taken off both edges of each side: a ledger record of 1000×500 with
            // ListDopusk 4 gives 992×492. Only records with source 0 are taken.
            offcuts.push_back(
                {r.height - 2 * order.ListDopusk, r.width - 2 * order.ListDopusk, r.count});
            sizes.emplace_back(offcuts.back().height, offcuts.back().width);
        }
    // The identities the ledger stores them with, for a stored order on open tables.
    std::vector<int> idents;
    // Identities are looked up only for a saved order (ZakazNo above 0) on an open database.
    // Otherwise, or when the lookup fails, idents stays empty.
    if (m_db.isOpen() && order.ZakazNo > 0) {
        const DbResult<std::vector<int>> given =
            OffcutStorage(m_db, m_prompt).obtainedIdents(order.ZakazNo, order.Matherial, sizes);
        if (tellFailure(m_prompt, given))
            idents = *given;
    }
    showLabels(vedolan::obtainedOffcutLabels(order, offcuts, grid, idents), grid,
               PageLabelKind::Offcuts);
}

void DocumentCommands::baseOffcutLabels(int materialId, const std::vector<OffcutBaseRow> &rows)
{
    const LabelGrid grid = LabelGrid::fromSettings(m_main.settings());
    MaterialStorage materials(m_db, m_prompt);
    QString name;
    const DbResult<std::vector<MaterialRecord>> all = materials.list();
    tellFailure(m_prompt, all);
    // A linear search: if several materials share the id, the last one wins, and with no match the
    // name stays empty.
    for (const MaterialRecord &m : all.value())
        if (m.id == materialId)
            name = m.name;
    showLabels(vedolan::baseOffcutLabels(name, rows, grid), grid, PageLabelKind::Offcuts);
}

} // namespace vedolan
