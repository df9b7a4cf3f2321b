#pragma once

#include <QWidget>

class QTextBrowser;

namespace vedolan {

// The help: short Russian pages kept in the program's resources (":/help/<topic>"), shown in a
// window of their own with the links between them. "index.htm" is the contents. Opened from a
// modal dialog, the help is modal over it until it is closed.
class HelpWindow : public QWidget
{
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent = nullptr);

    static QString contentsTopic() { return QStringLiteral("index.htm"); }
    // Whether the help holds a page for the topic ("opt_method.htm").
    static bool hasTopic(const QString &topic);

    QTextBrowser *browser() const { return m_browser; }
    // The topic shown now.
    QString currentTopic() const;

public slots:
    // Shows the topic (the contents when the help has no such page) and brings the window up.
    void showTopic(const QString &topic);

private:
    QTextBrowser *m_browser;
};

} // namespace vedolan
