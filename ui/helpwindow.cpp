/*
 * Shows help pages kept in Qt resources under ":/help" in a text browser inside a top-level
 * window, with contents, back, forward and close buttons. Both hasTopic and the constructor
 * register the resources, so a lookup works before any window exists. showTopic falls back to the
 * contents page when a topic has no page. It also switches the window to application modality when
 * another modal widget is active, and to non-modal otherwise.
 */
#include "helpwindow.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

// Resources of a static library are registered by name, outside any namespace.
static void initHelpResources()
{
    // Called from both hasTopic and the constructor, so the pages are registered whichever runs
    // first.
    Q_INIT_RESOURCE(help);
}

namespace vedolan {

namespace {
const QString kHelpRoot = QStringLiteral("qrc:/help/");
}

bool HelpWindow::hasTopic(const QString &topic)
{
    initHelpResources();
    // An empty topic is rejected before the file system is asked; the check uses the resource
    // path, while pages are loaded through the qrc URL.
    return !topic.isEmpty() && QFile::exists(QStringLiteral(":/help/") + topic);
}

HelpWindow::HelpWindow(QWidget *parent) : QWidget(parent, Qt::Window), m_browser(new QTextBrowser)
{
    initHelpResources();
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Справка: Ведолан промышленных материалов"));
    m_browser->setObjectName(QStringLiteral("HelpBrowser"));
    m_browser->setOpenExternalLinks(true);
    // The search path lets relative links between pages resolve inside the resources.
    m_browser->setSearchPaths({QStringLiteral(":/help")});

    auto *contents = new QPushButton(QStringLiteral("&Содержание"));
    auto *back = new QPushButton(QStringLiteral("&Назад"));
    auto *forward = new QPushButton(QStringLiteral("&Вперед"));
    auto *close = new QPushButton(QStringLiteral("&Закрыть"));
    // Back and forward start disabled; the browser's history signals enable them once there is
    // somewhere to go.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(contents, &QPushButton::clicked, this, [this] { showTopic(contentsTopic()); });
    connect(back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QWidget::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QWidget::setEnabled);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // Esc closes the help as it closes every dialog it was opened from.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &QWidget::close);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(contents);
    buttons->addWidget(back);
    buttons->addWidget(forward);
    buttons->addStretch();
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_browser, 1);
    resize(720, 560);
}

QString HelpWindow::currentTopic() const
{
    // The file name of the browser's URL: "qrc:/help/opt_method.htm" gives "opt_method.htm".
    return m_browser->source().fileName();
}

void HelpWindow::showTopic(const QString &topic)
{
    const QString page = hasTopic(topic) ? topic : contentsTopic();
    // Over a modal dialog the help is modal too, or the dialog would block it; opened from the
    // main window it stays beside it.
    QWidget *modal = QApplication::activeModalWidget();
    const Qt::WindowModality modality =
        modal && modal != this ? Qt::ApplicationModal : Qt::NonModal;
    // A visible window must be hidden before its modality changes for the change to take effect;
    // it is shown again below.
    if (windowModality() != modality) {
        hide();
        setWindowModality(modality);
    }
    m_browser->setSource(QUrl(kHelpRoot + page));
    show();
    // Raising and activating bring an already open help window in front when it lies behind
    // others.
    raise();
    activateWindow();
}

} // namespace vedolan
