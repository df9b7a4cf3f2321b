/*
 * The main window: builds the tool bars, the hidden main menu and the status bar over one table of
 * actions, connects each command to its handler or to a "not available" message, and follows the
 * order session's signals to keep the caption, the map pages, the details view and the enabled
 * commands in step. An application-wide event filter shows and hides the menu bar with Alt and
 * F10, hides it on other input and passes keys and the wheel to the map pages. Whether maps exist
 * is kept in the enabled state of WrkPrint. Start-up actions run once after the first show; the
 * window's geometry is saved on close and restored when it is built.
 */
#include "mainwindow.h"

#include "aboutwindow.h"
#include "calculationcommand.h"
#include "helpwindow.h"
#include "mappages.h"
#include "mapprinting.h"
#include "orderdetailsview.h"
#include "orderlistdialog.h"
#include "ordersession.h"
#include "printdialog.h"
#include "sawview.h"
#include "tipwindow.h"

#include "core/database.h"
#include "core/messages.h"
#include "core/prompt.h"
#include "maps/cutlistpages.h"
#include "maps/mapfiles.h"
#include "settings/optionstore.h"
#include "settings/settingsstore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vedolan {

namespace {

// The window's placement is kept in the user store under this section and key, as the Base64 text
// of saveGeometry.
const QString kPlacementSection = QStringLiteral("MainForm");
const QString kGeometryKey = QStringLiteral("Geometry");
// restorePlacement adds 120 pixels of height to this when nothing usable is stored, giving 982 by
// 719.
constexpr QSize kDesignClientSize(982, 599);
// The exit question's caption is cut to this many characters.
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
    // Example: "&Сохранить..." loses the ampersand, then each trailing dot in turn, and becomes
    // "Сохранить".
    QString text = action->text();
    text.remove(QLatin1Char('&'));
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

bool isArrow(int key)
{
    // Arrow keys do not hide the menu bar in handleKey: they move through its menus.
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

// The commands the shell itself carries out; every other command waits for its handler.
constexpr ActionId kShellCommands[] = {
    ActionId::WrkNew,      ActionId::WrkOpen,  ActionId::WrkSave,      ActionId::AddOrder,
    ActionId::SaveProduct, ActionId::WrkPrint, ActionId::PrintPage,    ActionId::ReportSave,
    ActionId::ReportPrint, ActionId::SavePage, ActionId::SaveMap,      ActionId::HelpContents,
    ActionId::DayTip,      ActionId::About,    ActionId::Exit,         ActionId::FirstPage,
    ActionId::LastPage,    ActionId::NextPage, ActionId::PreviousPage, ActionId::WrkCalculate,
    ActionId::SawView};

// Submenus: they open, they run nothing.
constexpr ActionId kMenus[] = {
    ActionId::NewImportMenu,  ActionId::WrkAdd,      ActionId::ImportMenu, ActionId::LabelsMenu,
    ActionId::LabelsDropMenu, ActionId::SpecMenu,    ActionId::ReportMenu, ActionId::MaterialMenu,
    ActionId::ProductsMenu,   ActionId::ServiceMenu, ActionId::ArchiveMenu};

// A linear search; the lists are short constant arrays.
template <std::size_t N> bool listed(const ActionId (&list)[N], ActionId id)
{
    return std::find(std::begin(list), std::end(list), id) != std::end(list);
}

// The save dialog of the report and its two formats.
const QString kReportSaveTitle = QStringLiteral("Сохранение файла");
const QString kRtfFilter = QStringLiteral("Текст в формате RTF (*.rtf)");
const QString kTextFilter = QStringLiteral("Только текст (*.txt)");
// A product needs details.
const QString kNoDetails =
    QStringLiteral("В заказе не указано ни одной детали.\rСохранение невозможно.");
const QString kNoDetailsCaption = QStringLiteral("Сохранение невозможно");

QString chooseFileByDialog(QWidget *parent, const TMainForm::SaveFileRequest &request,
                           QString *filter)
{
    // Filters are joined with ";;" as QFileDialog expects; `filter` selects the starting filter on
    // entry and holds the one chosen on return.
    return QFileDialog::getSaveFileName(parent, request.title, request.proposedPath,
                                        request.filters.join(QStringLiteral(";;")), filter);
}

bool setUpByDialog(QWidget *parent, QPrinter &printer)
{
    QPrintDialog dialog(&printer, parent);
    // False when the print dialog was cancelled, which stops printing the report.
    return dialog.exec() == QDialog::Accepted;
}

// The report as the rich-text editor prints it: Liberation Mono 15 pixels (at 96 dots per inch),
// bold headings, no wrapping, tab stops every half an inch; the lines run down the printable area
// and a third of an inch stays free at its foot (200 dots of a 600-dpi printer). Returns false
// when the printer failed.
bool printReportLines(QPrinter &printer, const CuttingReport &report)
{
    constexpr int kScreenDpi = 96;
    constexpr int kFontPx = 15;
    constexpr double kTabStop = kScreenDpi / 2.0;
    // Done before the font below is built.
    loadMapFonts();
    QPainter painter;
    // A printer that cannot start gives false before anything is drawn.
    if (!painter.begin(&printer))
        return false;
    const QRect device = printer.pageLayout().paintRectPixels(printer.resolution());
    // Drawing happens in 96-dpi units: at 600 dpi the scale is 6.25, so a page 6600 dots high
    // gives (6600 − 200) / 6.25 = 1024 units of lines.
    const double scale = double(printer.resolution()) / kScreenDpi;
    const double pageHeight = (device.height() - printer.resolution() / 3) / scale;
    painter.scale(scale, scale);

    QFont font(QStringLiteral("Liberation Mono"));
    font.setPixelSize(kFontPx);
    font.setHintingPreference(QFont::PreferNoHinting);
    const double lineHeight = QFontMetricsF(font).lineSpacing();

    double y = 0;
    for (const ReportLine &line : report.lines()) {
        // A new page only when the line would cross the foot and the page already holds a line, so
        // one line taller than a page still prints rather than looping.
        if (y + lineHeight > pageHeight && y > 0) {
            // A failed page break aborts the job and reports failure.
            if (!printer.newPage()) {
                printer.abort();
                return false;
            }
            y = 0;
        }
        font.setBold(line.bold);
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        double x = 0;
        const QStringList pieces = line.text.split(QLatin1Char('\t'));
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                x = (std::floor(x / kTabStop) + 1) * kTabStop;
            // y is the top of the line; text is drawn on its baseline, one ascent lower.
            painter.drawText(QPointF(x, y + metrics.ascent()), pieces[i]);
            x += metrics.horizontalAdvance(pieces[i]);
        }
        y += lineHeight;
    }
    // Fails when ending the painter fails or the printer ended in an error state.
    return painter.end() && printer.printerState() != QPrinter::Error;
}

} // namespace

StartupArguments StartupArguments::parse(const QStringList &arguments)
{
    // Only a lone argument counts; any other number of arguments leaves both the bCAD file and the
    // test printing unset.
    StartupArguments result;
    static const QString prefix = QStringLiteral("/BCAD:");
    if (arguments.size() == 1) {
        const QString &only = arguments.front();
        // The prefix is compared upper-cased, so "/bcad: x.b3d " gives "x.b3d" after trimming;
        // "test" must match exactly.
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
    // A tool tip appears after a second, and Alt navigation of the menu bar is switched on
    // whatever the platform's style says.
    switch (hint) {
    case SH_ToolTip_WakeUpDelay:
        return kHintDelayMs;
    case SH_MenuBar_AltKeyNavigation:
        return 1;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

QString TMainForm::orderCaption(const TZakaz &order)
{
    QStringList names;
    // Example: name " Шкаф ", number "12", modified: "Шкаф — № 12*". Unmodified with neither part
    // gives an empty caption; modified with neither gives "Новый заказ*".
    if (!order.Name.trimmed().isEmpty())
        names.append(order.Name.trimmed());
    if (!order.Number.trimmed().isEmpty())
        names.append(QStringLiteral("№ ") + order.Number.trimmed());
    if (!order.Modified)
        return names.join(QStringLiteral(" — "));
    if (names.isEmpty())
        names.append(QStringLiteral("Новый заказ"));
    return names.join(QStringLiteral(" — ")) + QLatin1Char('*');
}

QString TMainForm::windowCaption(const TZakaz &order)
{
    const QString named = orderCaption(order);
    // An empty order caption leaves just the program's name.
    return named.isEmpty() ? mainCaption() : named + QStringLiteral(" — ") + mainCaption();
}

QString TMainForm::calculationCancelledText(bool mapsDiscarded)
{
    return mapsDiscarded ? QStringLiteral("Расчет отменен; прежние карты раскроя удалены.")
                         : QStringLiteral("Расчет отменен.");
}

QString TMainForm::notAvailableText(const QString &what)
{
    return QStringLiteral("%1: эта возможность пока недоступна в данной версии программы.")
        .arg(what);
}

TMainForm::TMainForm(Services services, QWidget *parent)
    : QMainWindow(parent), m_services(services), m_actions(new ActionTable(this)),
      m_pages(new MapPages), m_statusText(new QLabel(statusText())), m_orderText(new QLabel),
      m_sawText(new QLabel), m_details(new OrderDetailsView), m_chooseSaveFile(chooseFileByDialog),
      m_printSetup(setUpByDialog)
{
    setObjectName(QStringLiteral("MainForm"));
    // The window owns its own conflict message box; m_conflicts points to it until
    // setConflictResolver gives another.
    m_ownConflicts = std::make_unique<ConflictMessageBox>(this);
    m_conflicts = m_ownConflicts.get();
    setWindowTitle(mainCaption());

    auto *client = new QWidget;
    auto *layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildUpperPanel());
    // Pages and details share the stretch; showMapsAvailable keeps one of them visible.
    layout->addWidget(m_pages, 1);
    layout->addWidget(m_details, 1); // until the order is calculated
    // Holds the upper panel at the top when both the pages and the details are hidden.
    layout->addStretch();            // holds the panel at the top while the pages are hidden
    setCentralWidget(client);

    buildMainMenu();
    statusBar()->addWidget(m_statusText, 1);
    m_orderText->setObjectName(QStringLiteral("OrderStatus"));
    statusBar()->addPermanentWidget(m_orderText);
    m_sawText->setObjectName(QStringLiteral("SawProgress"));
    statusBar()->addPermanentWidget(m_sawText);
    // Shortcuts work only through a visible widget: the window carries every command itself
    // while the menu bar is hidden.
    addActions(m_actions->all());
    // Commands are connected before the session is observed; both need the actions made by the
    // table and the menus built above.
    connectCommands();
    observeSession();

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

    // A proxy style for the menu bar only, owned by the window.
    auto *menuStyle = new ShellStyle;
    menuStyle->setParent(this);
    menuBar()->setStyle(menuStyle);
    // The menu bar starts hidden; Alt and F10 show it through the event filter.
    menuBar()->setVisible(false);
    // An application-wide filter so that keys reaching any child pass through handleKey;
    // ownsWidget and ownsPopup narrow it to this window.
    qApp->installEventFilter(this);

    action(ActionId::ImportSolidEdge)->setVisible(false);
    // The first state comes from the session and needs everything built above: showMapsAvailable
    // uses the separator that buildUpperPanel keeps.
    showMapsAvailable(session().mapsAvailable());
    showOrderState();
    updateReportCommands();
    applyHintSetting();
    restorePlacement();
}

TMainForm::~TMainForm() = default;

void TMainForm::setShellWindows(TAboutBox *about, TFormTipOfDay *tips, HelpWindow *help)
{
    // The pointers may stay null; the commands that use them check first.
    m_about = about;
    m_tips = tips;
    m_help = help;
}

void TMainForm::setConflictResolver(ConflictResolver &resolver)
{
    m_conflicts = &resolver;
    // A resolver given after the dialogs reaches the order list here; given before, setDialogs
    // passes it on.
    if (m_dialogs.orderList)
        m_dialogs.orderList->setConflictResolver(resolver);
}

void TMainForm::setDialogs(Dialogs dialogs)
{
    m_dialogs = dialogs;
    if (m_dialogs.orderList) {
        // The list points at the session's order and uses the current resolver.
        m_dialogs.orderList->setCurrentOrder(&session().order());
        m_dialogs.orderList->setConflictResolver(*m_conflicts);
        connect(m_dialogs.orderList, &TProjectListForm::orderDeleted, &session(),
                &OrderSession::orderRecordDeleted);
        // After a deletion the session first drops the record, then offers to release that number;
        // a failure of the offer is told.
        connect(m_dialogs.orderList, &TProjectListForm::orderDeleted, this, [this](int zakazNo) {
            tellFailure(m_services.prompt, session().offerRelease(zakazNo));
        });
    }
}

void TMainForm::observeSession()
{
    OrderSession *observed = &session();
    // The session's signals drive the window: results enable the report commands, order and
    // modified changes redraw the captions, and arriving pages fill the map tabs.
    connect(observed, &OrderSession::resultChanged, this, &TMainForm::updateReportCommands);
    connect(observed, &OrderSession::orderChanged, this, &TMainForm::showOrderState);
    connect(observed, &OrderSession::modifiedChanged, this, &TMainForm::showOrderState);
    connect(observed, &OrderSession::mapsAvailableChanged, this, &TMainForm::showMapsAvailable);
    // Discarded maps empty the tabs at once.
    connect(observed, &OrderSession::mapsDiscarded, m_pages, &MapPages::removeAllPages);
    connect(observed, &OrderSession::pagesArrived, this, &TMainForm::showPagesOf);
    // A ledger goes into the base once: both commands wait for the next calculation.
    connect(observed, &OrderSession::ledgerApplied, this, [this] {
        action(ActionId::OffcutsRemoveUsed)->setEnabled(false);
        action(ActionId::OffcutsRecalc)->setEnabled(false);
    });
}

void TMainForm::showOrderState()
{
    // The details view is shown only while no maps are.
    const TZakaz &order = session().order();
    setWindowTitle(windowCaption(order));
    m_orderText->setText(orderCaption(order));
    showDetails(!mapsAvailable());
    showSawProgress();
}

void TMainForm::showSawProgress()
{
    // The progress of another result than the one shown is not this plan's.
    const std::optional<SawProgress> kept = SawProgressStore().load(session().order().ZakazNo);
    const SawPlan *plan = session().sawPlan();
    // Shown only when progress was kept, has started, and either no plan exists or the plan's
    // fingerprint matches the kept one.
    const bool shown =
        kept && kept->started() && (!plan || kept->fingerprint == sawFingerprint(*plan));
    m_sawText->setText(shown ? sawnSheetsText(kept->sawn, kept->sheets) : QString());
}

void TMainForm::openSawView()
{
    const SawPlan *plan = session().sawPlan();
    // Without a saw plan there is nothing to show; the command is disabled in that case by
    // showMapsAvailable.
    if (!plan)
        return;
    // Modal; the saw progress is read again after it closes.
    TSawView view(*plan, session().order(), SawViewSetup::fromSettings(settings()), this);
    view.exec();
    showSawProgress();
}

void TMainForm::showDetails(bool shown)
{
    const TZakaz &order = session().order();
    // An order without details hides the view even when asked to show it.
    shown = shown && !order.Details.empty();
    if (shown)
        m_details->showOrder(order);
    m_details->setVisible(shown);
}

void TMainForm::calculate()
{
    // Read before the calculation, which may discard the maps, so the cancel message can say
    // whether earlier maps were removed.
    const bool hadMaps = mapsAvailable();
    const CalculationEnd end =
        runCalculationCommand(session(), m_services.db, settings(), m_runSettings,
                              {this, m_dialogs.method, m_dialogs.progress,
                               [this](const QString &folder) { return SaveMapsTo(folder); }},
                              m_services.prompt);
    if (end == CalculationEnd::Cancelled)
        statusBar()->showMessage(calculationCancelledText(hadMaps));
    else
        statusBar()->clearMessage();
}

void TMainForm::showPagesOf(std::vector<MapCanvas> &pages)
{
    // The pages are moved out of the caller's vector, which keeps only moved-from canvases.
    for (MapCanvas &page : pages)
        m_pages->addPage(std::move(page));
    m_pages->activateFirstSummary();
}

void TMainForm::updateReportCommands()
{
    // Both report commands are enabled only while the session holds a report.
    for (ActionId id : {ActionId::ReportSave, ActionId::ReportPrint})
        action(id)->setEnabled(session().report() != nullptr);
}

QString TMainForm::reportFileName(const TZakaz &order)
{
    // Number, name and date joined and trimmed, so a missing number leaves no leading space;
    // quotes are removed and "/" becomes a space: number "7/1" gives a name starting "7 1".
    QString name = (order.Number + QLatin1Char(' ') + order.Name + QStringLiteral(" от ") +
                    order.Date.toString(QStringLiteral("dd.MM.yyyy")))
                       .trimmed();
    name.remove(QLatin1Char('"'));
    name.replace(QLatin1Char('/'), QLatin1Char(' '));
    return name;
}

QMenu *TMainForm::menuOf(ActionId owner, std::initializer_list<ActionId> items)
{
    // The menu belongs to the window, is attached to the owner action, and is returned so that the
    // caller can add more items.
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
    // The button runs the command and its arrow opens the menu; the cast assumes the tool bar made
    // a QToolButton for the action.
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
    // Kept so that showMapsAvailable can hide it together with the two map-saving items.
    m_saveMapsSeparator = saveDrop->addSeparator();
    saveDrop->addActions({action(ActionId::SavePageDrop), action(ActionId::SaveMapDrop)});
    dropDown(left, action(ActionId::WrkSave), saveDrop);
    left->addSeparator();
    left->addAction(action(ActionId::WrkEdit));
    left->addSeparator();
    left->addAction(action(ActionId::WrkCalculate));
    auto *printDrop = new QMenu(this);
    // LabelsDropMenu gets its submenu before it is added to the print drop-down.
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
        // The minimum width equals the size hint, which holds each bar at the width of all its
        // buttons.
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
    // The import commands appear in this submenu and in the drop-down of "Новый" below; the same
    // actions serve both.
    menuOf(ActionId::ImportMenu,
           {ActionId::ImportKomandor, ActionId::ImportFormattedText, ActionId::ImportTextList,
            ActionId::ImportBazis, ActionId::ImportBcad, ActionId::ImportSolidEdge,
            ActionId::Import3DConstructor, ActionId::ImportBatch, ActionId::ImportSheet});
    // The same imports in the drop-down of "Новый".
    menuOf(ActionId::NewImportMenu,
           {ActionId::ImportKomandor, ActionId::ImportFormattedText, ActionId::ImportTextList,
            ActionId::ImportBazis, ActionId::ImportBcad, ActionId::ImportSolidEdge,
            ActionId::Import3DConstructor, ActionId::ImportBatch, ActionId::ImportSheet});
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
    cutting->addAction(action(ActionId::SawView));

    QMenu *materials =
        menuOf(ActionId::MaterialMenu, {ActionId::Materials, ActionId::MaterialsExcel});
    materials->addSeparator();
    materials->addActions({action(ActionId::OffcutBase), action(ActionId::OffcutsRemoveUsed),
                           action(ActionId::OffcutsRecalc)});
    bar->addAction(action(ActionId::MaterialMenu));
    menuOf(ActionId::ProductsMenu, {ActionId::ProductCatalogue, ActionId::ProductAddToOrder});
    bar->addAction(action(ActionId::ProductsMenu));
    menuOf(ActionId::ArchiveMenu, {ActionId::ArchiveSave, ActionId::ArchiveRestore});
    // ArchiveMenu was given its submenu above, so it nests inside "Сервис".
    QMenu *service = menuOf(ActionId::ServiceMenu, {ActionId::ArchiveMenu, ActionId::DbLocation,
                                                    ActionId::DbRepair, ActionId::DbImportOld});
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
    // Each row of the action table is visited once.
    for (const ActionRow &row : ActionTable::rows()) {
        QAction *command = action(row.id);
        // Every command hides the main menu first.
        connect(command, &QAction::triggered, this, &TMainForm::hideMainMenu);
        // Skipped: rows that stand for another command, submenus and the commands connected below;
        // every other command gets the placeholder message.
        if (row.standsFor != ActionId::Count || listed(kMenus, row.id) ||
            listed(kShellCommands, row.id))
            continue;
        // The placeholder's connection is kept, indexed by the command's id.
        m_placeholders[std::size_t(row.id)] = connect(
            command, &QAction::triggered, this, [this, id = row.id] { tellNotAvailable(id); });
    }
    connect(action(ActionId::FirstPage), &QAction::triggered, m_pages, &MapPages::firstPage);
    connect(action(ActionId::LastPage), &QAction::triggered, m_pages, &MapPages::lastPage);
    connect(action(ActionId::NextPage), &QAction::triggered, m_pages, &MapPages::nextPage);
    connect(action(ActionId::PreviousPage), &QAction::triggered, m_pages, &MapPages::previousPage);
    connect(action(ActionId::WrkOpen), &QAction::triggered, this, &TMainForm::openOrder);
    connect(action(ActionId::WrkSave), &QAction::triggered, this, &TMainForm::saveOrder);
    connect(action(ActionId::WrkNew), &QAction::triggered, this, &TMainForm::newOrder);
    connect(action(ActionId::AddOrder), &QAction::triggered, this, &TMainForm::addOrderDetails);
    connect(action(ActionId::SaveProduct), &QAction::triggered, this, &TMainForm::saveAsProduct);
    connect(action(ActionId::WrkCalculate), &QAction::triggered, this, &TMainForm::calculate);
    // -1 asks the print dialog for no single page; "PrintPage" passes the current tab.
    connect(action(ActionId::WrkPrint), &QAction::triggered, this, [this] { printPages(-1); });
    connect(action(ActionId::PrintPage), &QAction::triggered, this,
            [this] { printPages(m_pages->currentIndex()); });
    connect(action(ActionId::ReportSave), &QAction::triggered, this, &TMainForm::saveReport);
    connect(action(ActionId::ReportPrint), &QAction::triggered, this, &TMainForm::printReport);
    connect(action(ActionId::SavePage), &QAction::triggered, this, &TMainForm::saveActivePage);
    connect(action(ActionId::SaveMap), &QAction::triggered, this, &TMainForm::saveMapFolder);
    connect(action(ActionId::SawView), &QAction::triggered, this, &TMainForm::openSawView);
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
    // Closing goes through closeEvent, which asks before the program ends.
    connect(action(ActionId::Exit), &QAction::triggered, this, &QWidget::close);
}

void TMainForm::tellNotAvailable(ActionId id)
{
    // The message and its caption both use the command's caption without mnemonic and dots.
    m_services.prompt.tell(notAvailableText(plainCaption(action(id))), plainCaption(action(id)),
                           Icon::Information);
}

void TMainForm::showMapsAvailable(bool available)
{
    action(ActionId::WrkPrint)->setEnabled(available);
    // The other commands follow WrkPrint's actual enabled state, which mapsAvailable also reads.
    const bool enabled = action(ActionId::WrkPrint)->isEnabled();
    for (ActionId id : {ActionId::OffcutsRemoveUsed, ActionId::OffcutsRecalc, ActionId::ReportMenu,
                        ActionId::LabelsMenu})
        action(id)->setEnabled(enabled);
    // The saw view depends on the saw plan, not on the maps.
    action(ActionId::SawView)->setEnabled(session().sawPlan() != nullptr);
    showSawProgress();
    // Without maps the drop-down of "Сохранить" loses its map items and their separator.
    for (QAction *item :
         {m_saveMapsSeparator, action(ActionId::SavePageDrop), action(ActionId::SaveMapDrop)})
        item->setVisible(enabled);
    m_pages->setVisible(available);
    showDetails(!available);
}

bool TMainForm::mapsAvailable() const
{
    // Whether maps exist is kept only in the enabled state of WrkPrint, set by showMapsAvailable.
    return action(ActionId::WrkPrint)->isEnabled();
}

bool TMainForm::SaveMapsTo(const QString &folder, const QString &format)
{
    QString error;
    std::optional<PatternDrawings> drawings;
    // Pattern drawings go along only when the session has a saw plan.
    if (const SawPlan *plan = session().sawPlan())
        drawings.emplace(PatternDrawings{session().order(), plan->patterns, plan->params});
    // On failure the error text filled by saveMapsTo is told and false returned.
    if (saveMapsTo(folder, session().order().Name, m_pages->pictures(), format, &error, drawings))
        return true;
    m_services.prompt.tell(error, QStringLiteral("Сохранение карты раскроя"), Icon::Error);
    return false;
}

void TMainForm::saveActivePage()
{
    const MapCanvas *page = m_pages->activePicture();
    // No active page, no dialog.
    if (!page)
        return;
    // The kinds of files with their extensions; the picture first, as it always was.
    const std::pair<QString, QString> kinds[] = {
        {QStringLiteral("Точечный рисунок (*.bmp)"), QStringLiteral(".bmp")},
        {QStringLiteral("Рисунок PNG (*.png)"), QStringLiteral(".png")},
        {QStringLiteral("Документ PDF (*.pdf)"), QStringLiteral(".pdf")},
        {QStringLiteral("Чертеж SVG (*.svg)"), QStringLiteral(".svg")},
    };
    QStringList filters;
    for (const auto &kind : kinds)
        filters.append(kind.first);
    QString filter = filters.front();
    // Example: current tab index 2 proposes "<mapBaseName>_3.bmp" in the home folder; pages are
    // numbered from one.
    const QString proposed = QDir::home().filePath(QStringLiteral("%1_%2.bmp")
                                                       .arg(mapBaseName(session().order().Name))
                                                       .arg(m_pages->currentIndex() + 1));
    QString path = m_chooseSaveFile(
        this, {QStringLiteral("Сохранение листа раскроя"), proposed, filters}, &filter);
    if (path.isEmpty())
        return;
    // A name without one of the extensions gets that of the chosen kind.
    const bool named = std::any_of(std::begin(kinds), std::end(kinds), [&](const auto &kind) {
        return path.endsWith(kind.second, Qt::CaseInsensitive);
    });
    // Example: "лист" saved with the PNG filter becomes "лист.png"; an unknown filter gives index
    // -1, clamped to 0, hence ".bmp". The check ignores case, so "A.PNG" is kept.
    if (!named)
        path += kinds[std::max<qsizetype>(0, filters.indexOf(filter))].second;
    QString error;
    if (!savePage(path, *page, &error))
        m_services.prompt.tell(error, QStringLiteral("Сохранение листа раскроя"), Icon::Error);
}

void TMainForm::saveMapFolder()
{
    // Without pages there is nothing to save.
    if (m_pages->pageCount() == 0)
        return;
    const QString caption = QStringLiteral("Сохранение карты раскроя");
    const QString folder = QFileDialog::getExistingDirectory(this, caption, QDir::homePath());
    if (folder.isEmpty())
        return;
    // In the order of the formats' names; the pictures first, as they always were.
    const QStringList kinds = {
        QStringLiteral("Точечные рисунки (*.bmp)"),
        QStringLiteral("Рисунки PNG (*.png)"),
        QStringLiteral("Документ PDF, все листы (*.pdf)"),
        QStringLiteral("Чертежи SVG (*.svg)"),
        QStringLiteral("Чертежи DXF раскладок для САПР и станков (*.dxf)"),
    };
    bool chosen = false;
    // Not editable, so the answer is one of the names; `chosen` is false on Cancel.
    const QString kind = QInputDialog::getItem(this, caption, QStringLiteral("&Вид файлов:"), kinds,
                                               0, false, &chosen);
    if (chosen)
        SaveMapsTo(folder, mapFileFormatNames().value(int(kinds.indexOf(kind))));
}

// ---------------------------------------------------------------------------------------------
// The order commands

bool TMainForm::reopenTables()
{
    // On failure the error is shown as a warning and the command stops.
    const DbResult<> reopened = m_services.db.ReopenTables();
    if (!reopened)
        m_services.prompt.tell(reopened.error().text(), msg::errorCaption(), Icon::Warning);
    return reopened.ok();
}

// The order list; the stored order picked, nothing when it was cancelled. It opens on the stored
// record of the current order, as the order table rests on it after loading or saving.
std::optional<int> TMainForm::chooseStoredOrder()
{
    TProjectListForm *list = m_dialogs.orderList;
    if (!list)
        return std::nullopt;
    // A new order has no stored record to select.
    if (!session().order().IsNew)
        list->selectOrder(session().order().ZakazNo);
    // Cancelled, or accepted with no row chosen (a negative number), gives nothing.
    if (list->exec() != QDialog::Accepted || list->selectedOrder() < 0)
        return std::nullopt;
    return list->selectedOrder();
}

void TMainForm::openOrder()
{
    // The database must be open and its tables reopened before the list; either failure stops the
    // command.
    if (!tellOutcome(m_services.prompt, m_services.db.checkOpen()) || !reopenTables())
        return;
    const std::optional<int> picked = chooseStoredOrder();
    if (!picked)
        return;
    // Only a failure of the opening is told.
    tellFailure(m_services.prompt, session().open(*picked));
}

void TMainForm::saveOrder()
{
    // The save receives the current conflict resolver.
    if (tellOutcome(m_services.prompt, m_services.db.checkOpen()) && reopenTables())
        tellOutcome(m_services.prompt, session().save(*m_conflicts));
}

void TMainForm::newOrder()
{
    tellFailure(m_services.prompt, session().newOrder());
    // The new order then goes through the edit command; this runs whatever newOrder reported.
    action(ActionId::WrkEdit)->trigger();
}

void TMainForm::addOrderDetails()
{
    if (!reopenTables())
        return;
    const std::optional<int> picked = chooseStoredOrder();
    if (picked)
        tellOutcome(m_services.prompt, session().addOrderDetails(*picked));
}

void TMainForm::saveAsProduct()
{
    // Checked before the database is touched.
    if (session().order().Details.empty()) {
        m_services.prompt.tell(kNoDetails, kNoDetailsCaption, Icon::Warning);
        return;
    }
    if (tellOutcome(m_services.prompt, m_services.db.checkOpen()) && reopenTables())
        tellFailure(m_services.prompt, session().saveAsProduct(*m_categories));
}

// ---------------------------------------------------------------------------------------------
// Printing the maps, saving and printing the report

void TMainForm::printPages(int only)
{
    TFormPrinter *dialog = m_dialogs.printer;
    // Needs the print dialog and at least one page.
    if (!dialog || m_pages->pageCount() == 0)
        return;
    // The command's status tip stays shown while the print dialog is open.
    statusBar()->showMessage(action(ActionId::WrkPrint)->statusTip());
    QStringList captions;
    // One caption per tab, in tab order.
    for (int i = 0; i < m_pages->count(); ++i)
        captions.append(m_pages->tabText(i));
    dialog->setPages(captions, only);
    dialog->setOrder(session().order().Number, session().order().Name);
    const bool confirmed = dialog->exec() == QDialog::Accepted;
    statusBar()->clearMessage();
    if (!confirmed)
        return;
    std::vector<const MapCanvas *> chosen;
    // Pointers into the tabs' pictures; the tabs must live until printMaps returns.
    for (int page : dialog->checkedPages())
        chosen.push_back(&m_pages->picture(page));
    // The cutting lists of the chosen maps, drawn for this print.
    std::deque<MapCanvas> cutLists;
    // A deque keeps its elements' addresses as it grows, so the pointers withCutLists adds stay
    // valid.
    const SawPlan *plan = session().sawPlan();
    // Cut lists only with a saw plan and an option other than None; AfterEachMap places each list
    // after its map.
    if (dialog->cutListPrinting() != CutListPrinting::None && plan)
        chosen =
            withCutLists(chosen,
                         CutListBook::of(session().order(), ReportLocale::system().shortDateFormat,
                                         plan->patterns, plan->params, plan->order),
                         dialog->cutListPrinting() == CutListPrinting::AfterEachMap, cutLists);
    const MapPrintResult printed =
        printMaps(dialog->printer(), chosen, {m_arguments.testPrinting, QString()});
    if (!printed.ok())
        m_services.prompt.tell(printed.error, plainCaption(action(ActionId::WrkPrint)),
                               Icon::Error);
}

void TMainForm::saveReport()
{
    const CuttingReport *report = session().report();
    if (!report)
        return;
    // The dialog opens on the RTF filter.
    QString filter = kRtfFilter;
    const QString proposed =
        QDir::home().filePath(reportFileName(session().order()) + QStringLiteral(".rtf"));
    QString path =
        m_chooseSaveFile(this, {kReportSaveTitle, proposed, {kRtfFilter, kTextFilter}}, &filter);
    if (path.isEmpty())
        return;
    // A name without one of the two extensions gets the one of the chosen filter (the proposed
    // name ends in a date, whose last part would pass for an extension).
    if (!CuttingReport::formatOf(path)) {
        path += filter == kTextFilter ? QStringLiteral(".txt") : QStringLiteral(".rtf");
        // The dialog asked about the name without it.
        if (QFileInfo::exists(path) &&
            m_services.prompt.ask(
                QStringLiteral("Файл \"%1\" уже существует.\rЗаменить?").arg(path),
                kReportSaveTitle, Buttons::YesNo) != Answer::Yes)
            return;
    }
    QString error;
    if (!report->save(path, &error))
        m_services.prompt.tell(error, kReportSaveTitle, Icon::Error);
}

void TMainForm::printReport()
{
    const CuttingReport *report = session().report();
    if (!report || !m_dialogs.printer)
        return;
    QPrinter &printer = m_dialogs.printer->printer();
    // Portrait is set before the print dialog, which may change it.
    printer.setPageOrientation(QPageLayout::Portrait);
    if (!m_printSetup(this, printer))
        return;
    // The job is submitted without a document name.
    printer.setDocName(QString());
    if (!printReportLines(printer, *report))
        m_services.prompt.tell(printerFailure(printer), plainCaption(action(ActionId::ReportPrint)),
                               Icon::Error);
}

void TMainForm::showHelpContents()
{
    if (m_help)
        m_help->showTopic(HelpWindow::contentsTopic());
}

bool TMainForm::mainMenuShown() const
{
    // The menu is shown exactly when the menu bar is visible.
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
        // m_synthetic lets the filter pass this Escape straight to the menu bar instead of through
        // handleKey.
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
    // Read at construction; when false, the filter swallows tool-tip events.
    m_hintsOn = m_services.settings.checked(setting::CB_ShowHints);
}

bool TMainForm::ownsWidget(QObject *object) const
{
    auto *widget = qobject_cast<QWidget *>(object);
    // A dialog is its own window, so keys typed in dialogs are left alone.
    return widget && widget->window() == this;
}

// Puts the shown menu bar into keyboard navigation (the first menu highlighted, the arrows move
// between menus), as the release of Alt does: the menu bar takes that from the events of Alt.
// F10 shows the menu bar with its first menu open, ready for the arrows and the letters.
void TMainForm::openFirstMenu()
{
    const QList<QAction *> menus = menuBar()->actions();
    // The first menu becomes active and opens.
    if (!menus.isEmpty())
        menuBar()->setActiveAction(menus.front());
}

bool TMainForm::ownsPopup(QObject *object) const
{
    auto *menu = qobject_cast<QMenu *>(object);
    // Walks the parent chain; an object that is not a menu gives null and false.
    for (QWidget *w = menu; w; w = w->parentWidget())
        if (w == this)
            return true;
    return false;
}

bool TMainForm::handleKey(QObject *watched, QKeyEvent *event)
{
    const int key = event->key();
    // The keypad flag is dropped, so keypad arrows count as plain keys.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Alt toggles the menu bar as it goes down, before the menu bar itself looks at it (its own
    // handling of Alt then puts it into keyboard navigation). One press is seen several times
    // (the shortcut override, the key press, both passed up to the parents): it counts once,
    // until Alt is released.
    if (key == Qt::Key_Alt) {
        // Auto-repeat and the further sightings of one press are ignored until m_altToggled is
        // cleared.
        if (!m_altToggled && !event->isAutoRepeat()) {
            m_altToggled = true;
            toggleMainMenu();
        }
        // Not consumed, so the menu bar still sees Alt.
        return false;
    }
    // Other shortcut overrides pass through, so the shortcuts still work.
    if (event->type() == QEvent::ShortcutOverride)
        return false;
    // Any other key ends the Alt press, so the next Alt toggles again.
    m_altToggled = false;
    // Example: hidden, F10 shows the bar with its first menu open; shown, F10 hides it. The key is
    // consumed either way.
    if (key == Qt::Key_F10 && modifiers == Qt::NoModifier) {
        toggleMainMenu();
        if (mainMenuShown())
            openFirstMenu();
        return true;
    }
    const bool inMenuBar = watched == menuBar() || menuBar()->hasFocus();
    if (inMenuBar)
        return false; // the keys of the menu bar's own navigation
    // Arrows and Alt combinations, such as menu mnemonics, keep the menu bar; other keys hide it.
    if (!isArrow(key) && !(modifiers & Qt::AltModifier))
        hideMainMenu();
    // Plain keys scroll the map pages; scrollByKey decides whether the key is consumed.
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
            // After Alt the flag stays set, so the same press seen again by handleKey does not
            // show the bar; releasing Alt clears it.
            m_altToggled = key == Qt::Key_Alt;
            hideMainMenu();
            return true;
        }
    }
    // The synthetic Escape and objects of other windows take the default path.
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
        // A click anywhere but the menu bar hides it.
        if (watched != menuBar())
            hideMainMenu();
        break;
    case QEvent::Wheel:
        if (m_pages->isVisible() && m_pages->pageCount() > 0) {
            auto *wheel = static_cast<QWheelEvent *>(event);
            // Ctrl zooms around the cursor; otherwise the wheel scrolls, with Shift passed on as a
            // flag; the event is consumed either way.
            if (wheel->modifiers() & Qt::ControlModifier)
                m_pages->zoomByWheel(wheel->angleDelta(), wheel->globalPosition());
            else
                m_pages->scrollByWheel(wheel->angleDelta(), wheel->modifiers() & Qt::ShiftModifier);
            return true;
        }
        break;
    case QEvent::ToolTip:
        // With hints off, tool-tip events are swallowed.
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
    // The session is begun on every show, not only the first.
    session().begin();
    if (m_firstShow) {
        m_firstShow = false;
        // Deferred to the event loop, so the window is on screen before the start-up import or the
        // tip appears.
        QTimer::singleShot(0, this, &TMainForm::runStartupActions);
    }
}

void TMainForm::runStartupActions()
{
    // A bCAD file runs the import when one is installed, or else a "not available" message naming
    // the file; the tip of the day shows only without a file.
    if (m_arguments.bcadFile && m_bcadImport) {
        m_bcadImport(*m_arguments.bcadFile);
        return;
    }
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
    // The window closes only after "Yes" and a successful close of the session; otherwise the
    // event is ignored and the window stays.
    if (m_services.prompt.ask(exitQuestion(), mainCaption().left(kCaptionLimit), Buttons::YesNo) !=
            Answer::Yes ||
        !tellFailure(m_services.prompt, session().close())) {
        event->ignore();
        return;
    }
    // The placement is saved only for an accepted close.
    savePlacement();
    event->accept();
    emit programEnds();
}

void TMainForm::restorePlacement()
{
    const std::optional<QString> geometry =
        m_services.userStore.read(kPlacementSection, kGeometryKey);
    // A missing or unreadable geometry falls back to the design size with 120 pixels more height.
    if (!geometry || !restoreGeometry(QByteArray::fromBase64(geometry->toLatin1())))
        resize(kDesignClientSize + QSize(0, 120));
}

void TMainForm::savePlacement()
{
    // Stored as Base64 text so that it fits a string value.
    m_services.userStore.write(kPlacementSection, kGeometryKey,
                               QString::fromLatin1(saveGeometry().toBase64()));
}

} // namespace vedolan
