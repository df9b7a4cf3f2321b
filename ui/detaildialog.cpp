/*
 * Builds the detail dialog and the number checks it shares with the other order dialogs. The eight
 * band boxes in m_boxes are the one state behind both ways of marking bands: side marking shows
 * them around a drawn rectangle, and list marking shows two lists whose kPairs entries setPair
 * maps onto the boxes and syncLists reads back. The settings choose the visible marking, the
 * default count and the tab order each time the dialog is shown. prepareNew or setDetail fills the
 * controls, tryAccept checks them in a fixed order, and detail() reads them back.
 */
#include "detaildialog.h"

#include "core/messages.h"
#include "core/prompt.h"
#include "settings/settingsstore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vedolan {

namespace {

// What each list entry puts on the first side (left or top) and the second: 0 none, 1 or 2.
struct PairBands
{
    int first;
    int second;
};
// Indexed both by BandPair and by the list entries. For example, entry 3 ("1-2") is {1, 2}: band 1
// on the left or top, band 2 on the right or bottom. Each pair appears once, so syncLists finds at
// most one match.
constexpr std::array<PairBands, 6> kPairs{{{0, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 2}}};

// The picture of a list entry: a detail outline whose banded sides are drawn thick, band 1 solid
// and band 2 dashed.
QIcon pairPicture(int entry, bool topBottom)
{
    // Same size as the icon size set on the lists, so the picture is shown unscaled.
    QPixmap pixmap(28, 20);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    const QRect body(5, 4, 17, 11);
    p.setPen(QPen(Qt::gray, 1));
    p.drawRect(body);
    // Band 0 draws nothing, so that side keeps only the grey outline.
    auto side = [&](int band, QLine line) {
        if (band == 0)
            return;
        QPen pen(band == 1 ? Qt::black : Qt::darkBlue, 3, band == 1 ? Qt::SolidLine : Qt::DotLine);
        p.setPen(pen);
        p.drawLine(line);
    };
    // Entry must be 0 to 5; the only caller passes the indexes of the six list entries.
    const PairBands bands = kPairs[std::size_t(entry)];
    // The top/bottom list draws horizontal lines on the top and bottom edges, and the left/right
    // list draws vertical lines on the left and right edges.
    if (topBottom) {
        side(bands.first, QLine(body.left(), body.top(), body.right(), body.top()));
        side(bands.second, QLine(body.left(), body.bottom(), body.right(), body.bottom()));
    } else {
        side(bands.first, QLine(body.left(), body.top(), body.left(), body.bottom()));
        side(bands.second, QLine(body.right(), body.top(), body.right(), body.bottom()));
    }
    return QIcon(pixmap);
}

// The picture of an all-sides button.
QIcon allSidesPicture(int band)
{
    QPixmap pixmap(20, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(
        QPen(band == 1 ? Qt::black : Qt::darkBlue, 3, band == 1 ? Qt::SolidLine : Qt::DotLine));
    p.drawRect(QRect(3, 3, 13, 9));
    return QIcon(pixmap);
}

} // namespace

// Nothing when parseWhole gives nothing, or when the value is over 999,999,999 or under minimum.
// For example, "0" with minimum 1 gives nothing.
std::optional<int> wholeNumber(const QString &text, int minimum)
{
    // At most nine digits, so that every value fits an int.
    const std::optional<long long> value = parseWhole(text);
    if (!value || *value > 999'999'999 || *value < minimum)
        return std::nullopt;
    return int(*value);
}

QLineEdit *numberEdit(const char *name, int length)
{
    auto *edit = namedWidget<QLineEdit>(name);
    // The length caps the digits: 5 allows up to 99999 and 4 up to 9999.
    edit->setMaxLength(length);
    edit->setMaximumWidth(80);
    return edit;
}

bool checkSizeLimit(UserPrompt &prompt, std::initializer_list<QLineEdit *> fields,
                    const QString &message, const QString &caption)
{
    for (QLineEdit *edit : fields) {
        // Text that is not a number counts as 0 here, so only an over-limit value fails. tryAccept
        // checks the format first with checkWholeField.
        if (wholeNumber(edit->text(), 0).value_or(0) > limits::kMaxSize) {
            rejectField(prompt, edit, message, caption);
            return false;
        }
    }
    return true;
}

bool checkWholeField(UserPrompt &prompt, QLineEdit *field, int minimum, const QString &suffix)
{
    const QString trimmed = field->text().trimmed();
    // The trimmed text is written back, so the field holds exactly what was checked and what
    // detail() later parses.
    if (trimmed != field->text())
        field->setText(trimmed);
    if (wholeNumber(trimmed, minimum))
        return true;
    // The suffix is appended to the bad-number message; the caption is the number caption.
    rejectField(prompt, field, msg::badNumber(trimmed) + suffix, msg::numberCaption());
    return false;
}

TDetailForm::TDetailForm(const SettingsStore &settings, UserPrompt &prompt, QWidget *parent)
    : HelpTopicDialog(QStringLiteral("win_dtl.htm"), parent), m_settings(settings), m_prompt(prompt)
{
    setObjectName(QStringLiteral("DetailForm"));
    setWindowTitle(QStringLiteral("Параметры детали"));

    EditArt = namedWidget<QLineEdit>("EditArt");
    EditArt->setMaxLength(limits::kDetailArticulLength);
    Edit1 = namedWidget<QLineEdit>("Edit1");
    Edit1->setMaxLength(limits::kNameLength);
    Label11 = namedWidget<QLabel>("Label11");
    Label8 = namedWidget<QLabel>("Label8");
    Label9 = namedWidget<QLabel>("Label9");
    auto *identity = new QGridLayout;
    identity->addWidget(buddyLabel(QStringLiteral("Артикул"), EditArt), 0, 0);
    identity->addWidget(EditArt, 0, 1, 1, 3);
    identity->addWidget(buddyLabel(QStringLiteral("Наименование"), Edit1), 1, 0);
    identity->addWidget(Edit1, 1, 1, 1, 3);
    identity->addWidget(new QLabel(QStringLiteral("Материал:")), 2, 0);
    identity->addWidget(Label11, 2, 1, 1, 3);
    identity->addWidget(new QLabel(QStringLiteral("Кромки:")), 3, 0);
    identity->addWidget(Label8, 3, 1);
    identity->addWidget(new QLabel(QStringLiteral("/")), 3, 2);
    identity->addWidget(Label9, 3, 3);

    // Sizes take up to 5 digits; the count and the allowance take up to 4.
    ListHeightEdit = numberEdit("ListHeightEdit", 5);
    ListWidthEdit = numberEdit("ListWidthEdit", 5);
    auto *sizes = namedWidget<QGroupBox>("GroupBox1", QStringLiteral("Размеры (в мм.)"));
    auto *sizesLayout = new QHBoxLayout(sizes);
    sizesLayout->addWidget(buddyLabel(QStringLiteral("&Длина"), ListHeightEdit));
    sizesLayout->addWidget(ListHeightEdit);
    sizesLayout->addWidget(buddyLabel(QStringLiteral("&Ширина"), ListWidthEdit));
    sizesLayout->addWidget(ListWidthEdit);
    sizesLayout->addStretch();

    DtlNumberEdit = numberEdit("DtlNumberEdit", 4);
    DtlNumberEdit->setToolTip(QStringLiteral("Задать количество деталей в заказе"));
    auto *countRow = new QHBoxLayout;
    countRow->addWidget(buddyLabel(QStringLiteral("&Количество"), DtlNumberEdit));
    countRow->addWidget(DtlNumberEdit);
    countRow->addStretch();

    CheckBox1 =
        namedWidget<QCheckBox>("CheckBox1", QStringLiteral("Учитывать &направление текстуры"));
    CheckBox2 = namedWidget<QCheckBox>("CheckBox2", QStringLiteral("Использовать в раскрое"));
    Edit2 = numberEdit("Edit2", 4);
    auto *allowanceRow = new QHBoxLayout;
    allowanceRow->addWidget(buddyLabel(QStringLiteral("Увеличить все размеры на"), Edit2));
    allowanceRow->addWidget(Edit2);
    allowanceRow->addWidget(new QLabel(QStringLiteral("мм с каждой стороны")));
    allowanceRow->addStretch();

    // Both marking groups are built here, and showEvent shows only the one the settings choose.
    m_sideGroup = buildSideMarking();
    m_listGroup = buildListMarking();

    m_addTo = new RadioGroup(QStringLiteral("Добавить деталь в"),
                             {QStringLiteral("конец списка"), QStringLiteral("текущую позицию")});
    m_addTo->setObjectName(QStringLiteral("RG_AddTo"));
    // "конец списка" is preselected, so insertAtCurrent is false until the user picks the other
    // item.
    m_addTo->setItemIndex(0);

    // No hints for OK and Cancel; the help button gets the name BtnHelp.
    QHBoxLayout *buttons = makeButtonRow({"BtnOK", QString(), "BtnCancel", QString(), "BtnHelp"});

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(identity);
    layout->addWidget(sizes);
    layout->addLayout(countRow);
    layout->addWidget(m_sideGroup);
    layout->addWidget(m_listGroup);
    layout->addWidget(CheckBox1);
    layout->addWidget(CheckBox2);
    layout->addLayout(allowanceRow);
    layout->addWidget(m_addTo);
    layout->addLayout(buttons);

    // A side carries one band at most.
    for (int i = 0; i < 4; ++i) {
        QCheckBox *one = m_boxes[std::size_t(i)];
        QCheckBox *two = m_boxes[std::size_t(i + 4)];
        // Box i is band 1 and box i + 4 is band 2 of the same side. Checking either one unchecks
        // the other, and unchecking triggers nothing further. Using the other box as the context
        // object ends the connection together with that box.
        connect(one, &QCheckBox::toggled, two, [two](bool on) {
            if (on)
                two->setChecked(false);
        });
        connect(two, &QCheckBox::toggled, one, [one](bool on) {
            if (on)
                one->setChecked(false);
        });
    }
}

QWidget *TDetailForm::buildSideMarking()
{
    static const char *const names[8] = {"CB_Top",  "CB_Left",  "CB_Right",  "CB_Bottom",
                                         "CB_Top2", "CB_Left2", "CB_Right2", "CB_Bottom2"};
    // The names follow Side, so m_boxes[side] is band 1 and m_boxes[side + 4] is band 2, as
    // bandBox computes.
    for (int i = 0; i < 8; ++i)
        m_boxes[std::size_t(i)] =
            namedWidget<QCheckBox>(names[i], i < 4 ? QStringLiteral("1") : QStringLiteral("2"));
    // Top and bottom pairs sit side by side; left and right pairs are stacked.
    auto pairOf = [this](Side side, Qt::Orientation orientation) {
        QBoxLayout *box = orientation == Qt::Horizontal ? static_cast<QBoxLayout *>(new QHBoxLayout)
                                                        : new QVBoxLayout;
        box->addWidget(m_boxes[side]);
        box->addWidget(m_boxes[side + 4]);
        return box;
    };
    // The detail drawn as a rectangle with its four sides' boxes around it.
    auto *detail = namedWidget<QFrame>("Shape1");
    detail->setFrameShape(QFrame::Box);
    detail->setLineWidth(2);
    detail->setMinimumSize(120, 60);

    auto *group = namedWidget<QGroupBox>("GB_Sides", QStringLiteral("Кромка"));
    auto *grid = new QGridLayout;
    grid->addLayout(pairOf(Top, Qt::Horizontal), 0, 1, Qt::AlignCenter);
    grid->addLayout(pairOf(Left, Qt::Vertical), 1, 0, Qt::AlignCenter);
    grid->addWidget(detail, 1, 1);
    grid->addLayout(pairOf(Right, Qt::Vertical), 1, 2, Qt::AlignCenter);
    grid->addLayout(pairOf(Bottom, Qt::Horizontal), 2, 1, Qt::AlignCenter);
    auto *buttons = new QVBoxLayout;
    // The band 1 and band 2 buttons are stored at m_allButtons 0 and 1.
    for (int band : {1, 2}) {
        auto *button = makeButton(band == 1 ? "BtnAll1" : "BtnAll2", QString(),
                                  band == 1 ? QStringLiteral("Кромка 1 по всем сторонам")
                                            : QStringLiteral("Кромка 2 по всем сторонам"));
        button->setIcon(allSidesPicture(band));
        connect(button, &QPushButton::clicked, this, [this, band] { setAllSides(band); });
        m_allButtons[std::size_t(band - 1)] = button;
        buttons->addWidget(button);
    }
    buttons->addStretch();
    auto *layout = new QHBoxLayout(group);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    return group;
}

QWidget *TDetailForm::buildListMarking()
{
    // In kPairs order, which is also BandPair order.
    static const QStringList entries{QStringLiteral("нет"), QStringLiteral("1"),
                                     QStringLiteral("1-1"), QStringLiteral("1-2"),
                                     QStringLiteral("2"),   QStringLiteral("2-2")};
    auto *group = namedWidget<QGroupBox>("GB_Lists", QStringLiteral("Кромка"));
    auto *form = new QGridLayout;
    for (bool topBottom : {false, true}) {
        auto *list = namedWidget<QComboBox>(topBottom ? "CB_TopBottom" : "CB_LeftRight");
        for (int i = 0; i < entries.size(); ++i)
            list->addItem(pairPicture(i, topBottom), entries[i]);
        list->setIconSize(QSize(28, 20));
        // activated fires only on a user's choice, so setCurrentIndex from syncLists or
        // setAllSides never calls setPair back.
        connect(list, &QComboBox::activated, this,
                [this, topBottom](int index) { setPair(topBottom, index); });
        (topBottom ? m_topBottom : m_leftRight) = list;
        const int row = topBottom ? 1 : 0;
        form->addWidget(buddyLabel(topBottom ? QStringLiteral("Сверху / снизу")
                                             : QStringLiteral("Слева / справа"),
                                   list),
                        row, 0);
        form->addWidget(list, row, 1);
        // The left/right row carries the band-1 all-sides button and the top/bottom row the band-2
        // one. They are stored at m_allButtons 2 and 3 (band + 1).
        auto *button = makeButton(topBottom ? "BtnAllList2" : "BtnAllList1", QString(),
                                  topBottom ? QStringLiteral("Кромка 2 по всем сторонам")
                                            : QStringLiteral("Кромка 1 по всем сторонам"));
        const int band = topBottom ? 2 : 1;
        button->setIcon(allSidesPicture(band));
        connect(button, &QPushButton::clicked, this, [this, band] { setAllSides(band); });
        m_allButtons[std::size_t(band + 1)] = button;
        form->addWidget(button, row, 2);
    }
    auto *layout = new QHBoxLayout(group);
    layout->addLayout(form);
    layout->addStretch();
    return group;
}

void TDetailForm::setPair(bool topBottom, int entry)
{
    // Guards against -1 (no current item) and anything past the six entries.
    if (entry < 0 || entry >= int(kPairs.size()))
        return;
    const Side first = topBottom ? Top : Left;
    const Side second = topBottom ? Bottom : Right;
    const PairBands bands = kPairs[std::size_t(entry)];
    // For example, "1-2" on top/bottom: band 1 sets Top on and Bottom off, then band 2 sets Top
    // off and Bottom on. Each side ends with one band, matching the exclusion rule.
    for (int band : {1, 2}) {
        bandBox(band, first)->setChecked(bands.first == band);
        bandBox(band, second)->setChecked(bands.second == band);
    }
}

void TDetailForm::syncLists()
{
    for (bool topBottom : {false, true}) {
        const Side first = topBottom ? Top : Left;
        const Side second = topBottom ? Bottom : Right;
        auto bandOn = [this](Side side) {
            return bandBox(1, side)->isChecked() ? 1 : bandBox(2, side)->isChecked() ? 2 : 0;
        };
        // For example, Left with band 1 and Right with band 2 give a = 1 and b = 2, which matches
        // entry 3 ("1-2").
        const int a = bandOn(first);
        const int b = bandOn(second);
        for (std::size_t i = 0; i < kPairs.size(); ++i)
            if (kPairs[i].first == a && kPairs[i].second == b)
                pairList(topBottom)->setCurrentIndex(int(i));
        // Other combinations (a band on the second side only) leave the list as it was.
    }
}

// Checking all four boxes of one band fires the exclusion, so the other band is cleared on every
// side. The lists are then set to 1-1 or 2-2 directly to match.
void TDetailForm::setAllSides(int band)
{
    for (Side side : {Top, Left, Right, Bottom})
        bandBox(band, side)->setChecked(true);
    const int entry = band == 1 ? int(BandPair::OneOne) : int(BandPair::TwoTwo);
    m_leftRight->setCurrentIndex(entry);
    m_topBottom->setCurrentIndex(entry);
}

bool TDetailForm::sideMarking() const
{
    // Index 1 of Dtl_MarkBorder means side marking; any other index means list marking.
    return m_settings.itemIndex(setting::Dtl_MarkBorder) == 1;
}

void TDetailForm::prepareNew()
{
    for (QLineEdit *edit : {Edit1, EditArt, ListHeightEdit, ListWidthEdit})
        edit->clear();
    Edit2->setText(QStringLiteral("0"));
    CheckBox1->setChecked(m_settings.checked(setting::Dtl_Texture));
    CheckBox2->setChecked(true);
    // Index 0 leaves the count empty, index 2 takes the count text from the settings, and any
    // other index puts 1.
    switch (m_settings.itemIndex(setting::DtlCount_CB)) {
    case 0:
        DtlNumberEdit->clear();
        break;
    case 2:
        DtlNumberEdit->setText(m_settings.text(setting::DtlCount_Edit));
        break;
    default:
        DtlNumberEdit->setText(QStringLiteral("1"));
        break;
    }
    // Only the boxes are cleared; the lists follow at the next showEvent through syncLists.
    for (QCheckBox *box : m_boxes)
        box->setChecked(false);
}

void TDetailForm::setDetail(const TDetailInfo &d, bool used)
{
    Edit1->setText(d.Name);
    EditArt->setText(d.Articul);
    ListHeightEdit->setText(QString::number(d.Height));
    ListWidthEdit->setText(QString::number(d.Width));
    // The allowance goes to Edit2, the field labelled "Увеличить все размеры на".
    Edit2->setText(QString::number(d.Dopusk));
    DtlNumberEdit->setText(QString::number(d.Number));
    CheckBox1->setChecked(d.Texture == 1);
    // used is the row's own check; detail() returns it inverted as DontUse.
    CheckBox2->setChecked(used);
    const std::array<bool, 8> flags{d.BTop,  d.BLeft,  d.BRight,  d.BBottom,
                                    d.BTop2, d.BLeft2, d.BRight2, d.BBottom2};
    // Clear first, so that the one-band-per-side rule does not undo a flag just set.
    for (QCheckBox *box : m_boxes)
        box->setChecked(false);
    for (std::size_t i = 0; i < 8; ++i)
        if (flags[i])
            m_boxes[i]->setChecked(true);
}

TDetailInfo TDetailForm::detail() const
{
    TDetailInfo d;
    d.Name = Edit1->text();
    d.Articul = EditArt->text();
    // A field that is not a number gives 0. After tryAccept the four number fields are known to
    // parse.
    d.Height = wholeNumber(ListHeightEdit->text(), 0).value_or(0);
    d.Width = wholeNumber(ListWidthEdit->text(), 0).value_or(0);
    d.Dopusk = wholeNumber(Edit2->text(), 0).value_or(0);
    // The count field holds at most 4 digits, so the value fits the int16_t.
    d.Number = std::int16_t(wholeNumber(DtlNumberEdit->text(), 0).value_or(0));
    d.Texture = CheckBox1->isChecked() ? 1 : 0;
    d.DontUse = !CheckBox2->isChecked();
    // Same order as m_boxes: band 1 Top, Left, Right, Bottom, then band 2.
    bool *flags[8] = {&d.BTop,  &d.BLeft,  &d.BRight,  &d.BBottom,
                      &d.BTop2, &d.BLeft2, &d.BRight2, &d.BBottom2};
    for (std::size_t i = 0; i < 8; ++i)
        *flags[i] = m_boxes[i]->isChecked();
    return d;
}

void TDetailForm::setDisplayLabels(const QString &material, const QString &band1,
                                   const QString &band2)
{
    Label11->setText(material);
    Label8->setText(band1);
    Label9->setText(band2);
}

bool TDetailForm::insertAtCurrent() const
{
    return m_addTo->itemIndex() == 1;
}

void TDetailForm::applyTabOrder()
{
    // Only the controls of the marking shown enter the tab chain.
    QList<QWidget *> bands;
    if (sideMarking()) {
        for (QCheckBox *box : m_boxes)
            bands.append(box);
        bands << m_allButtons[0] << m_allButtons[1];
    } else {
        bands << m_leftRight << m_topBottom << m_allButtons[2] << m_allButtons[3];
    }
    QList<QWidget *> chain{EditArt, Edit1, ListHeightEdit, ListWidthEdit};
    // Index 1 puts the bands before the count, index 2 puts them after the texture box, and any
    // other index puts them between the count and the texture box.
    switch (m_settings.itemIndex(setting::Dtl_TabOrder)) {
    case 1:
        chain << bands << DtlNumberEdit << CheckBox1;
        break;
    case 2:
        chain << DtlNumberEdit << CheckBox1 << bands;
        break;
    default:
        chain << DtlNumberEdit << bands << CheckBox1;
        break;
    }
    // The chain ends with the use box, the allowance field and the two add-to radio buttons.
    chain << CheckBox2 << Edit2 << m_addTo->button(0) << m_addTo->button(1);
    // Each widget's successor is set pairwise, giving one chain from the article field onward.
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

void TDetailForm::showEvent(QShowEvent *event)
{
    // Visibility is set before adjustSize so the size fits the shown group. syncLists brings the
    // lists in line with boxes filled by prepareNew or setDetail before the user sees them.
    const bool sides = sideMarking();
    m_sideGroup->setVisible(sides);
    m_listGroup->setVisible(!sides);
    layout()->activate();
    adjustSize(); // the group that went leaves no gap and the one shown gets its room
    syncLists();
    applyTabOrder();
    HelpTopicDialog::showEvent(event);
    // Set after the base showEvent, so the length field has the focus each time the dialog opens.
    ListHeightEdit->setFocus(Qt::OtherFocusReason);
}

void TDetailForm::tryAccept()
{
    // Length, width and count must be at least 1; the allowance may be 0. The first failing field
    // stops the check and is focused with its text selected.
    if (!checkWholeField(m_prompt, ListHeightEdit, 1) ||
        !checkWholeField(m_prompt, ListWidthEdit, 1) || !checkWholeField(m_prompt, Edit2, 0) ||
        !checkWholeField(m_prompt, DtlNumberEdit, 1))
        return;
    // Once the formats pass, only length and width are held to the largest size; the allowance and
    // the count are not.
    if (checkSizeLimit(m_prompt, {ListHeightEdit, ListWidthEdit}, msg::detailTooBig(),
                       msg::errorCaption()))
        accept();
}

} // namespace vedolan
