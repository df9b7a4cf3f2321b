#pragma once

#include <QMainWindow>

namespace vedolan {

class Database;

// The main window. It owns nothing yet but its frame; the order commands, the map pages and the
// calculation come into it as they are built.
class TMainForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TMainForm(Database &db, QWidget *parent = nullptr);

private:
    Database &m_db;
};

} // namespace vedolan
