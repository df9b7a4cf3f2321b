#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace vedolan {

class CategoryChooser;
class Database;
class HelpWindow;
class OrderSession;
class SettingsStore;
class TAboutBox;
class TFormTipOfDay;
class TMainForm;
class UserOptionStore;
class PasswordSource;
class UserPrompt;

// The start-up of the desktop program, in this order: the About window as the splash, the
// settings folder, the database folder and the start-up password from the configuration, the
// password window when a password is set, then every window once (the settings first), the
// database opened, the splash gone and the main window on the screen. The objects live as long
// as this one.
class Startup
{
public:
    // Asks for the password; true when the right one was given.
    using PasswordCheck = std::function<bool(const QString &storedValue)>;

    struct Options
    {
        QStringList arguments; // without the program name
        QString tipsFile;
        bool splash = true;
        PasswordCheck askPassword; // the password window when empty
        // Asked for a database server's password; nobody when empty.
        PasswordSource *serverPasswords = nullptr;
        // The category of "Сохранить как изделие..."; the catalogue's dialog when empty.
        CategoryChooser *categories = nullptr;
        // The program's environment: the limits of a calculation are read from it.
        QProcessEnvironment environment;
    };

    Startup(UserPrompt &prompt, Options options);
    ~Startup();
    Startup(const Startup &) = delete;
    Startup &operator=(const Startup &) = delete;

    // False when the program must end at once (the password window was cancelled).
    bool run();

    TMainForm *mainWindow() const { return m_main.get(); }
    TAboutBox *aboutBox() const { return m_about.get(); }
    TFormTipOfDay *tipWindow() const { return m_tips.get(); }
    HelpWindow *helpWindow() const { return m_help.get(); }
    Database *database() const { return m_db.get(); }
    SettingsStore &settings() const { return *m_settings; }

private:
    bool askPassword(const QString &storedValue);

    UserPrompt &m_prompt;
    Options m_options;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<UserOptionStore> m_userStore;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<OrderSession> m_session;
    std::unique_ptr<TAboutBox> m_about;
    std::unique_ptr<HelpWindow> m_help;
    std::unique_ptr<TFormTipOfDay> m_tips;
    std::unique_ptr<TMainForm> m_main;
};

} // namespace vedolan
