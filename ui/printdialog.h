#pragma once

#include "dialogsupport.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QPrinter;
class QScrollArea;
class QVBoxLayout;

namespace vedolan {

// What the print takes of the cutting lists ("Порядок резов") of the chosen pattern maps.
enum class CutListPrinting {
    None = 0,         // the maps only, as always
    AfterEachMap = 1, // each map followed by its list
    ListsOnly = 2,    // the lists in place of the maps
};

// The map print dialog: the printer (every installed printer and "Файл PDF", a file), its set-up,
// one check box per map page with the buttons that mark odd, even, all, no, summary pages, and
// whether the cutting lists go with the maps (not until chosen, every time the dialog opens). OK
// asks for the file name when "Файл PDF" is chosen; the caller then prints checkedPages() on
// printer() with printMaps, with the cutting lists as cutListPrinting() says.
class TFormPrinter : public HelpTopicDialog
{
    Q_OBJECT
public:
    // Asks where a PDF goes, proposing a path; an empty answer keeps the dialog open.
    using FileChooser = std::function<QString(QWidget *parent, const QString &proposedPath)>;
    // The names of the installed printers.
    using PrinterSource = std::function<QStringList()>;

    explicit TFormPrinter(QWidget *parent = nullptr);
    ~TFormPrinter() override;

    // Rebuilds the page list from the captions of the map pages: every box checked ("Печать"), or
    // only the box of the page `only` ("Печатать лист").
    void setPages(const QStringList &captions, int only = -1);
    QList<int> checkedPages() const;
    CutListPrinting cutListPrinting() const;
    // The order whose maps are printed: the PDF file proposed is "<number> <name>.pdf" in the home
    // folder.
    void setOrder(const QString &number, const QString &name);
    QString proposedPdfPath() const;

    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    void setPrinterSource(PrinterSource source) { m_printerNames = std::move(source); }

    QPrinter &printer() { return *m_printer; }
    // Named apart from a print queue called "PDF" (a PDF printer of the print server).
    static QString pdfEntry() { return QStringLiteral("Файл PDF"); }

public slots:
    void tryAccept() override;
    void markOdd() { markPatterns(1); }
    void markEven() { markPatterns(0); }
    void markAll()
    {
        markWhere([](const QCheckBox *) { return true; }, true);
    }
    void unmarkAll()
    {
        markWhere([](const QCheckBox *) { return true; }, false);
    }
    void markSummaries() { markWhere(isSummary, true); }
    void unmarkSummaries() { markWhere(isSummary, false); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    static bool isSummary(const QCheckBox *box);
    void markPatterns(int remainder);
    void markWhere(const std::function<bool(const QCheckBox *)> &which, bool on);
    void fillPrinters();
    void choosePrinter(int index);
    void setUpPrinter();

    std::unique_ptr<QPrinter> m_printer;
    FileChooser m_chooseFile;
    PrinterSource m_printerNames;
    QString m_orderNumber;
    QString m_orderName;

    QComboBox *ComboBox1 = nullptr;
    QScrollArea *ScrollBox1 = nullptr;
    QVBoxLayout *m_pageLayout = nullptr;
    QList<QCheckBox *> m_boxes;
    QComboBox *CBox_CutLists = nullptr;
};

} // namespace vedolan
