#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace vedolan {

class RadioGroup;
class SettingsStore;
struct SettingDef;

// Why a page cannot be left: the field to bring forward and the message. An empty text refuses
// without a message (a number below its minimum).
struct FieldProblem
{
    QWidget *field = nullptr;
    QString text;
    QString caption;
};
using PageCheck = std::optional<FieldProblem>;

// Numbers typed into the settings: a whole number is trimmed and must be digits only; a decimal
// takes "." or "," as its separator. Neither accepts an exponent, a sign, a second separator or
// anything pasted around the number. A bad text names the parameter; a value below the minimum is
// refused without a message.
namespace settingsnumber {
PageCheck checkWhole(QLineEdit *field, long long minimum, const QString &parameter,
                     long long *value = nullptr);
// Shows the normalized text in the field before checking it.
PageCheck checkDecimal(QLineEdit *field, double minimum, const QString &parameter,
                       double *value = nullptr);
} // namespace settingsnumber

// How a browse button asks for a path: a folder, a file to read or a file to write.
enum class BrowseKind { Folder, OpenFile, SaveFile };
using PathChooser =
    std::function<QString(QWidget *parent, BrowseKind kind, const QString &current)>;

// One page of the settings dialog: it shows the settings it edits (load), tells the first entry
// that cannot stay (validate) and hands the entries back (save).
class SettingsPage : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Shows the stored values, then the controls that depend on them.
    virtual void load(const SettingsStore &store);
    virtual PageCheck validate() { return std::nullopt; }
    virtual void save(SettingsStore &store) const { saveFields(store); }

protected:
    // Pages build their fields through these, named after the setting they edit.
    QLineEdit *lineEdit(const SettingDef &def, int maxLength = 0);
    QCheckBox *checkBox(const SettingDef &def, const QString &caption);
    QComboBox *comboBox(const SettingDef &def, const QStringList &items);
    RadioGroup *radioGroup(const SettingDef &def, const QString &title, const QStringList &items);
    // A path field with its browse button ("...").
    QWidget *pathRow(QLineEdit *field, BrowseKind kind);

    // Loads and saves every field made by the helpers above.
    void loadFields(const SettingsStore &store);
    void saveFields(SettingsStore &store) const;

    // Widgets shown only while a check box is on, or while an entry of a radio group is chosen.
    void showWhile(QCheckBox *box, const QList<QWidget *> &widgets);
    void showWhile(RadioGroup *group, int entry, const QList<QWidget *> &widgets);
    void applyVisibility();

public:
    void setPathChooser(const PathChooser *chooser) { m_chooser = chooser; }
    // The path fields of the page, for the quote removal of the import files.
    const QList<QLineEdit *> &pathFields() const { return m_pathFields; }

private:
    struct Bound
    {
        const SettingDef *def;
        QWidget *widget;
    };
    QList<Bound> m_bound;
    QList<QLineEdit *> m_pathFields;
    const PathChooser *m_chooser = nullptr;
    struct Dependent
    {
        std::function<bool()> shown;
        QList<QWidget *> widgets;
    };
    QList<Dependent> m_dependents;
};

// "Общие": the operator code, the order numbering and the specification output.
class GeneralSettingsPage : public SettingsPage
{
    Q_OBJECT
public:
    explicit GeneralSettingsPage(QWidget *parent = nullptr);
    PageCheck validate() override;
    static QString noFolderMessage();

private:
    QCheckBox *m_autoSave;
    QLineEdit *m_folder;
};

// "Стандартный лист": the sheet a new order gets.
class SheetSettingsPage : public SettingsPage
{
    Q_OBJECT
public:
    explicit SheetSettingsPage(QWidget *parent = nullptr);
    void load(const SettingsStore &store) override;
    PageCheck validate() override;
    void save(SettingsStore &store) const override;

    static QString sizeParameter() { return QStringLiteral("размер материала"); }
    static QString tooLargeMessage()
    {
        return QStringLiteral("Размеры материала не могут быть больше 32000*32000 мм");
    }
    static QString maxCutMessage()
    {
        return QStringLiteral(
            "Заданы недопустимые значения: максимальная длина реза меньше размеров листа");
    }

private:
    void showSheetType();
    QComboBox *m_type;
    QLineEdit *m_height, *m_width, *m_otstup, *m_dopusk, *m_border1, *m_border2, *m_maxRez;
    QLineEdit *m_othodH, *m_othodW, *m_othodS;
    QCheckBox *m_ostSize, *m_ostSpace;
    QLabel *m_heightLabel;
    QString m_shownHeight;
};

// "Деталь": the defaults of the detail dialog.
class DetailSettingsPage : public SettingsPage
{
    Q_OBJECT
public:
    explicit DetailSettingsPage(QWidget *parent = nullptr);
    PageCheck validate() override;

private:
    RadioGroup *m_count;
    QLineEdit *m_countEdit;
};

// A page of one import format: a file field (3D-Constructor, formatted text).
class ImportFileSettingsPage : public SettingsPage
{
    Q_OBJECT
public:
    ImportFileSettingsPage(const SettingDef &def, const QString &caption,
                           QWidget *parent = nullptr);
};

// "Komandor": the import file, the yield files and the DOS code page.
class KomandorSettingsPage : public SettingsPage
{
    Q_OBJECT
public:
    explicit KomandorSettingsPage(QWidget *parent = nullptr);
    PageCheck validate() override;

private:
    QCheckBox *m_kpv, *m_kpl;
    QLineEdit *m_kpvFile, *m_kplFile;
};

// "Текстовый файл": ask for the file or use a given one.
class TextFileSettingsPage : public SettingsPage
{
    Q_OBJECT
public:
    explicit TextFileSettingsPage(QWidget *parent = nullptr);
    PageCheck validate() override;
    static QString noFileMessage() { return QStringLiteral("Не указан файл импорта!"); }

private:
    RadioGroup *m_choice;
    QLineEdit *m_file;
};

// "Марки": the label sheet.
class MarksSettingsPage : public SettingsPage
{
    Q_OBJECT
public:
    explicit MarksSettingsPage(QWidget *parent = nullptr);
    PageCheck validate() override;

    static QString stepMessage()
    {
        return QStringLiteral("Интервал между марками меньше размера марки!");
    }
    static QString layoutMessage()
    {
        return QStringLiteral("Заданы недопустимые значения: комплект марок не умещается на листе");
    }

private:
    QLineEdit *m_countV, *m_countH, *m_sizeH, *m_sizeW, *m_top, *m_left, *m_stepH, *m_stepW;
};

// "Подсказки": hints and the tip of the day.
class HintSettingsPage : public SettingsPage
{
    Q_OBJECT
public:
    explicit HintSettingsPage(QWidget *parent = nullptr);
    QCheckBox *showHints() const { return m_showHints; }

private:
    QCheckBox *m_showHints;
};

} // namespace vedolan
