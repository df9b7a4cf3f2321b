#pragma once

#include "dialogsupport.h"

#include "core/zakaz.h"

#include <array>
#include <initializer_list>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace vedolan {

class SettingsStore;
class UserPrompt;

// Checks of the number fields of the order editing dialogs.

// A whole number typed into a field: digits 0 to 9 only (after trimming), at least minimum.
// Nothing for an empty text, a sign, a separator, an exponent or a value beyond an int.
std::optional<int> wholeNumber(const QString &text, int minimum);

// Checks the whole-number field: trims its text (writing it back) and, when it is not a number of
// at least minimum, tells badNumber (plus suffix) and brings the field forward. True when valid.
bool checkWholeField(UserPrompt &prompt, QLineEdit *field, int minimum,
                     const QString &suffix = QString());

// Makes the widget with its object name.
template <typename W, typename... Args> W *namedWidget(const char *name, Args &&...args)
{
    auto *w = new W(std::forward<Args>(args)...);
    w->setObjectName(QLatin1String(name));
    return w;
}
// A number field of at most length characters.
QLineEdit *numberEdit(const char *name, int length);
// Tells the message and brings the first field forward whose number exceeds the largest size.
bool checkSizeLimit(UserPrompt &prompt, std::initializer_list<QLineEdit *> fields,
                    const QString &message, const QString &caption);

// The entries of the band lists for a pair of opposite sides.
enum class BandPair { None, One, OneOne, OneTwo, Two, TwoTwo };

// The detail dialog: one detail of the order, with its sizes, count, allowance, texture, use and
// the eight band flags, marked either side by side or by a list entry for each pair of sides.
class TDetailForm : public HelpTopicDialog
{
    Q_OBJECT
public:
    TDetailForm(const SettingsStore &settings, UserPrompt &prompt, QWidget *parent = nullptr);

    // Empty fields with the defaults of the settings for a new detail.
    void prepareNew();
    // Every control from the detail; used: the row's check box.
    void setDetail(const TDetailInfo &detail, bool used);
    // The detail as the controls hold it (valid after OK).
    TDetailInfo detail() const;
    // The template and band names shown beside "Материал:" and "Кромки:".
    void setDisplayLabels(const QString &material, const QString &band1, const QString &band2);
    // "Добавить деталь в": "текущую позицию" chosen.
    bool insertAtCurrent() const;
    bool sideMarking() const;

    // The eight band boxes: top, left, right, bottom of band 1, then of band 2.
    enum Side { Top, Left, Right, Bottom };
    QCheckBox *bandBox(int band, Side side) const { return m_boxes[(band - 1) * 4 + side]; }
    QComboBox *pairList(bool topBottom) const { return topBottom ? m_topBottom : m_leftRight; }

public slots:
    void tryAccept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildSideMarking();
    QWidget *buildListMarking();
    void setPair(bool topBottom, int entry);
    void syncLists();
    void setAllSides(int band);
    void applyTabOrder();

    const SettingsStore &m_settings;
    UserPrompt &m_prompt;
    QLineEdit *EditArt = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLabel *Label11 = nullptr;
    QLabel *Label8 = nullptr;
    QLabel *Label9 = nullptr;
    QLineEdit *ListHeightEdit = nullptr;
    QLineEdit *ListWidthEdit = nullptr;
    QLineEdit *DtlNumberEdit = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QLineEdit *Edit2 = nullptr;
    std::array<QCheckBox *, 8> m_boxes{};
    QWidget *m_sideGroup = nullptr;
    QWidget *m_listGroup = nullptr;
    QComboBox *m_leftRight = nullptr;
    QComboBox *m_topBottom = nullptr;
    std::array<QPushButton *, 4> m_allButtons{}; // side marking 1, 2; list marking 1, 2
    RadioGroup *m_addTo = nullptr;
};

} // namespace vedolan
