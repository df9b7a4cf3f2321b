#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLabel;
class QPushButton;

namespace vedolan {

class SettingsStore;
class UserPrompt;

// "А знаете ли вы, что...": one tip at a time from the tips file (one tip per line), read once.
// Showing the window picks a tip at random; "Следующий" and "Предыдущий" move on, wrapping at
// both ends. Without the file the text stays empty and both buttons are off. The check box
// "Показывать при запуске" is the setting "CB_ShowTip", saved at once.
class TFormTipOfDay : public QDialog
{
    Q_OBJECT
public:
    TFormTipOfDay(const QString &tipsFile, SettingsStore &settings, QString settingsFile,
                  UserPrompt &prompt, QWidget *parent = nullptr);

    // Shows the window with a tip chosen at random.
    void showTip();
    void nextTip();
    void previousTip();

    int tipCount() const { return int(m_tips.size()); }
    int currentTip() const { return m_current; }
    QString currentText() const;

    // The tips file shipped beside the program.
    static QString defaultTipsFile();

private:
    void showCurrent();
    void storeShowSetting(bool on);

    SettingsStore &m_settings;
    QString m_settingsFile;
    UserPrompt &m_prompt;
    QStringList m_tips;
    int m_current = -1;
    QLabel *m_text;
    QCheckBox *m_showAtStart;
    QPushButton *m_next;
    QPushButton *m_previous;
};

} // namespace vedolan
