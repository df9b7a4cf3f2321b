#pragma once

#include "installation.h"
#include "installscript.h"

#include <QDialog>

#include <memory>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace ordamex {

// The installer's window: the start panel, then the wizard pages with their checks, the run and
// the page that ends it. A dialog, so that Enter presses the button of the page; Esc closes it
// with the abort question.
class InstallerWindow : public QDialog, private InstallFrontend
{
    Q_OBJECT
public:
    enum class Page {
        Start,
        Welcome,
        Licence,
        User,
        Components,
        Folders,
        Ready,
        Process,
        Done,
        NotCompleted
    };

    // `defaults` brings the distribution folder, the scope and the platform folders.
    InstallerWindow(const InstallScript &script, const QString &eula,
                    const InstallChoices &defaults, QWidget *parent = nullptr);
    ~InstallerWindow() override;

    Page page() const;
    const InstallChoices &choices() const { return m_choices; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void begin();
    void next();
    void back();
    void cancel();
    void showPage(Page page);
    bool pageAccepted();
    bool foldersAccepted();
    void runInstallation();
    void finish(Page page);

    QWidget *buildStart();
    QWidget *buildWizard();

    // InstallFrontend
    void showStage(const QString &text) override;
    void showFile(const QString &text) override;
    void showProgress(int percent) override;
    void idle() override;
    bool askMedium(const QString &text) override;
    bool askAbort() override;
    void tell(const QString &text, const QString &caption) override;

    const InstallScript &m_script;
    InstallChoices m_choices;
    std::unique_ptr<Installation> m_installation;
    bool m_closing = false;

    QStackedWidget *m_frames = nullptr;
    QStackedWidget *m_pages = nullptr;
    QPlainTextEdit *m_eula = nullptr;
    QRadioButton *m_accept = nullptr;
    QRadioButton *m_decline = nullptr;
    QLineEdit *m_userName = nullptr;
    QLineEdit *m_organisation = nullptr;
    QListWidget *m_components = nullptr;
    QLabel *m_hint = nullptr;
    QLineEdit *m_installFolder = nullptr;
    QLabel *m_engineLabel = nullptr;
    QLineEdit *m_engineFolder = nullptr;
    QLabel *m_welcomeText = nullptr;
    QLabel *m_stage = nullptr;
    QLabel *m_file = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace ordamex
