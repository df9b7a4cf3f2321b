#pragma once

#include "exchange/sheetimport.h"
#include "exchange/sheetprofiles.h"

#include <QDialog>
#include <QStringList>

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QTableWidget;

namespace vedolan {

class OptionStore;

// "Импорт таблицы": the mapping of the columns of a spreadsheet onto the fields of a detail,
// shown over a preview of its first rows, with the rows that cannot be read and the choice to
// replace the order or append to it. What it decides is the options of the import sequence the
// command line runs too.
class SheetImportDialog : public QDialog
{
    Q_OBJECT
public:
    // `sheetNames`: the book's sheets (empty for a text sheet); `sheet` the one read first.
    SheetImportDialog(const QString &path, const QStringList &sheetNames, Sheet sheet,
                      OptionStore &store, QWidget *parent = nullptr);

    SheetImportOptions options() const;
    // The rows the mapping leaves out, as the list shows them.
    const std::vector<SkippedRow> &skippedRows() const { return m_skipped; }
    int detailCount() const { return m_details; }

    static constexpr int kPreviewRows = 20;

    QComboBox *SheetBox;
    QComboBox *EncodingBox; // a text sheet only
    QSpinBox *HeaderRowBox;
    QSpinBox *FirstRowBox;
    QComboBox *UnitsBox;
    QComboBox *ProfileBox;
    QPushButton *SaveProfileButton;
    QRadioButton *ReplaceButton;
    QRadioButton *AppendButton;
    QTableWidget *Preview;
    std::vector<QComboBox *> ColumnBoxes; // the meaning of each column: index 0 none
    QLabel *SummaryLabel;
    QListWidget *SkippedList;
    QPushButton *ImportButton;
    QPushButton *CancelButton;

private:
    void showSheet(Sheet sheet);
    void readChosenSheet();
    SheetReadOptions readOptions() const;
    void headerRowChanged();
    void columnChanged(int column);
    void update();
    void applyProfile(const QString &name);
    void saveProfile();
    SheetMapping mapping() const;
    void setColumns(const std::map<SheetField, int> &columns);
    void setRows(int header, int first);

    QString m_path;
    Sheet m_sheet;
    SheetProfiles m_profiles;
    QScrollArea *m_columnArea;
    QWidget *m_columnStrip;
    std::vector<SkippedRow> m_skipped;
    int m_details = 0;
    bool m_quiet = false; // the controls are being set: no update per change
    // The field the last change of a column took from another one.
    struct TakenField
    {
        int from, by, field;
    };
    std::optional<TakenField> m_taken;
};

} // namespace vedolan
