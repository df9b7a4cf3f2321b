#pragma once

#include "actiontable.h"
#include "core/zakaz.h"
#include "engine/calculationrun.h"

#include <QMainWindow>
#include <QProxyStyle>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPrinter;

namespace vedolan {

class CategoryChooser;
class Database;
class HelpWindow;
class MapCanvas;
class MapPages;
class OptionStore;
class OrderDetailsView;
class OrderSession;
class SettingsStore;
class TAboutBox;
class TFormPrinter;
class TFormTipOfDay;
class TForm_Method;
class TProjectListForm;
class ConflictResolver;
class TRasProcessForm;
class UserPrompt;

// What the command line asks of the program.
struct StartupArguments
{
    bool testPrinting = false;       // "test": every printed page is also written as a BMP file
    std::optional<QString> bcadFile; // "/BCAD:<file>": a bCAD file to import after start-up

    // The arguments without the program name. The prefix "/BCAD:" counts in any case, and only
    // when it is the single argument; the file name is trimmed.
    static StartupArguments parse(const QStringList &arguments);
};

// The look the shell gives Qt's widgets: hints after a second, and a menu bar that Alt puts into
// keyboard navigation on every platform style.
class ShellStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr,
                  const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};

// The main window: the upper panel with its two toolbars, the map pages, the status line and the
// main menu, shown only while Alt or F10 calls it. It shows the order session: the map pages
// follow its pages, the map and report commands its result. Commands whose windows are not part of
// the shell show that they are not available until their handler is set with setCommand().
class TMainForm : public QMainWindow
{
    Q_OBJECT
public:
    struct Services
    {
        Database &db;
        SettingsStore &settings;
        QString settingsFile;   // where the settings are saved
        OptionStore &userStore; // the per-user store: the window placement in "MainForm"
        UserPrompt &prompt;
        OrderSession &session; // the current order and what its calculation left
    };

    explicit TMainForm(Services services, QWidget *parent = nullptr);
    ~TMainForm() override;

    ActionTable &actions() { return *m_actions; }
    QAction *action(ActionId id) const { return m_actions->action(id); }
    // Gives a command its handler in place of the "not available yet" message.
    template <typename Handler> void setCommand(ActionId id, Handler handler)
    {
        disconnect(m_placeholders[std::size_t(id)]);
        connect(action(id), &QAction::triggered, this, std::move(handler));
    }

    MapPages &mapPages() { return *m_pages; }
    OrderSession &session() { return m_services.session; }
    UserPrompt &prompt() { return m_services.prompt; }
    const SettingsStore &settings() const { return m_services.settings; }
    const StartupArguments &arguments() const { return m_arguments; }
    // The start-up import of "/BCAD:<file>".
    void setBcadImport(std::function<void(const QString &)> import)
    {
        m_bcadImport = std::move(import);
    }
    void setArguments(StartupArguments arguments) { m_arguments = std::move(arguments); }
    // The limits of a calculation, as the program's environment sets them.
    void setRunSettings(RunSettings run) { m_runSettings = std::move(run); }
    // Where "Сохранить как изделие..." takes the product's category from.
    void setCategoryChooser(CategoryChooser &categories) { m_categories = &categories; }
    // Where the question about an order saved meanwhile on another workstation is answered, on
    // saving and in the order list (a message box of this window until set).
    void setConflictResolver(ConflictResolver &resolver);

    // The windows of the shell, created once at start-up.
    void setShellWindows(TAboutBox *about, TFormTipOfDay *tips, HelpWindow *help);

    // The dialogs the commands show, created once at start-up (children of this window).
    struct Dialogs
    {
        TFormPrinter *printer = nullptr;
        TProjectListForm *orderList = nullptr;
        TForm_Method *method = nullptr;
        TRasProcessForm *progress = nullptr;
    };
    void setDialogs(Dialogs dialogs);
    TFormPrinter *printDialog() const { return m_dialogs.printer; }
    TProjectListForm *orderListDialog() const { return m_dialogs.orderList; }
    TForm_Method *methodDialog() const { return m_dialogs.method; }
    TRasProcessForm *progressWindow() const { return m_dialogs.progress; }

    // "<number> <name> от dd.mm.yyyy" without double quotes and without a slash, which would
    // lead into another folder.
    static QString reportFileName(const TZakaz &order);

    // The file dialog of the save commands: the chosen path (empty when cancelled) and the filter
    // chosen. Tests answer it without a window.
    struct SaveFileRequest
    {
        QString title;
        QString proposedPath;
        QStringList filters;
    };
    using SaveFileChooser =
        std::function<QString(QWidget *parent, const SaveFileRequest &request, QString *filter)>;
    void setSaveFileChooser(SaveFileChooser chooser) { m_chooseSaveFile = std::move(chooser); }
    // The system print dialog of the report; true when it was confirmed.
    using PrintSetup = std::function<bool(QWidget *parent, QPrinter &printer)>;
    void setPrintSetup(PrintSetup setup) { m_printSetup = std::move(setup); }

    // The commands that need maps are enabled and the map pages shown.
    bool mapsAvailable() const;
    // Writes every map page and the HTML index into the folder, as pictures or as the other
    // kinds of map files ("bmp", "png", "pdf", "svg", "dxf"); a failure is told.
    bool SaveMapsTo(const QString &folder, const QString &format = QStringLiteral("bmp"));

    bool mainMenuShown() const;
    void toggleMainMenu();
    void hideMainMenu();
    // Hints follow the setting "CB_ShowHints".
    void applyHintSetting();

    // The question and the message of the command that is not available in this version yet.
    static QString notAvailableText(const QString &what);
    // The open order as the status bar names it: "<name> — № <number>", with "*" while it has
    // unsaved changes; empty for an unnamed, unchanged order.
    static QString orderCaption(const TZakaz &order);
    // The window's title: the order's caption, then the program's title.
    static QString windowCaption(const TZakaz &order);
    // The status bar's line after a cancelled calculation.
    static QString calculationCancelledText(bool mapsDiscarded);

signals:
    // The window was closed after both questions: the program ends.
    void programEnds();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *buildUpperPanel();
    void buildMainMenu();
    QMenu *menuOf(ActionId owner, std::initializer_list<ActionId> items);
    void connectCommands();
    void observeSession();
    // Enables the commands that need maps and shows the map pages, or disables and hides them.
    void showMapsAvailable(bool available);
    void showPagesOf(std::vector<MapCanvas> &pages);
    // The title, the order's line of the status bar and its detail table follow the order.
    void showOrderState();
    // "распилено N из M листов" while the open order has progress at the saw.
    void showSawProgress();
    void openSawView();
    // The order's detail table in the place of the maps (when it has details).
    void showDetails(bool shown);
    void calculate();
    void tellNotAvailable(ActionId id);
    void runStartupActions();
    void showHelpContents();
    void saveActivePage();
    void saveMapFolder();
    // The order commands.
    bool reopenTables();
    std::optional<int> chooseStoredOrder();
    void openOrder();
    void saveOrder();
    void newOrder();
    void addOrderDetails();
    void saveAsProduct();
    // The map print dialog over the pages: every page checked, or only the page `only`.
    void printPages(int only);
    void saveReport();
    void printReport();
    // "Сохранить в файле..." and "Печать..." of "Информация о раскрое" work on the session's
    // report and are enabled only while there is one.
    void updateReportCommands();
    bool handleKey(QObject *watched, QKeyEvent *event);
    void openFirstMenu();
    bool ownsWidget(QObject *object) const;
    bool ownsPopup(QObject *object) const;
    void restorePlacement();
    void savePlacement();

    Services m_services;
    ActionTable *m_actions;
    MapPages *m_pages;
    QLabel *m_statusText;
    QLabel *m_orderText;
    QLabel *m_sawText;
    OrderDetailsView *m_details;
    QAction *m_saveMapsSeparator = nullptr;
    std::array<QMetaObject::Connection, kActionCount> m_placeholders;
    StartupArguments m_arguments;
    RunSettings m_runSettings;
    CategoryChooser *m_categories = nullptr;
    std::unique_ptr<ConflictResolver> m_ownConflicts;
    ConflictResolver *m_conflicts = nullptr;
    std::function<void(const QString &)> m_bcadImport;
    TAboutBox *m_about = nullptr;
    TFormTipOfDay *m_tips = nullptr;
    HelpWindow *m_help = nullptr;
    Dialogs m_dialogs;
    SaveFileChooser m_chooseSaveFile;
    PrintSetup m_printSetup;
    bool m_firstShow = true;
    bool m_altToggled = false; // the Alt key of this press already toggled the menu bar
    bool m_synthetic = false;  // events the window sends itself
    bool m_hintsOn = true;
};

} // namespace vedolan
