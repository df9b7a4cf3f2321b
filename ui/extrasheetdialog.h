#pragma once

#include "dialogsupport.h"

#include "core/zakaz.h"

class QLineEdit;

namespace vedolan {

class UserPrompt;

// The extra-sheet dialog: the sizes, name, article and count of one extra sheet.
class TDopList_Form : public HelpTopicDialog
{
    Q_OBJECT
public:
    explicit TDopList_Form(UserPrompt &prompt, QWidget *parent = nullptr);

    // Every field from the sheet; a default sheet gives empty fields.
    void setSheet(const TDopListInfo &sheet);
    void clearFields();
    // The sheet as the fields hold it after OK: the name trimmed and cut to 20 characters, the
    // article trimmed and cut to 15.
    TDopListInfo sheet() const;

public slots:
    void tryAccept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    UserPrompt &m_prompt;
    QLineEdit *ListHeightEdit = nullptr;
    QLineEdit *ListWidthEdit = nullptr;
    QLineEdit *ListNameEdit = nullptr;
    QLineEdit *EditArt = nullptr;
    QLineEdit *ListDopuskEdit = nullptr;
};

} // namespace vedolan
