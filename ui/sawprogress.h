#pragma once

#include "sawplan.h"

#include <QString>

#include <optional>

namespace vedolan {

// How far the saw got with an order's plan on this workstation. The fingerprint ties it to one
// result: a calculation that gives other patterns starts again at the first cut.
struct SawProgress
{
    QString fingerprint;
    SawPosition at;      // where the view stands
    SawPosition reached; // the farthest cut made: stepping back and forward prints nothing twice
    int sheets = 0;      // the plan's sheets
    int sawn = 0;        // of them cut through
    bool started() const { return at != SawPosition{} || reached != SawPosition{}; }
};

// A text that changes with anything that moves a cut: the sheets, the blanks, the repeats, the
// kerf and trim, the order of the cuts.
QString sawFingerprint(const SawPlan &plan);

// "распилено 2 из 5 листов"
QString sawnSheetsText(int sawn, int sheets);

// The progress of each stored order, one small JSON file per order key in a folder of the user's
// data (one folder per database, so that two databases' orders of the same key stay apart). An
// order never stored has no key and keeps no progress.
class SawProgressStore
{
public:
    explicit SawProgressStore(QString folder = defaultFolder());
    // Under the settings folder, named after the database location.
    static QString defaultFolder();
    const QString &folder() const { return m_folder; }

    // None without a file, and for a file that cannot be read or is damaged (it is then left for
    // the next save to replace).
    std::optional<SawProgress> load(int zakazNo) const;
    // The error names the file and the reason.
    bool save(int zakazNo, const SawProgress &progress, QString *error) const;

private:
    QString pathOf(int zakazNo) const;
    QString m_folder;
};

} // namespace vedolan
