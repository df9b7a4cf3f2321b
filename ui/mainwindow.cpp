#include "mainwindow.h"

#include "aboutwindow.h"
#include "helpwindow.h"
#include "mappages.h"
#include "tipwindow.h"

#include "core/prompt.h"
#include "maps/mapfiles.h"
#include "settings/optionstore.h"
#include "settings/settingsstore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vedolan {

namespace {

const QString kPlacementSection = QStringLiteral("MainForm");
const QString kGeometryKey = QStringLiteral("Geometry");
constexpr QSize kDesignClientSize(982, 599);
constexpr int kCaptionLimit = 78;
constexpr int kHintDelayMs = 1000;

QString mainCaption()
{
    return QStringLiteral("Ведолан промышленных материалов");
}

QString statusText()
{
    return QStringLiteral("Нажмите клавишу \"Alt\" или \"F10\" для вызова главного меню");
}

QString exitQuestion()
{
    return QStringLiteral("Завершить работу программы?");
}

// The caption of a command as a message names it: without the mnemonic and the dots.
QString plainCaption(const QAction *action)
{
    QString text = action->text();
    text.remove(QLatin1Char('&'));
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

bool isArrow(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

// The commands the shell itself carries out; every other command waits for its handler.
constexpr ActionId kShellCommands[] = {
    ActionId::SavePage, ActionId::SaveMap,     ActionId::HelpContents, ActionId::DayTip,
    ActionId::About,    ActionId::Exit,        ActionId::FirstPage,    ActionId::LastPage,
    ActionId::NextPage, ActionId::PreviousPage};

// Submenus: they open, they run nothing.
constexpr ActionId kMenus[] = {
    ActionId::NewImportMenu,  ActionId::WrkAdd,      ActionId::ImportMenu, ActionId::LabelsMenu,
    ActionId::LabelsDropMenu, ActionId::SpecMenu,    ActionId::ReportMenu, ActionId::MaterialMenu,
    ActionId::ProductsMenu,   ActionId::ServiceMenu, ActionId::ArchiveMenu};

template <std::size_t N> bool listed(const ActionId (&list)[N], ActionId id)
{
    return std::find(std::begin(list), std::end(list), id) != std::end(list);
}

} // namespace

StartupArguments StartupArguments::parse(const QStringList &arguments)
{
    StartupArguments result;
    static const QString prefix = QStringLiteral("/BCAD:");
    if (arguments.size() == 1) {
        const QString &only = arguments.front();
        if (only.left(prefix.size()).toUpper() == prefix)
            result.bcadFile = only.mid(prefix.size()).trimmed();
        else if (only == QLatin1String("test"))
            result.testPrinting = true;
    }
    return result;
}

int ShellStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                          QStyleHintReturn *returnData) const
{
    switch (hint) {
    case SH_ToolTip_WakeUpDelay:
        return kHintDelayMs;
    case SH_MenuBar_AltKeyNavigation:
        return 1;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

QString TMainForm::notAvailableText(const QString &what)
{
    return QStringLiteral("%1: эта возможность пока недоступна в данной версии программы.")
        .arg(what);
}

TMainForm::TMainForm(Services services, QWidget *parent)
    : QMainWindow(parent), m_services(services), m_actions(new ActionTable(this)),
      m_pages(new MapPages), m_statusText(new QLabel(statusText())),
      m_storage(services.db, services.settings, services.prompt)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(mainCaption());

    auto *client = new QWidget;
    auto *layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildUpperPanel());
    layout->addWidget(m_pages, 1);
    layout->addStretch(); // holds the panel at the top while the pages are hidden
    setCentralWidget(client);

    buildMainMenu();
    statusBar()->addWidget(m_statusText, 1);
    // Shortcuts work only through a visible widget: the window carries every command itself
    // while the menu bar is hidden.
    addActions(m_actions->all());
    connectCommands();

    auto *popup = new QMenu(this);
    popup->setObjectName(QStringLiteral("PopupMenu1"));
    popup->addActions({action(ActionId::FirstPage), action(ActionId::LastPage)});
    popup->addSeparator();
    popup->addActions({action(ActionId::NextPage), action(ActionId::PreviousPage)});
    popup->addSeparator();
    popup->addAction(action(ActionId::PrintPage));
    popup->addSeparator();
    popup->addActions({action(ActionId::SavePage), action(ActionId::SaveMap)});
    m_pages->setPopupMenu(popup);

    auto *menuStyle = new ShellStyle;
    menuStyle->setParent(this);
    menuBar()->setStyle(menuStyle);
    menuBar()->setVisible(false);
    qApp->installEventFilter(this);

    action(ActionId::ImportSolidEdge)->setVisible(false);
    SetMapsAvailable(false);
    applyHintSetting();
    restorePlacement();
}

TMainForm::~TMainForm() = default;

void TMainForm::setShellWindows(TAboutBox *about, TFormTipOfDay *tips, HelpWindow *help)
{
    m_about = about;
    m_tips = tips;
    m_help = help;
}

QMenu *TMainForm::menuOf(ActionId owner, std::initializer_list<ActionId> items)
{
    auto *menu = new QMenu(this);
    for (ActionId id : items)
        menu->addAction(action(id));
    action(owner)->setMenu(menu);
    return menu;
}

QWidget *TMainForm::buildUpperPanel()
{
    auto *upper = new QFrame;
    upper->setObjectName(QStringLiteral("UpperPanel"));
    upper->setFrameShape(QFrame::StyledPanel);

    auto makeBar = [](const QString &name) {
        auto *bar = new QToolBar;
        bar->setObjectName(name);
        bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        bar->setIconSize(QSize(24, 24));
        bar->setMovable(false);
        return bar;
    };
    auto dropDown = [](QToolBar *bar, QAction *command, QMenu *menu) {
        bar->addAction(command);
        auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(command));
        button->setMenu(menu);
        button->setPopupMode(QToolButton::MenuButtonPopup);
    };

    QToolBar *left = makeBar(QStringLiteral("ToolBarLeft"));
    auto *newDrop = new QMenu(this);
    newDrop->addActions({action(ActionId::NewEmptyDrop), action(ActionId::NewImportMenu)});
    dropDown(left, action(ActionId::WrkNew), newDrop);
    left->addAction(action(ActionId::WrkOpen));
    auto *saveDrop = new QMenu(this);
    saveDrop->addActions({action(ActionId::SaveOrderDrop), action(ActionId::SaveProductDrop),
                          action(ActionId::SaveDetailListDrop)});
    m_saveMapsSeparator = saveDrop->addSeparator();
    saveDrop->addActions({action(ActionId::SavePageDrop), action(ActionId::SaveMapDrop)});
    dropDown(left, action(ActionId::WrkSave), saveDrop);
    left->addSeparator();
    left->addAction(action(ActionId::WrkEdit));
    left->addSeparator();
    left->addAction(action(ActionId::WrkCalculate));
    auto *printDrop = new QMenu(this);
    menuOf(ActionId::LabelsDropMenu, {ActionId::LabelsDetailsDrop, ActionId::LabelsOffcutsDrop});
    printDrop->addActions({action(ActionId::PrintMapsDrop), action(ActionId::LabelsDropMenu),
                           action(ActionId::SpecPrintDrop)});
    dropDown(left, action(ActionId::WrkPrint), printDrop);

    QToolBar *right = makeBar(QStringLiteral("ToolBarRight"));
    auto *helpDrop = new QMenu(this);
    helpDrop->addAction(action(ActionId::HelpContents));
    helpDrop->addSeparator();
    helpDrop->addAction(action(ActionId::About));
    dropDown(right, action(ActionId::HelpButton), helpDrop);
    right->addSeparator();
    right->addAction(action(ActionId::Exit));

    // The buttons are pressed with the mouse or their short-cuts; the keys stay with the window.
    // Neither toolbar folds its buttons away: the window is at least as wide as both.
    for (QToolBar *bar : {left, right}) {
        for (QToolButton *button : bar->findChildren<QToolButton *>())
            button->setFocusPolicy(Qt::NoFocus);
        bar->setMinimumWidth(bar->sizeHint().width());
    }
    auto *row = new QHBoxLayout(upper);
    row->setContentsMargins(2, 2, 2, 2);
    row->addWidget(left);
    row->addStretch();
    row->addWidget(right);
    return upper;
}

void TMainForm::buildMainMenu()
{
    QMenuBar *bar = menuBar();
    QMenu *orders = bar->addMenu(QStringLiteral("&Заказ"));
    orders->addActions({action(ActionId::WrkNew), action(ActionId::WrkOpen),
                        action(ActionId::WrkSave), action(ActionId::SaveProduct),
                        action(ActionId::SaveDetailList)});
    orders->addSeparator();
    menuOf(ActionId::WrkAdd, {ActionId::AddOrder, ActionId::AddProduct});
    menuOf(ActionId::ImportMenu,
           {ActionId::ImportKomandor, ActionId::ImportFormattedText, ActionId::ImportTextList,
            ActionId::ImportBazis, ActionId::ImportBcad, ActionId::ImportSolidEdge,
            ActionId::Import3DConstructor, ActionId::ImportBatch});
    // The same imports in the drop-down of "Новый".
    menuOf(ActionId::NewImportMenu,
           {ActionId::ImportKomandor, ActionId::ImportFormattedText, ActionId::ImportTextList,
            ActionId::ImportBazis, ActionId::ImportBcad, ActionId::ImportSolidEdge,
            ActionId::Import3DConstructor, ActionId::ImportBatch});
    orders->addActions(
        {action(ActionId::WrkEdit), action(ActionId::WrkAdd), action(ActionId::ImportMenu)});
    orders->addSeparator();
    menuOf(ActionId::SpecMenu, {ActionId::SpecPrint, ActionId::SpecExcel});
    orders->addActions({action(ActionId::SpecMenu), action(ActionId::ProductionTask)});
    orders->addSeparator();
    orders->addAction(action(ActionId::Exit));

    QMenu *cutting = bar->addMenu(QStringLiteral("&Раскрой"));
    menuOf(ActionId::LabelsMenu, {ActionId::LabelsDetails, ActionId::LabelsOffcuts});
    menuOf(ActionId::ReportMenu, {ActionId::ReportSave, ActionId::ReportPrint});
    cutting->addActions({action(ActionId::WrkCalculate), action(ActionId::WrkPrint),
                         action(ActionId::LabelsMenu), action(ActionId::ReportMenu)});

    QMenu *materials =
        menuOf(ActionId::MaterialMenu, {ActionId::Materials, ActionId::MaterialsExcel});
    materials->addSeparator();
    materials->addActions({action(ActionId::OffcutBase), action(ActionId::OffcutsRemoveUsed),
                           action(ActionId::OffcutsRecalc)});
    bar->addAction(action(ActionId::MaterialMenu));
    menuOf(ActionId::ProductsMenu, {ActionId::ProductCatalogue, ActionId::ProductAddToOrder});
    bar->addAction(action(ActionId::ProductsMenu));
    menuOf(ActionId::ArchiveMenu, {ActionId::ArchiveSave, ActionId::ArchiveRestore});
    QMenu *service = menuOf(ActionId::ServiceMenu,
                            {ActionId::ArchiveMenu, ActionId::DbLocation, ActionId::DbRepair});
    service->addSeparator();
    service->addAction(action(ActionId::Settings));
    bar->addAction(action(ActionId::ServiceMenu));

    QMenu *help = bar->addMenu(QStringLiteral("&Помощь"));
    help->addActions({action(ActionId::HelpContents), action(ActionId::DayTip)});
    help->addSeparator();
    help->addAction(action(ActionId::About));
}

void TMainForm::connectCommands()
{
    for (const ActionRow &row : ActionTable::rows()) {
        QAction *command = action(row.id);
        // Every command hides the main menu first.
        connect(command, &QAction::triggered, this, &TMainForm::hideMainMenu);
        if (row.standsFor != ActionId::Count || listed(kMenus, row.id) ||
            listed(kShellCommands, row.id))
            continue;
        m_placeholders[std::size_t(row.id)] = connect(
            command, &QAction::triggered, this, [this, id = row.id] { tellNotAvailable(id); });
    }
    connect(action(ActionId::FirstPage), &QAction::triggered, m_pages, &MapPages::firstPage);
    connect(action(ActionId::LastPage), &QAction::triggered, m_pages, &MapPages::lastPage);
    connect(action(ActionId::NextPage), &QAction::triggered, m_pages, &MapPages::nextPage);
    connect(action(ActionId::PreviousPage), &QAction::triggered, m_pages, &MapPages::previousPage);
    connect(action(ActionId::SavePage), &QAction::triggered, this, &TMainForm::saveActivePage);
    connect(action(ActionId::SaveMap), &QAction::triggered, this, &TMainForm::saveMapFolder);
    connect(action(ActionId::HelpContents), &QAction::triggered, this,
            &TMainForm::showHelpContents);
    connect(action(ActionId::DayTip), &QAction::triggered, this, [this] {
        if (m_tips)
            m_tips->showTip();
    });
    connect(action(ActionId::About), &QAction::triggered, this, [this] {
        if (m_about)
            m_about->exec();
    });
    connect(action(ActionId::Exit), &QAction::triggered, this, &QWidget::close);
}

void TMainForm::tellNotAvailable(ActionId id)
{
    m_services.prompt.tell(notAvailableText(plainCaption(action(id))), plainCaption(action(id)),
                           Icon::Information);
}

void TMainForm::SetMapsAvailable(bool available)
{
    action(ActionId::WrkPrint)->setEnabled(available);
    const bool enabled = action(ActionId::WrkPrint)->isEnabled();
    for (ActionId id : {ActionId::OffcutsRemoveUsed, ActionId::OffcutsRecalc, ActionId::ReportMenu,
                        ActionId::LabelsMenu})
        action(id)->setEnabled(enabled);
    for (QAction *item :
         {m_saveMapsSeparator, action(ActionId::SavePageDrop), action(ActionId::SaveMapDrop)})
        item->setVisible(enabled);
    m_pages->setVisible(available);
}

bool TMainForm::mapsAvailable() const
{
    return action(ActionId::WrkPrint)->isEnabled();
}

void TMainForm::removeAllMapPages()
{
    m_pages->removeAllPages();
}

bool TMainForm::SaveMapsTo(const QString &folder)
{
    QString error;
    if (saveMapsTo(folder, m_order.Name, m_pages->pictures(), QStringLiteral("bmp"), &error))
        return true;
    m_services.prompt.tell(error, QStringLiteral("Сохранение карты раскроя"), Icon::Error);
    return false;
}

void TMainForm::saveActivePage()
{
    const MapCanvas *page = m_pages->activePicture();
    if (!page)
        return;
    const QString bmp = QStringLiteral("Точечный рисунок (*.bmp)");
    const QString png = QStringLiteral("Рисунок PNG (*.png)");
    QString filter = bmp;
    const QString proposed = QDir::home().filePath(QStringLiteral("%1_%2.bmp")
                                                       .arg(mapBaseName(m_order.Name))
                                                       .arg(m_pages->currentIndex() + 1));
    QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Сохранение листа раскроя"), proposed,
                                     bmp + QStringLiteral(";;") + png, &filter);
    if (path.isEmpty())
        return;
    const QString extension = filter == png ? QStringLiteral(".png") : QStringLiteral(".bmp");
    if (!path.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive) &&
        !path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        path += extension;
    QString error;
    if (!savePage(path, *page, &error))
        m_services.prompt.tell(error, QStringLiteral("Сохранение листа раскроя"), Icon::Error);
}

void TMainForm::saveMapFolder()
{
    if (m_pages->pageCount() == 0)
        return;
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Сохранение карты раскроя"), QDir::homePath());
    if (!folder.isEmpty())
        SaveMapsTo(folder);
}

void TMainForm::showHelpContents()
{
    if (m_help)
        m_help->showTopic(HelpWindow::contentsTopic());
}

bool TMainForm::mainMenuShown() const
{
    return menuBar()->isVisible();
}

void TMainForm::toggleMainMenu()
{
    if (mainMenuShown())
        hideMainMenu();
    else
        menuBar()->setVisible(true);
}

void TMainForm::hideMainMenu()
{
    if (!mainMenuShown())
        return;
    // An open menu closes, the keyboard navigation ends (as Escape ends it), and a hidden menu
    // bar keeps no focus: the keys belong to the window again.
    QAction *active = menuBar()->activeAction();
    if (active && active->menu() && active->menu()->isVisible())
        active->menu()->hide();
    if (menuBar()->hasFocus()) {
        m_synthetic = true;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(menuBar(), &escape);
        m_synthetic = false;
        menuBar()->clearFocus();
    }
    menuBar()->setVisible(false);
}

void TMainForm::applyHintSetting()
{
    m_hintsOn = m_services.settings.checked(setting::CB_ShowHints);
}

bool TMainForm::ownsWidget(QObject *object) const
{
    auto *widget = qobject_cast<QWidget *>(object);
    return widget && widget->window() == this;
}

// Puts the shown menu bar into keyboard navigation (the first menu highlighted, the arrows move
// between menus), as the release of Alt does: the menu bar takes that from the events of Alt.
// F10 shows the menu bar with its first menu open, ready for the arrows and the letters.
void TMainForm::openFirstMenu()
{
    const QList<QAction *> menus = menuBar()->actions();
    if (!menus.isEmpty())
        menuBar()->setActiveAction(menus.front());
}

bool TMainForm::ownsPopup(QObject *object) const
{
    auto *menu = qobject_cast<QMenu *>(object);
    for (QWidget *w = menu; w; w = w->parentWidget())
        if (w == this)
            return true;
    return false;
}

bool TMainForm::handleKey(QObject *watched, QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Alt toggles the menu bar as it goes down, before the menu bar itself looks at it (its own
    // handling of Alt then puts it into keyboard navigation). One press is seen several times
    // (the shortcut override, the key press, both passed up to the parents): it counts once,
    // until Alt is released.
    if (key == Qt::Key_Alt) {
        if (!m_altToggled && !event->isAutoRepeat()) {
            m_altToggled = true;
            toggleMainMenu();
        }
        return false;
    }
    if (event->type() == QEvent::ShortcutOverride)
        return false;
    m_altToggled = false;
    if (key == Qt::Key_F10 && modifiers == Qt::NoModifier) {
        toggleMainMenu();
        if (mainMenuShown())
            openFirstMenu();
        return true;
    }
    const bool inMenuBar = watched == menuBar() || menuBar()->hasFocus();
    if (inMenuBar)
        return false; // the keys of the menu bar's own navigation
    if (!isArrow(key) && !(modifiers & Qt::AltModifier))
        hideMainMenu();
    if (m_pages->isVisible() && m_pages->pageCount() > 0 && modifiers == Qt::NoModifier)
        return m_pages->scrollByKey(key);
    return false;
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    // In an open menu of the menu bar, F10 and Alt close the menu and hide the bar.
    if (event->type() == QEvent::KeyPress && ownsPopup(watched) && mainMenuShown()) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_F10 || key == Qt::Key_Alt) {
            m_altToggled = key == Qt::Key_Alt;
            hideMainMenu();
            return true;
        }
    }
    if (m_synthetic || !ownsWidget(watched))
        return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        return handleKey(watched, static_cast<QKeyEvent *>(event));
    case QEvent::KeyRelease:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Alt)
            m_altToggled = false;
        break;
    case QEvent::MouseButtonPress:
        if (watched != menuBar())
            hideMainMenu();
        break;
    case QEvent::Wheel:
        if (m_pages->isVisible() && m_pages->pageCount() > 0) {
            auto *wheel = static_cast<QWheelEvent *>(event);
            m_pages->scrollByWheel(wheel->angleDelta(), wheel->modifiers() & Qt::ShiftModifier);
            return true;
        }
        break;
    case QEvent::ToolTip:
        return !m_hintsOn;
    case QEvent::WindowDeactivate:
        m_altToggled = false; // Alt may have been released in another window
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_hasOrder) {
        m_storage.NewOrder(m_order); // a fresh order: nothing to ask, nothing to store
        m_hasOrder = true;
        SetMapsAvailable(false);
    }
    if (m_firstShow) {
        m_firstShow = false;
        QTimer::singleShot(0, this, &TMainForm::runStartupActions);
    }
}

void TMainForm::runStartupActions()
{
    if (m_arguments.bcadFile) {
        const QString caption = plainCaption(action(ActionId::ImportBcad));
        m_services.prompt.tell(notAvailableText(caption) + QStringLiteral("\rФайл: ") +
                                   *m_arguments.bcadFile,
                               caption, Icon::Information);
        return;
    }
    if (m_tips && m_services.settings.checked(setting::CB_ShowTip))
        m_tips->showTip();
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    hideMainMenu();
    if (m_services.prompt.ask(exitQuestion(), windowTitle().left(kCaptionLimit), Buttons::YesNo) !=
            Answer::Yes ||
        !m_storage.NewOrder(m_order)) {
        event->ignore();
        return;
    }
    savePlacement();
    event->accept();
    emit programEnds();
}

void TMainForm::restorePlacement()
{
    const std::optional<QString> geometry =
        m_services.userStore.read(kPlacementSection, kGeometryKey);
    if (!geometry || !restoreGeometry(QByteArray::fromBase64(geometry->toLatin1())))
        resize(kDesignClientSize + QSize(0, 120));
}

void TMainForm::savePlacement()
{
    m_services.userStore.write(kPlacementSection, kGeometryKey,
                               QString::fromLatin1(saveGeometry().toBase64()));
}

} // namespace vedolan
