#pragma once

#include <QDialog>

class QPushButton;

namespace vedolan {

// "О программе": the program's title and the version of this build. At start-up it stands on the
// screen without a frame as the splash; once the splash ends it is an ordinary dialog with its
// close button.
class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);

    void showSplash();
    void endSplash();
    bool isSplash() const { return m_splash; }
    static QString versionText();

private:
    QPushButton *m_close;
    bool m_splash = false;
};

} // namespace vedolan
