#pragma once

#include "sawplan.h"
#include "sawprogress.h"

#include "core/zakaz.h"
#include "documents/labels.h"

#include <QDialog>
#include <QImage>

#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

namespace vedolan {

class SawSheetPicture;
class SettingsStore;

// Where the labels of the saw go: the label printer of the settings, or a PDF file.
struct LabelPrinterTarget
{
    QString printerName;
    QString pdfFile; // when set, in place of the printer

    // The printer named in the settings ("Марки").
    static LabelPrinterTarget fromSettings(const SettingsStore &settings);
};

// Prints each label on a page of the label's size, all in one job. Empty when printed, else
// what went wrong.
QString printLabelPages(const LabelPrinterTarget &target, const LabelGrid &grid,
                        const std::vector<QImage> &labels);

// What the saw view needs besides the plan and the order.
struct SawViewSetup
{
    LabelGrid grid;
    LabelPrinterTarget printer;
    SawProgressStore store;

    static SawViewSetup fromSettings(const SettingsStore &settings);
};

// "Режим распиловки": the plan of the last calculation for a screen at the saw, sheet by sheet
// and cut by cut. The current sheet is drawn as large as the window allows, the next cut thick and
// numbered on it, the parts already cut off shaded; beside it, in letters readable from a few
// metres, the fence distance of the cut and the sizes of what comes off and what stays. Space or
// Enter make the cut, Backspace takes one back, Page Down and Page Up go to the next and the
// previous sheet, Esc leaves; the big buttons below do the same with a finger. A cut that
// finishes details prints their labels when "Печатать этикетки" is on (L switches it), once: a
// cut made again after stepping back prints nothing. Where the saw stands is kept for the stored
// order after every step, so that the order opened and calculated again resumes there.
class TSawView : public QDialog
{
    Q_OBJECT
public:
    TSawView(const SawPlan &plan, const TZakaz &order, SawViewSetup setup,
             QWidget *parent = nullptr);
    ~TSawView() override;

    const SawWalk &walk() const { return m_walk; }
    // "Лист 2 из 5 (повтор 1 из 3), рез 7 из 21"
    QString statusLine() const;
    SawProgress progress() const;
    bool printsLabels() const;
    void setPrintsLabels(bool on);
    // Labels printed since the view was opened.
    int labelsPrinted() const { return m_labelsPrinted; }
    // The last problem told in the view (a label not printed, progress not kept); empty if none.
    QString problem() const { return m_problem; }

    void nextCut();
    void backCut();
    void nextSheet();
    void previousSheet();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class SawSheetPicture;
    QPushButton *bigButton(const QString &caption, void (TSawView::*step)());
    // After every move: the texts, the picture, the kept progress.
    void moved();
    void showTexts();
    // The labels of the details the cut just made finishes.
    void printFinished(const CutListRow &row);
    void tell(const QString &problem);
    const SawPatternCuts &currentCuts() const;
    const ChosenPattern &currentPattern() const;

    SawPlan m_plan;
    TZakaz m_order;
    SawViewSetup m_setup;
    std::vector<SawPatternCuts> m_cuts;
    SawWalk m_walk;
    QString m_fingerprint;
    SawPosition m_reached;
    int m_labelsPrinted = 0;
    QString m_problem;

    QLabel *m_status;
    QLabel *m_fence;
    QLabel *m_off;
    QLabel *m_rest;
    QLabel *m_note;
    SawSheetPicture *m_picture;
    QCheckBox *m_printLabels;
};

} // namespace vedolan
