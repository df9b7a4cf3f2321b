#pragma once

#include "dialogsupport.h"
#include "settingspages.h"

#include <functional>

class QLineEdit;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace vedolan {

class HintSettingsPage;
class SettingsStore;
class UserPrompt;

// The dialog "Настройки": a tree of pages over the settings store. The pages show the stored
// values each time the dialog is shown; leaving a page checks it. OK checks every page, stores
// the entries and writes the settings file; every other way of closing reads the file again, so
// nothing unconfirmed stays. The hint check box takes effect at once through the hint applier.
class TFormSettings : public HelpTopicDialog
{
    Q_OBJECT
public:
    TFormSettings(SettingsStore &store, QString settingsFile, UserPrompt &prompt,
                  QWidget *parent = nullptr);

    // The file dialog of the browse buttons; tests answer it without a window.
    void setPathChooser(PathChooser chooser) { m_chooser = std::move(chooser); }
    // Called when the hint setting changes (at once by its check box, and on cancel).
    void setHintApplier(std::function<void()> apply) { m_applyHints = std::move(apply); }

    // The page of a tree node by its caption ("Марки"); null for a group node.
    SettingsPage *page(const QString &caption) const;
    SettingsPage *currentPage() const;

public slots:
    void tryAccept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void addPage(QTreeWidgetItem *parent, const QString &caption, SettingsPage *page);
    void loadPages();
    bool showProblem(SettingsPage *page, const PageCheck &problem);
    void pageSelected(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void removeQuotes();
    void reloadFile();

    SettingsStore &m_store;
    QString m_file;
    UserPrompt &m_prompt;
    PathChooser m_chooser;
    std::function<void()> m_applyHints;

    QTreeWidget *m_tree = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_empty = nullptr;
    HintSettingsPage *m_hints = nullptr;
    QList<SettingsPage *> m_pages;
    QList<QLineEdit *> m_importFiles;
    bool m_removingQuotes = false;
    bool m_hintsAtShow = true;
};

} // namespace vedolan
