// The tables and the maps of "calc" in the full command line.
#include "calccommand.h"
#include "cliprompt.h"

#include "core/database.h"
#include "core/offcutstorage.h"
#include "core/orderstorage.h"
#include "core/prompt.h"
#include "engine/calculationfiles.h"
#include "engine/calculationjob.h"
#include "maps/cutlistpages.h"
#include "maps/mapdrawing.h"
#include "maps/mapfiles.h"
#include "settings/fileio.h"

namespace vedolan::cli {

namespace {

// Messages on stderr; a question is answered No without a word.
class QuietPrompt : public CliPrompt
{
public:
    // Answers every question No without writing it and without going through CliPrompt::answer, so
    // refused() stays false; tell still writes messages to stderr.
    explicit QuietPrompt(QTextStream &err) : CliPrompt(err, false) {}
    Answer ask(const QString &, const QString &, Buttons) override { return Answer::No; }
};

// The database of the folder opened on the first need, and the maps drawn.
class TablesAndMaps : public CalcServices
{
public:
    // Nothing is opened here: the database and the order storage appear only when openTables is
    // called.
    TablesAndMaps(const QString &folder, QTextStream &err) : m_folder(folder), m_prompt(err) {}

    // Each call builds a new Database for the folder; the order storage is made only after the
    // database opens, so loadOrder and statistics need a successful openTables first.
    bool openTables(const SettingsStore &settings) override
    {
        m_db.emplace(m_folder);
        if (!tellOutcome(m_prompt, m_db->OpenDatabase(m_prompt)))
            return false;
        m_storage.emplace(*m_db, settings, m_prompt);
        return true;
    }
    bool loadOrder(TZakaz &order, int zakazNo) override
    {
        return tellFailure(m_prompt, m_storage->Load(order, zakazNo));
    }
    BaseReservation baseReservation(const TZakaz &order) override
    {
        return tablesReservation(*m_db, m_prompt, order);
    }
    // The writer captures this, so it must not be called after the services object is gone; each
    // row goes through the order storage and a failure is told on stderr.
    StatisticsWriter statistics() override
    {
        return [this](int zakazNo, const QString &material, const StatisticsRow &row) {
            return tellFailure(m_prompt, m_storage->writeStatistics(zakazNo, material, row));
        };
    }
    // Builds offcut storage on the opened database for each call; a negative order key is passed
    // as 0 (ZakazNo -1 gives 0), and the material is trimmed.
    bool applyLedger(const TZakaz &order, const CalculationRun &run, LedgerMode mode) override
    {
        OffcutStorage offcuts(*m_db, m_prompt);
        return tellOutcome(m_prompt,
                           offcuts.applyLedger(order.Matherial.trimmed(), order.ListDopusk,
                                               ledgerEntries(run.ledger()), mode,
                                               std::max(order.ZakazNo, 0)));
    }

    // Remembers the job for writeMaps and returns the drawing observer chained before next; a
    // second call replaces the observer, so a pointer returned earlier is no longer valid.
    RunObserver *drawMaps(const CalculationJob &job, RunObserver *next) override
    {
        m_job = &job;
        return &m_maps.emplace(job, next);
    }
    bool writeMaps(const JobResult &outcome, bool write, const QString &orderName,
                   const ParsedOptions &args, QTextStream &err) override
    {
        // A failed write is reported and clears ok, but the other write is still tried.
        bool ok = true;
        QString writeError;
        auto failed = [&] {
            err << writeError << '\n';
            ok = false;
        };
        const std::optional<QString> mapsText = args.value("--maps-text");
        const std::optional<QString> mapsFolder = args.value("--maps");
        // The text record is written whether or not write is set; the image folder needs both
        // write and --maps.
        if (mapsText &&
            !writeFileAtomically(*mapsText, mapPagesRecord(m_maps->pages(), stopJson(outcome)),
                                 &writeError))
            failed();
        if (write && mapsFolder) {
            std::vector<const MapCanvas *> pages;
            for (const MapCanvas &page : m_maps->pages())
                pages.push_back(&page);
            // Each pattern map followed by the pages of its cutting list.
            std::deque<MapCanvas> cutLists;
            if (args.has("--cut-list-pages") && m_job)
                pages = withCutLists(pages, CutListBook::of(*m_job), true, cutLists);
            // Pattern drawings are passed only when the job has a calculation run.
            std::optional<PatternDrawings> drawings;
            if (const CalculationRun *run = m_job->calculation())
                drawings.emplace(PatternDrawings{m_job->order(), run->patterns(), run->params()});
            // Without --format the pages are saved as bmp.
            if (!saveMapsTo(*mapsFolder, orderName, pages,
                            args.value("--format").value_or(QStringLiteral("bmp")), &writeError,
                            drawings))
                failed();
        }
        return ok;
    }

private:
    QString m_folder;
    QuietPrompt m_prompt;
    std::optional<Database> m_db;
    std::optional<OrderStorage> m_storage;
    std::optional<MapDrawingObserver> m_maps;
    const CalculationJob *m_job = nullptr;
};

} // namespace

int calc(const QString &databaseFolder, const ParsedOptions &args, QTextStream &out,
         QTextStream &err)
{
    // The services live for the whole calculation; the tables are opened only if calculate asks
    // for them.
    TablesAndMaps services(databaseFolder, err);
    return calculate(args, services, out, err);
}

} // namespace vedolan::cli
