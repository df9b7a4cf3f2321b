#pragma once

#include "core/zakaz.h"
#include "documents/labels.h"
#include "maps/mapcanvas.h"

#include <QObject>

#include <functional>
#include <vector>

class QImage;

namespace vedolan {

class Database;
class TForm_MarkPreview;
class OrderSession;
class TMainForm;
class UserPrompt;

// The documents of the menus: the specification printed ("&Печать...") or as a workbook
// ("Просмотр в E&xcel..."), the production task, the offcut list ("Экспорт списка в Excel") and
// the labels of details, of obtained offcuts and of the offcut base. A workbook is saved and
// opened in the user's spreadsheet program.
class DocumentCommands : public QObject
{
    Q_OBJECT
public:
    // Opens a saved file in the program the desktop has for it; false when there is none.
    using FileOpener = std::function<bool(const QString &path)>;

    DocumentCommands(TMainForm &main, OrderSession &session, Database &db, UserPrompt &prompt);

    void install();
    void setFileOpener(FileOpener open) { m_open = std::move(open); }
    // Where workbooks go that are not saved by the settings (a temporary folder by default).
    void setWorkFolder(const QString &folder) { m_workFolder = folder; }
    TForm_MarkPreview *preview() const { return m_preview; }

    void printSpecification();
    void specificationWorkbook();
    void productionTask();
    void offcutList();
    void detailLabels();
    void obtainedOffcutLabels();
    void baseOffcutLabels(int materialId, const std::vector<OffcutBaseRow> &rows);

    // "Нет программы для просмотра файлов .xlsx.\rФайл сохранен: <path>"
    static QString noViewerText(const QString &path);

private:
    // The preview of the pages; with their drawing calls, which it prints instead of the pictures.
    void showPages(const QString &caption, const std::vector<QImage> &pages,
                   std::vector<MapCanvas> drawings = {});
    // The label pages in the preview, printed on sheets or a roll; a grid without room told.
    void showLabels(std::vector<Label> labels, const LabelGrid &grid, PageLabelKind kind);
    // Writes the sheet into the file and opens it; a failure is told under the caption.
    template <typename Sheet>
    void saveAndOpen(const Sheet &sheet, const QString &path, const QString &caption);
    QString workFile(const QString &name) const;

    TMainForm &m_main;
    OrderSession &m_session;
    Database &m_db;
    UserPrompt &m_prompt;
    TForm_MarkPreview *m_preview;
    FileOpener m_open;
    QString m_workFolder;
};

} // namespace vedolan
