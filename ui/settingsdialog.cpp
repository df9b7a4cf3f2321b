/*
 * Builds the settings dialog from a tree of nodes and a stack of pages. Each node holds its page
 * under kPageRole, and the same pages sit in m_pages in tree order. Moving to another node checks
 * the page being left and may pull the selection back. OK checks the shown page first and then the
 * rest, saves every page into the store and writes the file before accepting. Cancel restores the
 * hint value taken at the last load, reloads the file and the pages, and only then closes. The
 * import path fields share one handler that strips double quotes.
 */
#include "settingsdialog.h"

#include "core/messages.h"
#include "core/prompt.h"
#include "settings/settingsstore.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vedolan {

namespace {

QString choosePath(QWidget *parent, BrowseKind kind, const QString &current)
{
    switch (kind) {
    case BrowseKind::Folder:
        return QFileDialog::getExistingDirectory(parent, QStringLiteral("Выбор папки"), current);
    case BrowseKind::OpenFile:
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Выбор файла"), current);
    case BrowseKind::SaveFile:
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Выбор файла"), current);
    }
    return {};
}

// The page is stored as a QObject pointer and recovered with qobject_cast.
const int kPageRole = Qt::UserRole;

} // namespace

TFormSettings::TFormSettings(SettingsStore &store, QString settingsFile, UserPrompt &prompt,
                             QWidget *parent)
    : HelpTopicDialog(QStringLiteral("win_deflist.htm"), parent), m_store(store),
      m_file(std::move(settingsFile)), m_prompt(prompt), m_chooser(choosePath)
{
    setObjectName(QStringLiteral("FormSettings"));
    setWindowTitle(QStringLiteral("Настройки"));

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("TreeView1"));
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setMinimumWidth(220);
    m_tree->setMaximumWidth(260);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("Pages"));
    // The blank page shown while a group node with no page of its own is selected.
    m_empty = new QWidget(m_stack);
    m_stack->addWidget(m_empty);

    auto *defaults = new QTreeWidgetItem(m_tree, {QStringLiteral("Значения по умолчанию")});
    addPage(defaults, QStringLiteral("Общие"), new GeneralSettingsPage);
    addPage(defaults, QStringLiteral("Стандартный лист"), new SheetSettingsPage);
    addPage(defaults, QStringLiteral("Деталь"), new DetailSettingsPage);
    auto *imports = new QTreeWidgetItem(m_tree, {QStringLiteral("Форматы импорта")});
    auto *threeD =
        new ImportFileSettingsPage(setting::Import_3DCFile, QStringLiteral("&База материалов"));
    addPage(imports, QStringLiteral("3D-Constuctor"), threeD);
    auto *komandor = new KomandorSettingsPage;
    addPage(imports, QStringLiteral("Komandor"), komandor);
    auto *textFile = new TextFileSettingsPage;
    addPage(imports, QStringLiteral("Текстовый файл"), textFile);
    auto *formatted =
        new ImportFileSettingsPage(setting::Import_FormatTextFile, QStringLiteral("&Файл импорта"));
    addPage(imports, QStringLiteral("Форматированный текст"), formatted);
    addPage(nullptr, QStringLiteral("Марки"), new MarksSettingsPage);
    m_hints = new HintSettingsPage;
    addPage(nullptr, QStringLiteral("Подсказки"), m_hints);
    m_tree->expandAll();

    // Only the four import pages give path fields to watch for quotes.
    for (SettingsPage *p :
         {static_cast<SettingsPage *>(threeD), static_cast<SettingsPage *>(komandor),
          static_cast<SettingsPage *>(textFile), static_cast<SettingsPage *>(formatted)})
        m_importFiles.append(p->pathFields());
    for (QLineEdit *field : std::as_const(m_importFiles))
        connect(field, &QLineEdit::textChanged, this, &TFormSettings::removeQuotes);

    // Unlike the other settings, the hint check box writes to the store at once and applies the
    // change right away.
    connect(m_hints->showHints(), &QCheckBox::toggled, this, [this](bool on) {
        m_store.setChecked(setting::CB_ShowHints, on);
        if (m_applyHints)
            m_applyHints();
    });
    // Connected after the pages are added, so the setCurrentItem below goes through pageSelected
    // with no previous page and shows the first page.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &TFormSettings::pageSelected);

    auto *body = new QHBoxLayout;
    body->addWidget(m_tree);
    body->addWidget(m_stack, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addLayout(makeButtonRow({"BtnOK", QStringLiteral("Сохранить настройки"), "BtnCancel",
                                     QStringLiteral("Отказ от изменений"), "BtnHelp"}));

    // Pages get their values before the first node is selected.
    loadPages();
    m_tree->setCurrentItem(defaults->child(0));
}

void TFormSettings::addPage(QTreeWidgetItem *parent, const QString &caption, SettingsPage *page)
{
    // A null parent makes a top-level node.
    auto *item =
        parent ? new QTreeWidgetItem(parent, {caption}) : new QTreeWidgetItem(m_tree, {caption});
    page->setObjectName(caption);
    // Each page keeps a pointer to m_chooser, so a later setPathChooser reaches every page without
    // passing it on again.
    page->setPathChooser(&m_chooser);
    m_stack->addWidget(page);
    item->setData(0, kPageRole, QVariant::fromValue<QObject *>(page));
    m_pages.append(page);
}

SettingsPage *TFormSettings::page(const QString &caption) const
{
    // Pages are named by their captions in addPage; group nodes have no page, so their captions
    // give null.
    for (SettingsPage *p : m_pages)
        if (p->objectName() == caption)
            return p;
    return nullptr;
}

SettingsPage *TFormSettings::currentPage() const
{
    // The blank page is no SettingsPage, so it gives null.
    return qobject_cast<SettingsPage *>(m_stack->currentWidget());
}

void TFormSettings::loadPages()
{
    // Blocking the check box keeps loading from writing the hint back to the store and from
    // calling the applier.
    const QSignalBlocker blockHints(m_hints->showHints());
    for (SettingsPage *p : std::as_const(m_pages))
        p->load(m_store);
    // Kept for reject, which puts this value back because hint changes reach the store before OK.
    m_hintsAtShow = m_store.checked(setting::CB_ShowHints);
}

void TFormSettings::showEvent(QShowEvent *event)
{
    // Every show reloads the pages, so entries left by an earlier cancel or close do not come
    // back.
    loadPages();
    HelpTopicDialog::showEvent(event);
}

bool TFormSettings::showProblem(SettingsPage *page, const PageCheck &problem)
{
    // An empty check means the page is fine, and nothing moves.
    if (!problem)
        return false;
    // The page comes forward with its node selected, without checking the page being left.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if ((*it)->data(0, kPageRole).value<QObject *>() == page) {
            // Signals are blocked, so this selection does not run pageSelected and check the page
            // being left a second time.
            const QSignalBlocker block(m_tree);
            m_tree->setCurrentItem(*it);
        }
    }
    m_stack->setCurrentWidget(page);
    // With no text the field only gets focus, and its text is selected when it is a line edit.
    if (problem->text.isEmpty()) {
        // A number below its minimum: refused without a message.
        problem->field->setFocus(Qt::OtherFocusReason);
        if (auto *edit = qobject_cast<QLineEdit *>(problem->field))
            edit->selectAll();
    } else {
        rejectField(m_prompt, problem->field, problem->text, problem->caption);
    }
    return true;
}

void TFormSettings::pageSelected(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    auto *left = previous
                     ? qobject_cast<SettingsPage *>(previous->data(0, kPageRole).value<QObject *>())
                     : nullptr;
    // When the page being left fails its check, showProblem selects it again and the new node is
    // not shown.
    if (left && showProblem(left, left->validate()))
        return; // the selection went back to the page being left
    auto *shown = current
                      ? qobject_cast<SettingsPage *>(current->data(0, kPageRole).value<QObject *>())
                      : nullptr;
    // A group node shows the blank page.
    m_stack->setCurrentWidget(shown ? static_cast<QWidget *>(shown) : m_empty);
}

void TFormSettings::removeQuotes()
{
    // A path pasted from the file manager comes in double quotes; none of the six keeps them.
    if (m_removingQuotes)
        return;
    // setText below fires textChanged again; the flag makes those nested calls return at once.
    m_removingQuotes = true;
    for (QLineEdit *field : std::as_const(m_importFiles)) {
        const QString text = field->text();
        if (!text.contains(QLatin1Char('"')))
            continue;
        // The cursor moves back by the quotes before it: for "C:\a" with the cursor at 6 there are
        // 2 quotes before, so it lands at 4, the end of C:\a.
        const int cursor = field->cursorPosition();
        const int before = text.left(cursor).count(QLatin1Char('"'));
        field->setText(QString(text).remove(QLatin1Char('"')));
        field->setCursorPosition(cursor - before);
    }
    m_removingQuotes = false;
}

void TFormSettings::tryAccept()
{
    // The page on the screen first, then the others in the order of the tree.
    QList<SettingsPage *> order = m_pages;
    // The shown page is checked first, so a problem on it appears without switching pages.
    if (SettingsPage *shown = currentPage()) {
        order.removeOne(shown);
        order.prepend(shown);
    }
    for (SettingsPage *p : std::as_const(order))
        if (showProblem(p, p->validate()))
            return;
    // Saving starts only after every page has passed its check, so nothing is stored from a
    // half-valid dialog.
    for (SettingsPage *p : std::as_const(m_pages))
        p->save(m_store);
    QString error;
    // When the file cannot be written the dialog stays open; the store already holds the new
    // entries.
    if (!m_store.save(m_file, &error)) {
        m_prompt.tell(m_file + QStringLiteral(": ") + error, msg::errorCaption(), Icon::Error);
        return;
    }
    accept();
}

void TFormSettings::reloadFile()
{
    // Before OK only the hint setting reaches the store: it goes back first, in case the file
    // is missing or lacks the key.
    m_store.setChecked(setting::CB_ShowHints, m_hintsAtShow);
    QString error;
    // A missing file is not read, and the store keeps its values with the hint already put back.
    if (QFileInfo::exists(m_file) && !m_store.load(m_file, &error))
        m_prompt.tell(m_file + QStringLiteral(": ") + error, msg::errorCaption(), Icon::Error);
}

void TFormSettings::reject()
{
    // The file is reloaded first, so the applier below sees the restored hint and loadPages shows
    // the stored values.
    reloadFile();
    if (m_applyHints)
        m_applyHints();
    loadPages();
    HelpTopicDialog::reject();
}

} // namespace vedolan
