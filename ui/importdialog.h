#pragma once

#include "core/prompt.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace vedolan {

// "Параметры импорта": one value chosen from a list during an import (the material, the band
// types). The list shows the entries in the order given; "&Далее" stands in the place of "&OK"
// when another choice follows.
class TFormImportParams : public QDialog
{
    Q_OBJECT
public:
    explicit TFormImportParams(QWidget *parent = nullptr);

    // Shows the dialog modally over the entries; the selected entry (empty for an empty list),
    // nothing on Cancel.
    std::optional<QString> choose(const QString &prompt, const QStringList &entries,
                                  ChoiceButton button);

    QLabel *Label1;
    QComboBox *ComboBox1;
    QPushButton *BtnOK;
    QPushButton *BtnNext;
    QPushButton *BtnCancel;

protected:
    void showEvent(QShowEvent *event) override;
};

// The imports' choices through the import parameters dialog, modal to the given window.
class ImportParamsChooser : public ImportChooser
{
public:
    explicit ImportParamsChooser(QWidget *parent = nullptr) : m_parent(parent) {}
    std::optional<QString> chooseImportEntry(const QString &prompt, const QStringList &entries,
                                             ChoiceButton button) override;

private:
    QWidget *m_parent;
};

} // namespace vedolan
