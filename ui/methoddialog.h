#pragma once

#include "dialogsupport.h"
#include "engine/options.h"
#include "settings/formstorage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QTabWidget;

namespace vedolan {

class OptionStore;
class UserPrompt;

// The cutting-method dialog shown before every calculation. It restores the stored options each
// time it is shown and again on cancel; OK checks the strip fill percentage and, with
// "Использовать сделанные установки по умолчанию" on, stores the options as the defaults. The
// map's size, the detail list's font and the labels of the blanks last confirmed come back the
// next time without that (kept in a section of their own, beside the stored options, which the
// command line reads as they are). The confirmed options are read with options(); the caller
// then writes the report heading and runs the calculation.
class TForm_Method : public HelpTopicDialog
{
    Q_OBJECT
public:
    // store: the per-user store that keeps the section "Method".
    TForm_Method(OptionStore &store, UserPrompt &prompt, QWidget *parent = nullptr);

    // The options as the controls hold them (the percentage as confirmed by OK).
    CuttingOptions options() const;

    static QString section() { return CuttingOptions::storeSection(); }
    // Where the map choices last confirmed are kept.
    static QString lastChoiceSection() { return CuttingOptions::lastChoiceSection(); }
    static QString fillParameter() { return QStringLiteral("процент заполнения полосы"); }
    // The time limit of "Минимум листов", named in the message of a bad value.
    static QString optimizeTimeParameter()
    {
        return QStringLiteral("время поиска (от %1 до %2 с)")
            .arg(CuttingOptions::kMinOptimizeSeconds)
            .arg(CuttingOptions::kMaxOptimizeSeconds);
    }
    static QString zeroFillMessage()
    {
        return QStringLiteral(
            "Недопустимое нулевое значение в параметре процент заполнения полосы");
    }

public slots:
    void tryAccept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildOptimizationPage(QWidget *page);
    void buildMapPage(QWidget *page);
    void showOptions(const CuttingOptions &options);
    void restoreOptions();
    void showLastChoice();
    void storeLastChoice();

    OptionStore &m_store;
    UserPrompt &m_prompt;
    FormStorage m_storage{section()};
    double m_fillPercent = 95.0;

    QTabWidget *m_pages = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QCheckBox *CBAddFirst = nullptr;
    QCheckBox *CBUseOthodBase = nullptr;
    QCheckBox *CBOptimize = nullptr;
    QLineEdit *EOptimizeTime = nullptr;
    int m_optimizeSeconds = CuttingOptions{}.EOptimizeTime;
    QCheckBox *CBDefault = nullptr;
    QComboBox *CBox_Size = nullptr;
    QComboBox *CBox_DtlList = nullptr;
    RadioGroup *RG_Show = nullptr;
    QCheckBox *CheckBox5 = nullptr;
    QCheckBox *CheckBox4 = nullptr;
    QCheckBox *CheckBox6 = nullptr;
    QCheckBox *CheckBox3 = nullptr;
    QCheckBox *CheckBox7 = nullptr;
    QCheckBox *CBCutNumbers = nullptr;
    QComboBox *CBox_CutOrder = nullptr;
};

} // namespace vedolan
