#pragma once

#include "dialogsupport.h"

#include "core/offcutstorage.h"

#include <functional>
#include <vector>

class QComboBox;
class QLineEdit;
class QRadioButton;
class QTableWidget;

namespace vedolan {

// One offcut ("Деловой остаток"): length, width, count and article.
class TFormOthod : public HelpTopicDialog
{
    Q_OBJECT
public:
    explicit TFormOthod(UserPrompt &prompt, QWidget *parent = nullptr);
    // Shows the row; after OK it holds what the fields say.
    bool edit(OffcutBaseRow &row);

public slots:
    void tryAccept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    UserPrompt &m_prompt;
    QLineEdit *EditHeight;
    QLineEdit *EditWidth;
    QLineEdit *EditCount;
    QLineEdit *EditArticul;
};

// The offcut base ("База остатков"): the rows of the material chosen at the top, sorted by
// length or width, with adding, changing, deleting and merging; its questions, and what the
// storage returns, go through the prompt.
class TFormOthodBase : public HelpTopicDialog
{
    Q_OBJECT
public:
    TFormOthodBase(OffcutStorage &offcuts, UserPrompt &prompt, TFormOthod &offcut,
                   QWidget *parent = nullptr);
    // Before showing: the material names of the list and the one to choose.
    void prepare(const QStringList &materials, const QString &current);
    // "Печатать марки" hands the rows shown to this.
    void setLabelPrinter(std::function<void(int materialId)> print)
    {
        m_printLabels = std::move(print);
    }
    int materialId() const { return m_materialId; }
    const std::vector<OffcutBaseRow> &rows() const { return m_rows; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Takes the chosen material (-1 when the name is no material) and shows its rows.
    void chooseMaterial();
    void refresh(int selectId = 0);
    void addRow();
    void changeRow();
    void editRow(OffcutBaseRow row);
    void deleteRow();
    void mergeRows();
    // Chooses the material and the row of the offcut the code typed or scanned names.
    void findByBarcode();

    OffcutStorage &m_offcuts;
    UserPrompt &m_prompt;
    TFormOthod &m_offcut;
    QComboBox *ComboBox1;
    QTableWidget *DBGrid1;
    QRadioButton *RBHeight;
    QRadioButton *RBWidth;
    QLineEdit *EditBarcode;
    std::function<void(int)> m_printLabels;
    std::vector<OffcutBaseRow> m_rows;
    int m_materialId = kNoMaterial;
};

} // namespace vedolan
