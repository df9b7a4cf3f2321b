#pragma once

#include "dialogsupport.h"

#include "core/materialstorage.h"

#include <QStringList>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;
class QWidget;

namespace vedolan {

class ProgressSink;

// The one-line name dialog ("Изменение материала"); the catalogue sets its caption and label
// before use.
class TFormMathEdit : public HelpTopicDialog
{
    Q_OBJECT
public:
    explicit TFormMathEdit(QWidget *parent = nullptr);
    void setTexts(const QString &caption, const QString &label, int maxLength);
    // The name typed after OK, nothing after Cancel.
    std::optional<QString> edit(const QString &preset);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *Label1;
    QLineEdit *Edit1;
};

// The defaults of a material ("Значения по умолчанию"): the panel of the sheet parameters is
// shown only while "Перекрывать установки стандартного листа" is checked.
class TDefListMath_Form : public HelpTopicDialog
{
    Q_OBJECT
public:
    explicit TDefListMath_Form(UserPrompt &prompt, QWidget *parent = nullptr);
    // The choices of the two band lists.
    void setBandNames(const QStringList &band1, const QStringList &band2);
    // Shows the row's defaults; after OK the row holds what the fields say.
    bool configure(MaterialRecord &row);
    MaterialDefaultsText texts() const;
    void showTexts(const MaterialDefaultsText &t);

public slots:
    void tryAccept() override;

private:
    void updatePanel();

    UserPrompt &m_prompt;
    QLabel *LabelName;
    QCheckBox *CheckBox4;
    QWidget *Panel1;
    QLineEdit *EditHeight;
    QLabel *m_heightLabel;
    QLineEdit *EditWidth;
    QCheckBox *CheckBox2;
    QSpinBox *Edit3;
    QCheckBox *CheckBox3;
    QSpinBox *EditDopusk;
    QLineEdit *OthodHEdit;
    QLineEdit *OthodWEdit;
    QCheckBox *CheckBox1;
    QLineEdit *OthodSEdit;
    QLineEdit *EditMaxRez;
    QComboBox *ComboBox1;
    QComboBox *ComboBox2;
};

// The materials list ("База материалов"): add, rename (merging into a material of that name),
// configure and delete; what the storage returns is told through the prompt.
class TFormMathList : public HelpTopicDialog
{
    Q_OBJECT
public:
    TFormMathList(MaterialStorage &materials, UserPrompt &prompt, TFormMathEdit &names,
                  TDefListMath_Form &defaults, ProgressSink *progress, QWidget *parent = nullptr);
    void refresh(int selectId = 0);
    // The material of the selected row, when there is one.
    std::optional<MaterialRecord> selected() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void addMaterial();
    void renameMaterial();
    void configureMaterial();
    void deleteMaterial();

    MaterialStorage &m_materials;
    UserPrompt &m_prompt;
    TFormMathEdit &m_names;
    TDefListMath_Form &m_defaults;
    ProgressSink *m_progress;
    QTableWidget *DBGrid1;
    std::vector<MaterialRecord> m_rows;
};

} // namespace vedolan
