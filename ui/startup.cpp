#include "startup.h"

#include "aboutwindow.h"
#include "documentcommands.h"
#include "helpwindow.h"
#include "importcommands.h"
#include "maintenancecommands.h"
#include "mainwindow.h"
#include "messageboxprompt.h"
#include "methoddialog.h"
#include "offcutdialogs.h"
#include "orderdialog.h"
#include "orderlistdialog.h"
#include "ordersession.h"
#include "paradoximportcommand.h"
#include "passworddialog.h"
#include "printdialog.h"
#include "progresswindow.h"
#include "referencecommands.h"
#include "settingsdialog.h"
#include "tipwindow.h"

#include "core/database.h"
#include "core/messages.h"
#include "core/prompt.h"
#include "maintenance/restorejournal.h"
#include "settings/fileio.h"
#include "settings/optionstore.h"
#include "settings/password.h"
#include "settings/paths.h"
#include "settings/settingsstore.h"

#include <QApplication>
#include <QToolTip>

namespace vedolan {

namespace {

// Hints on a sky-blue ground.
void applyHintLook()
{
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipBase, QColor(166, 202, 240));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    QToolTip::setPalette(palette);
    if (!dynamic_cast<ShellStyle *>(QApplication::style()))
        QApplication::setStyle(new ShellStyle);
}

} // namespace

Startup::Startup(UserPrompt &prompt, Options options)
    : m_prompt(prompt), m_options(std::move(options))
{
    // Every database the program opens asks the password window for a server's password.
    Database::setProgramPasswords(m_options.serverPasswords);
}

Startup::~Startup()
{
    // The main window refers to the other windows and to the database: it goes first.
    m_main.reset();
    Database::setProgramPasswords(nullptr);
}

bool Startup::askPassword(const QString &storedValue)
{
    if (m_options.askPassword)
        return m_options.askPassword(storedValue);
    TPasswordForm form(storedValue, m_prompt);
    return form.exec() == QDialog::Accepted;
}

bool Startup::run()
{
    m_about = std::make_unique<TAboutBox>();
    if (m_options.splash)
        m_about->showSplash();

    QString error;
    if (!makeFolder(paths::settingsFolder(), &error))
        m_prompt.tell(error, msg::errorCaption(), Icon::Error);

    const QString databaseFolder = paths::databaseLocation();
    const QString storedPassword = password::stored();
    if (!storedPassword.isEmpty()) {
        m_about->hide(); // the password window must not hide behind the splash
        if (!askPassword(storedPassword))
            return false;
        if (m_options.splash)
            m_about->showSplash();
    }

    applyHintLook();

    // The settings object first: it loads the settings store.
    m_settings = std::make_unique<SettingsStore>();
    m_userStore = std::make_unique<UserOptionStore>(paths::userConfigFile());
    if (!m_settings->loadAtStartup(paths::settingsFile(), m_userStore.get(), &error))
        m_prompt.tell(paths::settingsFile() + QStringLiteral(": ") + error, msg::errorCaption(),
                      Icon::Error);

    m_tips = std::make_unique<TFormTipOfDay>(m_options.tipsFile, *m_settings, paths::settingsFile(),
                                             m_prompt);
    m_help = std::make_unique<HelpWindow>();
    m_db = std::make_unique<Database>(databaseFolder);
    m_session = std::make_unique<OrderSession>(*m_db, *m_settings, m_prompt);
    m_main = std::make_unique<TMainForm>(TMainForm::Services{
        *m_db, *m_settings, paths::settingsFile(), *m_userStore, m_prompt, *m_session});
    m_main->setArguments(StartupArguments::parse(m_options.arguments));
    m_main->setRunSettings(RunSettings::fromEnvironment(m_options.environment));
    m_main->setShellWindows(m_about.get(), m_tips.get(), m_help.get());

    // The dialogs, each once, as children of the main window; "Справка" and F1 of each open its
    // topic in the help window.
    TMainForm::Dialogs dialogs;
    auto withHelp = [this](HelpTopicDialog *dialog) {
        QObject::connect(dialog, &HelpTopicDialog::helpRequested, m_help.get(),
                         &HelpWindow::showTopic);
    };
    dialogs.printer = new TFormPrinter(m_main.get());
    withHelp(dialogs.printer);
    // The order list's sort and columns are kept in the per-user store ("OpenDialog"), which
    // writes each value through at once.
    dialogs.orderList =
        new TProjectListForm(m_session->storage(), *m_userStore, m_prompt, m_main.get());
    withHelp(dialogs.orderList);
    // Where the order list dialog is created, the database is opened (and upgraded); a restore
    // that a killed run left half done is finished or undone before.
    const Reported<RestoreRecovery> settled =
        settleDatabaseFolder(databaseFolder, m_db->waits().lockMs);
    tellAll(m_prompt, settled.notices);
    if (settled.result)
        tellAll(m_prompt, m_db->OpenDatabase(m_prompt).notices);
    // "Ввод": the order dialog on the current order; after OK the maps of the old order go.
    auto *orderForm = new TZakazForm(m_session->storage(), *m_settings, m_prompt, m_main.get());
    withHelp(orderForm);
    m_main->setCommand(ActionId::WrkEdit, [this, orderForm] {
        try {
            if (orderForm->editOrder(m_session->order()))
                m_session->orderEdited();
        } catch (const std::bad_alloc &) {
            m_prompt.tell(msg::noMemory(), msg::noMemoryCaption(), Icon::Warning);
        }
    });
    // The imports end in the order dialog; "/BCAD:<file>" imports after start-up.
    auto *imports =
        new ImportCommands(*m_main, *m_session, *orderForm, *m_settings, *m_userStore, m_prompt);
    imports->install();
    m_main->setBcadImport([imports](const QString &file) { imports->ImportbCADFile(file); });
    dialogs.method = new TForm_Method(*m_userStore, m_prompt, m_main.get());
    withHelp(dialogs.method);
    dialogs.progress = new TRasProcessForm(m_prompt, m_main.get());
    // "Настройки...": the hints follow the setting at once and again after the dialog.
    auto *settingsDialog =
        new TFormSettings(*m_settings, paths::settingsFile(), m_prompt, m_main.get());
    withHelp(settingsDialog);
    TMainForm *main = m_main.get();
    settingsDialog->setHintApplier([main] { main->applyHintSetting(); });
    main->setCommand(ActionId::Settings, [main, settingsDialog] {
        settingsDialog->exec();
        main->applyHintSetting();
    });
    m_main->setDialogs(dialogs);
    // Materials, the offcut base and the product catalogue; the category choice of a saved
    // product is the catalogue's dialog.
    auto *reference = new ReferenceCommands(*m_main, *m_session, *m_db, m_prompt);
    reference->install();
    // The documents of an order and the labels, those of the offcut base too.
    auto *documents = new DocumentCommands(*m_main, *m_session, *m_db, m_prompt);
    documents->install();
    reference->offcutBase()->setLabelPrinter([documents, reference](int materialId) {
        documents->baseOffcutLabels(materialId, reference->offcutBase()->rows());
    });
    // Archive and restore, repair and relocation of the database.
    (new MaintenanceCommands(*m_main, *m_db, m_prompt))->install();
    m_main->setCategoryChooser(m_options.categories ? *m_options.categories : *reference);
    // The tables of an earlier version, brought into this database.
    (new ParadoxImportCommand(*m_main, *m_db, m_prompt))->install();

    m_about->endSplash();
    m_main->show();
    return true;
}

} // namespace vedolan
