/*
 * Drives the whole installer: a start panel and a wizard sit in m_frames, and the wizard's pages
 * sit in m_pages in the order of the Page enum, so page() and showPage() convert between the two
 * by offsetting from Welcome. begin() checks the script, fills the component list and the fields
 * (from an earlier installation's configuration when one is found) and opens Welcome. next() runs
 * pageAccepted() before moving on; leaving Ready switches to Process and starts runInstallation()
 * from the event loop. During the run the window is the Installation's InstallFrontend, and Cancel
 * or closing the window only request an abort.
 */
#include "installerwindow.h"

#include "configstore.h"
#include "messages.h"
#include "startchecks.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace ordamex {

namespace {

// Maximum length of the user name and organisation fields, applied with setMaxLength on both line
// edits.
constexpr int kUserFieldLength = 30;

// "\r" in the installer's texts is a line break.
QString shown(QString text)
{
    // For example "A\rB" shows as "A" and "B" on two lines; every text put into a message box or
    // the not-completed page passes through here.
    return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    // Headings are 1.2 times the label font; the start panel's title doubles that again, giving
    // 2.4 times.
    font.setPointSizeF(font.pointSizeF() * 1.2);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

// A caption over its field, the caption the field's buddy.
QLabel *captionFor(const QString &text, QWidget *field, QVBoxLayout *layout)
{
    // The label is created without a parent and gets one when added to the layout; being the
    // field's buddy, its "&" mnemonic moves the focus to the field.
    auto *label = new QLabel(text);
    label->setBuddy(field);
    label->setWordWrap(true);
    layout->addWidget(label);
    layout->addWidget(field);
    return label;
}

// The layout comes back through the reference so the caller can add widgets under the heading;
// buildWizard reuses one variable for each page this way.
QWidget *newPage(const QString &title, QVBoxLayout *&layout)
{
    auto *widget = new QWidget;
    layout = new QVBoxLayout(widget);
    layout->addWidget(heading(title, widget));
    return widget;
}

// A page of a heading and a text under it.
QWidget *textPage(const QString &title, const QString &text, QLabel **label = nullptr)
{
    QVBoxLayout *layout = nullptr;
    QWidget *widget = newPage(title, layout);
    auto *body = new QLabel(text, widget);
    body->setWordWrap(true);
    layout->addWidget(body);
    layout->addStretch();
    // The optional out parameter hands back the body label, which begin() later extends for the
    // welcome page.
    if (label)
        *label = body;
    return widget;
}

} // namespace

InstallerWindow::InstallerWindow(const InstallScript &script, const QString &eula,
                                 const InstallChoices &defaults, QWidget *parent)
    : QDialog(parent), m_script(script), m_choices(defaults)
{
    // A plain top-level window with a title bar and only the minimise and close buttons.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(msg::windowTitle(script.programName));
    // The base folder is expanded with no parent folder, and the engine folder is expanded inside
    // it. These script defaults overwrite the folders and user of `defaults`; its distribution
    // folder, scope, platform folders and date stay as given.
    const QString base = expandPath(script.baseInstallPath, QString(), m_choices.folders);
    m_choices.installFolder = base;
    if (const Section *engine = script.engine())
        m_choices.engineFolder = expandPath(engine->path, base, m_choices.folders);
    m_choices.user = {script.userName, script.userOrg};

    m_frames = new QStackedWidget(this);
    m_frames->addWidget(buildStart());
    m_frames->addWidget(buildWizard());
    // m_eula exists only once buildWizard() has run, so the licence text is set after both frames
    // are built.
    m_eula->setPlainText(eula);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_frames);
    resize(620, 440);
}

InstallerWindow::~InstallerWindow() = default;

QWidget *InstallerWindow::buildStart()
{
    auto *panel = new QWidget;
    auto *layout = new QVBoxLayout(panel);
    layout->addStretch();
    auto *title = heading(m_script.programName, panel);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 2);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto *version = new QLabel(msg::versionText(m_script.programVersion), panel);
    version->setAlignment(Qt::AlignCenter);
    layout->addWidget(version);
    layout->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *start = new QPushButton(QStringLiteral("&Начать"), panel);
    start->setObjectName(QStringLiteral("BtnStart"));
    // Start is the default button, and Quit is kept from taking the default, so Enter on the start
    // panel always presses Start.
    start->setDefault(true);
    auto *quit = new QPushButton(QStringLiteral("&Прервать"), panel);
    quit->setObjectName(QStringLiteral("BtnQuit"));
    quit->setAutoDefault(false);
    buttons->addWidget(start);
    buttons->addWidget(quit);
    layout->addLayout(buttons);
    connect(start, &QPushButton::clicked, this, &InstallerWindow::begin);
    connect(quit, &QPushButton::clicked, this, [this] {
        // m_closing lets closeEvent() accept at once, without the abort question.
        m_closing = true;
        close();
    });
    return panel;
}

// The pages must be added in Page order: page() and showPage() compute the index as Page minus
// Welcome, so an out-of-order page would shift every page after it.
QWidget *InstallerWindow::buildWizard()
{
    auto *wizard = new QWidget;
    auto *layout = new QVBoxLayout(wizard);
    m_pages = new QStackedWidget(wizard);
    layout->addWidget(m_pages, 1);
    QVBoxLayout *l = nullptr;

    // Pages are added in the order of Page, from Welcome on.
    m_pages->addWidget(textPage(
        QStringLiteral("Вас приветствует программа установки ") + m_script.programName,
        QStringLiteral("Программа установит %1 (%2) на этот компьютер.\n\nНажмите «Далее», "
                       "чтобы продолжить, или «Отмена», чтобы выйти из программы установки.")
            .arg(m_script.programName, msg::versionText(m_script.programVersion)),
        &m_welcomeText));
    // m_welcomeText was filled in through textPage's out parameter just above.
    m_welcomeText->setObjectName(QStringLiteral("LabelWelcome"));

    QWidget *licence = newPage(QStringLiteral("Лицензионное соглашение"), l);
    m_eula = new QPlainTextEdit;
    m_eula->setObjectName(QStringLiteral("MemoEula"));
    m_eula->setReadOnly(true);
    captionFor(QStringLiteral("&Текст соглашения:"), m_eula, l);
    // Neither button starts checked. The two radio buttons share a parent, which makes them
    // exclusive, and pageAccepted() refuses to go on until one is chosen.
    m_accept = new QRadioButton(QStringLiteral("П&ринимаю"));
    m_accept->setObjectName(QStringLiteral("RBAccept"));
    m_decline = new QRadioButton(QStringLiteral("&Не принимаю"));
    m_decline->setObjectName(QStringLiteral("RBDecline"));
    l->addWidget(m_accept);
    l->addWidget(m_decline);
    m_pages->addWidget(licence);

    QWidget *user = newPage(QStringLiteral("Сведения о пользователе"), l);
    m_userName = new QLineEdit;
    m_userName->setObjectName(QStringLiteral("EditUserName"));
    m_userName->setMaxLength(kUserFieldLength);
    captionFor(QStringLiteral("&Имя пользователя"), m_userName, l);
    m_organisation = new QLineEdit;
    m_organisation->setObjectName(QStringLiteral("EditOrganization"));
    m_organisation->setMaxLength(kUserFieldLength);
    captionFor(QStringLiteral("&Организация"), m_organisation, l);
    l->addStretch();
    m_pages->addWidget(user);

    QWidget *components = newPage(QStringLiteral("Компоненты"), l);
    m_components = new QListWidget;
    m_components->setObjectName(QStringLiteral("CheckListComponents"));
    captionFor(QStringLiteral("&Пометьте компоненты, которые вы желаете установить:"), m_components,
               l);
    m_hint = new QLabel;
    m_hint->setObjectName(QStringLiteral("LabelHint"));
    m_hint->setWordWrap(true);
    // Three lines of height are reserved so the page does not jump when hints of different lengths
    // appear.
    m_hint->setMinimumHeight(m_hint->fontMetrics().height() * 3);
    m_hint->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    l->addWidget(m_hint);
    connect(m_components, &QListWidget::currentRowChanged, this,
            [this](int row) { m_hint->setText(m_script.components.value(row).hint); });
    m_pages->addWidget(components);

    QWidget *folders = newPage(QStringLiteral("Выбор каталога"), l);
    m_installFolder = new QLineEdit;
    m_installFolder->setObjectName(QStringLiteral("EditInstallPath"));
    captionFor(QStringLiteral("&Каталог для инсталляции программы:"), m_installFolder, l);
    auto *browse = new QPushButton(QStringLiteral("&Обзор..."));
    browse->setObjectName(QStringLiteral("BtnBrowse"));
    l->addWidget(browse, 0, Qt::AlignRight);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Каталог для инсталляции программы"), m_installFolder->text());
        // The dialog opens at the current text; cancelling it returns an empty string, which
        // leaves the field unchanged.
        if (!folder.isEmpty())
            m_installFolder->setText(folder);
    });
    m_engineFolder = new QLineEdit;
    m_engineFolder->setObjectName(QStringLiteral("EditEnginePath"));
    m_engineLabel = captionFor(QStringLiteral("Каталог для &инсталляции менеджера баз данных:"),
                               m_engineFolder, l);
    // Both engine widgets stay hidden unless begin() finds an engine in the script.
    m_engineLabel->hide();
    m_engineFolder->hide();
    l->addStretch();
    m_pages->addWidget(folders);

    m_pages->addWidget(textPage(QStringLiteral("Все готово к установке"),
                                QStringLiteral("Нажмите «Установить», чтобы начать установку, "
                                               "или «Назад», чтобы изменить сделанный выбор.")));

    QWidget *process = newPage(QStringLiteral("Установка"), l);
    m_stage = heading(QString(), process);
    m_stage->setObjectName(QStringLiteral("LabelStage"));
    l->addWidget(m_stage);
    m_file = new QLabel;
    m_file->setObjectName(QStringLiteral("LabelFile"));
    m_file->setWordWrap(true);
    l->addWidget(m_file);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("ProgressBar"));
    // The range 0 to 100 matches the percentages passed to showProgress().
    m_progress->setRange(0, 100);
    l->addWidget(m_progress);
    l->addStretch();
    m_pages->addWidget(process);

    m_pages->addWidget(textPage(
        QStringLiteral("Установка завершена"),
        QStringLiteral("%1 установлен на этот компьютер. Программу можно запустить из меню "
                       "приложений.")
            .arg(m_script.programName)));

    m_pages->addWidget(
        textPage(QStringLiteral("Установка не завершена"), shown(msg::notCompleted())));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_back = new QPushButton(QStringLiteral("< &Назад"), wizard);
    m_back->setObjectName(QStringLiteral("BtnBack"));
    m_next = new QPushButton(wizard);
    m_next->setObjectName(QStringLiteral("BtnNext"));
    m_cancel = new QPushButton(QStringLiteral("Отмена"), wizard);
    m_cancel->setObjectName(QStringLiteral("BtnCancel"));
    // Enter always presses the page's forward button: a button that had the focus (Back after
    // going back) does not keep the default for itself.
    for (QPushButton *button : {m_back, m_next, m_cancel})
        button->setAutoDefault(false);
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    connect(m_back, &QPushButton::clicked, this, &InstallerWindow::back);
    connect(m_next, &QPushButton::clicked, this, &InstallerWindow::next);
    connect(m_cancel, &QPushButton::clicked, this, &InstallerWindow::cancel);
    return wizard;
}

// Frame 0 is the start panel; otherwise the wizard index is offset by Welcome. For example, index
// 3 gives Page 4, Components.
InstallerWindow::Page InstallerWindow::page() const
{
    if (m_frames->currentIndex() == 0)
        return Page::Start;
    return Page(m_pages->currentIndex() + int(Page::Welcome));
}

void InstallerWindow::begin()
{
    // An unsupported script version or any entry leaving its folder closes the installer before
    // the wizard appears; m_closing spares the abort question.
    if (!m_script.versionSupported()) {
        tell(msg::badScriptVersion(), msg::infoCaption());
        m_closing = true;
        close();
        return;
    }
    if (const auto unsafe = findUnsafeEntry(m_script)) {
        tell(*unsafe, msg::infoCaption());
        m_closing = true;
        close();
        return;
    }
    m_components->clear();
    for (const Section &section : m_script.components) {
        auto *item = new QListWidgetItem(section.name, m_components);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Every component starts ticked.
        item->setCheckState(Qt::Checked);
    }
    m_engineLabel->setVisible(m_script.hasEngine);
    m_engineFolder->setVisible(m_script.hasEngine);

    // An earlier installation fills in the user page.
    if (const auto earlier = configLocation(QStringLiteral("HKEY_LOCAL_MACHINE"),
                                            m_script.registryRoot, m_choices.scope);
        earlier && !m_script.registryRoot.isEmpty()) {
        // Only non-empty stored values replace the script's defaults. A stored version adds a
        // sentence to the welcome text, while name and organisation prefill the user page.
        const QString version = readConfigValue(*earlier, QStringLiteral("ProgramVersion"));
        if (!version.isEmpty())
            m_welcomeText->setText(m_welcomeText->text() +
                                   QStringLiteral("\n\nНа компьютере установлена версия ") +
                                   version + QLatin1Char('.'));
        const QString name = readConfigValue(*earlier, QStringLiteral("UserName"));
        const QString organisation = readConfigValue(*earlier, QStringLiteral("Organization"));
        if (!name.isEmpty())
            m_choices.user.name = name;
        if (!organisation.isEmpty())
            m_choices.user.organisation = organisation;
    }
    // The fields always come from m_choices, so without an earlier installation they show the
    // script's defaults.
    m_userName->setText(m_choices.user.name);
    m_organisation->setText(m_choices.user.organisation);
    m_installFolder->setText(m_choices.installFolder);
    m_engineFolder->setText(m_choices.engineFolder);
    // Selecting row 0 fires currentRowChanged, which shows the first component's hint before the
    // page is reached.
    m_components->setCurrentRow(0);
    m_frames->setCurrentIndex(1);
    showPage(Page::Welcome);
}

void InstallerWindow::showPage(Page page)
{
    // For example, Ready (6) maps to wizard index 5.
    m_pages->setCurrentIndex(int(page) - int(Page::Welcome));
    // Process, Done and NotCompleted hide Back and Next, leaving only the third button, which is
    // relabelled for the two final pages.
    const bool wizard = page < Page::Process;
    m_back->setVisible(wizard);
    m_next->setVisible(wizard);
    // Back is disabled only on Welcome.
    m_back->setEnabled(page > Page::Welcome);
    m_next->setText(page == Page::Ready ? QStringLiteral("&Установить")
                                        : QStringLiteral("&Далее >"));
    if (page == Page::Done)
        m_cancel->setText(QStringLiteral("Готово"));
    else if (page == Page::NotCompleted)
        m_cancel->setText(QStringLiteral("Закрыть"));
    // The forward button of the page is the default one: Next while the wizard runs, then the
    // button that closes the window.
    (wizard ? m_next : m_cancel)->setDefault(true);
    // Each page with input focuses its first field; on Welcome and Ready the focus goes to Next,
    // and on Process, Done and NotCompleted to the cancel button.
    QWidget *first = nullptr;
    if (page == Page::Licence)
        first = m_accept;
    else if (page == Page::User)
        first = m_userName;
    else if (page == Page::Components)
        first = m_components;
    else if (page == Page::Folders)
        first = m_installFolder;
    else
        first = m_next->isVisible() ? static_cast<QWidget *>(m_next) : m_cancel;
    first->setFocus();
}

void InstallerWindow::next()
{
    if (!pageAccepted())
        return;
    if (page() == Page::Ready) {
        showPage(Page::Process);
        // The zero-delay timer lets the click handler return and the Process page appear before
        // run() starts; run() returns only when the installation ends, and events still flow
        // through idle().
        QTimer::singleShot(0, this, &InstallerWindow::runInstallation);
        return;
    }
    // Pages are consecutive enum values, so the next page is the current one plus one.
    showPage(Page(int(page()) + 1));
}

void InstallerWindow::back()
{
    if (page() > Page::Welcome)
        showPage(Page(int(page()) - 1));
}

// Checks the current page and copies its input into m_choices; pages without input always pass. A
// false return keeps the current page.
bool InstallerWindow::pageAccepted()
{
    switch (page()) {
    case Page::Licence:
        if (!m_accept->isChecked() && !m_decline->isChecked()) {
            tell(msg::chooseAgreement(), msg::infoCaption());
            return false;
        }
        if (m_decline->isChecked()) {
            m_closing = true;
            // Declining closes the installer at once; m_closing keeps closeEvent() from asking the
            // abort question.
            close();
            return false;
        }
        return true;
    case Page::User:
        if (m_userName->text().trimmed().isEmpty() || m_organisation->text().trimmed().isEmpty()) {
            tell(msg::noUserData(), msg::noUserDataCaption());
            (m_userName->text().trimmed().isEmpty() ? m_userName : m_organisation)->setFocus();
            return false;
        }
        m_choices.user = {m_userName->text().trimmed(), m_organisation->text().trimmed()};
        return true;
    case Page::Components: {
        QStringList ticked;
        for (int row = 0; row < m_components->count(); ++row)
            if (m_components->item(row)->checkState() == Qt::Checked)
                ticked.append(m_components->item(row)->text());
        // An empty list, from a script without components, passes with no components chosen; a
        // non-empty list needs at least one tick. The ticked names keep list order.
        if (ticked.isEmpty() && m_components->count() > 0) {
            tell(msg::noComponent(), msg::infoCaption());
            return false;
        }
        m_choices.components = ticked;
        return true;
    }
    case Page::Folders:
        return foldersAccepted();
    default:
        return true;
    }
}

// All checks run in turn, so an empty install folder reports both noFolder and badFolder. The
// write test runs only while nothing has failed and reports just the first unwritable folder. Any
// failure puts the focus on the install folder.
bool InstallerWindow::foldersAccepted()
{
    const QString install = m_installFolder->text().trimmed();
    const QString engine = m_engineFolder->text().trimmed();
    const bool engineShown = m_script.hasEngine;
    bool ok = true;
    if (install.isEmpty() || (engineShown && engine.isEmpty())) {
        tell(msg::noFolder(), msg::infoCaption());
        ok = false;
    }
    // Folders are whole paths from the root; a relative one would land wherever the installer
    // happens to run.
    const auto absolute = [](const QString &folder) {
        // "/" alone fails the length test, "opt/app" fails the slash test, and "/opt/app" passes.
        return folder.length() > 1 && folder.startsWith(QLatin1Char('/'));
    };
    if (!absolute(install) || (engineShown && !absolute(engine))) {
        tell(msg::badFolder(), msg::infoCaption());
        ok = false;
    }
    QStringList folders{install};
    if (engineShown)
        folders.append(engine);
    for (const QString &folder : folders) {
        if (ok && !folderWritable(folder)) {
            tell(msg::noWriteAccess(folder), msg::errorCaption());
            ok = false;
        }
    }
    if (!ok) {
        m_installFolder->setFocus();
        return false;
    }
    // cleanPath drops redundant separators, so "/opt//app/" is stored as "/opt/app".
    m_choices.installFolder = QDir::cleanPath(install);
    // Without an engine the engine folder is emptied, whatever the defaults held.
    m_choices.engineFolder = engineShown ? QDir::cleanPath(engine) : QString();
    return true;
}

void InstallerWindow::runInstallation()
{
    // The Installation keeps references to m_script and m_choices, and a non-null m_installation
    // is what cancel() and closeEvent() take as a run in progress.
    m_installation =
        std::make_unique<Installation>(m_script, m_choices, static_cast<InstallFrontend &>(*this));
    const RunResult result = m_installation->run();
    // Resetting before finish() restores normal closing behaviour on the final page.
    m_installation.reset();
    finish(result == RunResult::Completed ? Page::Done : Page::NotCompleted);
}

void InstallerWindow::finish(Page page)
{
    showPage(page);
}

void InstallerWindow::cancel()
{
    // During the run Cancel only raises the flag; the Installation asks the abort question before
    // its next file.
    if (m_installation) {
        m_installation->requestAbort();
        return;
    }
    // On the two final pages closing needs no question; on any other page close() goes through
    // closeEvent() and its abort question.
    if (page() == Page::Done || page() == Page::NotCompleted)
        m_closing = true;
    close();
}

void InstallerWindow::reject()
{
    // Esc goes through close() so that closeEvent() decides, instead of QDialog hiding the window
    // directly.
    close();
}

void InstallerWindow::closeEvent(QCloseEvent *event)
{
    if (m_installation) {
        m_installation->requestAbort();
        // The window cannot close during the run; the close becomes an abort request like the
        // Cancel button.
        event->ignore();
        return;
    }
    if (m_closing || page() == Page::Start) {
        event->accept();
        return;
    }
    if (!askAbort()) {
        event->ignore();
        return;
    }
    // After a Yes the user is told the installation is not completed, and then the window closes.
    tell(msg::notCompleted(), msg::infoCaption());
    event->accept();
}

void InstallerWindow::showStage(const QString &text)
{
    m_stage->setText(text);
}

void InstallerWindow::showFile(const QString &text)
{
    m_file->setText(text);
}

void InstallerWindow::showProgress(int percent)
{
    m_progress->setValue(percent);
}

void InstallerWindow::idle()
{
    // This is where clicks on Cancel or the close button reach cancel() and closeEvent() while
    // run() is still on the stack.
    QCoreApplication::processEvents();
}

bool InstallerWindow::askMedium(const QString &text)
{
    // OK is the default button; Cancel or any other way of dismissing the box returns false.
    return QMessageBox::information(this, windowTitle(), shown(text),
                                    QMessageBox::Ok | QMessageBox::Cancel,
                                    QMessageBox::Ok) == QMessageBox::Ok;
}

bool InstallerWindow::askAbort()
{
    // No is the default, so Enter alone never aborts.
    return QMessageBox::question(this, msg::abortCaption(), shown(msg::abortQuestion()),
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void InstallerWindow::tell(const QString &text, const QString &caption)
{
    // The icon is chosen by comparing the caption: infoCaption gets the information icon, and any
    // other caption gets the warning icon.
    QMessageBox box(caption == msg::infoCaption() ? QMessageBox::Information : QMessageBox::Warning,
                    caption, shown(text), QMessageBox::Ok, this);
    box.exec();
}

} // namespace ordamex
