#pragma once

#include "core/prompt.h"

#include <QDialog>

class QLabel;
class QProgressBar;

namespace vedolan {

// The progress window of database operations (TFormDBConvertProcess): no border, on top, centred,
// three lines of text and a gauge. The operation sets the first line and drives the gauge.
class TFormDBConvertProcess : public QDialog, public ProgressSink
{
    Q_OBJECT
public:
    explicit TFormDBConvertProcess(QWidget *parent = nullptr);

    void start(const QString &text, int maximum) override;
    void step() override;
    void finish() override;

private:
    QLabel *m_text;
    QProgressBar *m_gauge;
};

} // namespace vedolan
