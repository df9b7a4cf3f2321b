#include "mainwindow.h"

#include "core/database.h"

#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>

namespace vedolan {

TMainForm::TMainForm(Database &db, QWidget *parent) : QMainWindow(parent), m_db(db)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Ведолан"));
    QMenu *fileMenu = menuBar()->addMenu(QStringLiteral("&Файл"));
    fileMenu->addAction(QStringLiteral("В&ыход"), this, &QWidget::close);
    auto *label = new QLabel(QStringLiteral("Раскрой листовых материалов"), this);
    label->setAlignment(Qt::AlignCenter);
    setCentralWidget(label);
    statusBar()->showMessage(m_db.isOpen() ? QStringLiteral("База данных: ") + m_db.folder()
                                           : QStringLiteral("База данных недоступна"));
    resize(900, 650);
}

} // namespace vedolan
