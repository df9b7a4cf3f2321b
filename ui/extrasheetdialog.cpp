/*
 * A dialog that edits one extra sheet: its length, width, name, article and count, each in a line
 * edit with a maximum length. setSheet fills the fields from a TDopListInfo, and sheet reads them
 * back. tryAccept checks the three number fields one by one and then the size limit, and accepts
 * only when all of them pass.
 */
#include "extrasheetdialog.h"

#include "detaildialog.h"

#include "core/messages.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vedolan {

TDopList_Form::TDopList_Form(UserPrompt &prompt, QWidget *parent)
    : HelpTopicDialog(QStringLiteral("win_dlist.htm"), parent), m_prompt(prompt)
{
    setObjectName(QStringLiteral("DopList_Form"));
    setWindowTitle(QStringLiteral("Параметры листа"));
    // Each edit gets an object name, so it can be found by name, and a length cap; length and
    // width take at most five characters, for example 99999.
    auto edit = [](const char *name, int length) {
        auto *e = new QLineEdit;
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(length);
        return e;
    };
    ListHeightEdit = edit("ListHeightEdit", 5);
    ListWidthEdit = edit("ListWidthEdit", 5);
    ListNameEdit = edit("ListNameEdit", limits::kNameLength);
    EditArt = edit("EditArt", limits::kArticulLength);
    ListDopuskEdit = edit("ListDopuskEdit", 4);

    auto *sizes = new QGroupBox(QStringLiteral("Размеры (в мм.)"));
    auto *sizesLayout = new QHBoxLayout(sizes);
    sizesLayout->addWidget(buddyLabel(QStringLiteral("&Длина"), ListHeightEdit));
    sizesLayout->addWidget(ListHeightEdit);
    sizesLayout->addWidget(buddyLabel(QStringLiteral("&Ширина"), ListWidthEdit));
    sizesLayout->addWidget(ListWidthEdit);

    auto *form = new QFormLayout;
    form->addRow(buddyLabel(QStringLiteral("Наименование"), ListNameEdit), ListNameEdit);
    form->addRow(buddyLabel(QStringLiteral("Артикул"), EditArt), EditArt);
    // This field is captioned as the quantity, and its number goes to ListNumber.
    form->addRow(buddyLabel(QStringLiteral("&Количество"), ListDopuskEdit), ListDopuskEdit);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(sizes);
    layout->addLayout(form);
    layout->addLayout(makeButtonRow({"BtnOK", QString(), "BtnCancel", QString(), "BtnHelp"}));
}

void TDopList_Form::clearFields()
{
    for (QLineEdit *e : {ListHeightEdit, ListWidthEdit, ListNameEdit, EditArt, ListDopuskEdit})
        e->clear();
}

void TDopList_Form::setSheet(const TDopListInfo &s)
{
    ListHeightEdit->setText(QString::number(s.ListHeight));
    ListWidthEdit->setText(QString::number(s.ListWidth));
    ListNameEdit->setText(s.ListName);
    EditArt->setText(s.ListArticul);
    ListDopuskEdit->setText(QString::number(s.ListNumber));
}

TDopListInfo TDopList_Form::sheet() const
{
    TDopListInfo s;
    // Text that does not parse as a whole number gives 0 here; after tryAccept, all three number
    // fields have passed checkWholeField.
    s.ListHeight = wholeNumber(ListHeightEdit->text(), 0).value_or(0);
    s.ListWidth = wholeNumber(ListWidthEdit->text(), 0).value_or(0);
    s.ListNumber = std::int16_t(wholeNumber(ListDopuskEdit->text(), 0).value_or(0));
    s.ListName = ListNameEdit->text().trimmed().left(limits::kListNameLength);
    s.ListArticul = EditArt->text().trimmed().left(limits::kArticulLength);
    return s;
}

void TDopList_Form::showEvent(QShowEvent *event)
{
    HelpTopicDialog::showEvent(event);
    // The focus goes to the length field each time the dialog is shown, so typing starts at the
    // first size.
    ListHeightEdit->setFocus(Qt::OtherFocusReason);
}

void TDopList_Form::tryAccept()
{
    // The fields are checked as height, width, count; the first failure returns, so only one
    // message is shown.
    for (QLineEdit *e : {ListHeightEdit, ListWidthEdit, ListDopuskEdit})
        if (!checkWholeField(m_prompt, e, 1))
            return;
    // Both sizes are checked together against the sheet limit, and the dialog closes only when
    // they pass.
    if (checkSizeLimit(m_prompt, {ListHeightEdit, ListWidthEdit}, msg::sheetTooBig(),
                       msg::errorCaption()))
        accept();
}

} // namespace vedolan
