// The command line as the user starts it. A plain calculation of an order file (the result and
// the report, without maps and without the database) runs here with Qt Core alone, which starts
// several times faster than the full program with its drawing, document and database libraries.
// Every other command, and a calculation that asks for the tables or the maps, is handed to the
// full program beside this one with the same arguments, before anything has been written, so
// that what the user sees is the same either way.
#include "calccommand.h"
#include "clicommands.h"
#include "programrun.h"

#include "engine/calculationfiles.h"
#include "settings/fileio.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace vedolan::cli {

namespace {

// The full command line, in the folder of this program.
constexpr char kFullProgram[] = "vedolan-cli-full";

// The options of "calc" that need the full program whatever the order says.
constexpr const char *kFullProgramOptions[] = {"--maps", "--maps-text", "--order", "--ledger",
                                               "--help"};

QString fullProgramFailedMessage(const QString &program, int errnum)
{
    return QStringLiteral("Не удалось запустить программу %1: %2")
        .arg(program, systemErrorText(errnum));
}

// This program's folder with the full program's name: found through this very file, never on
// the PATH nor in the working folder, so that a link to this program elsewhere finds the right
// one. Empty when this file cannot be told.
std::string fullProgramPath()
{
    std::string self(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
    if (n <= 0 || std::size_t(n) >= self.size())
        return {};
    self.resize(std::size_t(n));
    return self.substr(0, self.rfind('/') + 1) + kFullProgram;
}

// Replaces this process with the full program, with the same arguments; ends the process with a
// message when it cannot.
[[noreturn]] void handOver(char *argv[])
{
    const std::string program = fullProgramPath();
    if (!program.empty())
        ::execv(program.c_str(), argv);
    const int errnum = program.empty() ? ENOENT : errno;
    const QString shown =
        program.empty() ? QLatin1String(kFullProgram) : QString::fromStdString(program);
    std::fputs(fullProgramFailedMessage(shown, errnum).toUtf8() + '\n', stderr);
    std::exit(Failure);
}

// Whether the arguments are "calc" without an option that needs the full program.
bool plainCalculation(int argc, char *argv[])
{
    if (argc < 2 || std::strcmp(argv[1], "calc") != 0)
        return false;
    for (int i = 2; i < argc; ++i) {
        for (const char *option : kFullProgramOptions) {
            if (std::strcmp(argv[i], option) == 0)
                return false;
        }
    }
    return true;
}

// A calculation without the tables and the maps: the first need of either hands the run over.
class HandOver : public CalcServices
{
public:
    explicit HandOver(char **argv) : m_argv(argv) {}

    bool openTables(const SettingsStore &) override { handOver(m_argv); }
    bool loadOrder(TZakaz &, int) override { handOver(m_argv); }
    BaseReservation baseReservation(const TZakaz &) override { handOver(m_argv); }
    StatisticsWriter statistics() override { handOver(m_argv); }
    bool applyLedger(const TZakaz &, const CalculationRun &, LedgerMode) override
    {
        handOver(m_argv);
    }
    RunObserver *drawMaps(const CalculationJob &, RunObserver *) override { handOver(m_argv); }
    bool writeMaps(const JobResult &, bool, const QString &, const ParsedOptions &,
                   QTextStream &) override
    {
        handOver(m_argv);
    }

private:
    char **m_argv;
};

// "calc ..." read as the full program reads it; arguments it would refuse are handed over, so
// that it tells what is wrong with them.
int plainCalc(const QStringList &args, QTextStream &out, QTextStream &err, char *argv[])
{
    std::vector<OptionSpec> specs = calcOptions();
    specs.push_back(databaseOption());
    QString error;
    const std::optional<ParsedOptions> options =
        parseOptions(args.mid(1), specs, kCalcFiles, &error);
    if (!options)
        handOver(argv);
    HandOver services(argv);
    return calculate(*options, services, out, err);
}

} // namespace

} // namespace vedolan::cli

int main(int argc, char *argv[])
{
    using namespace vedolan::cli;
    if (!plainCalculation(argc, argv))
        handOver(argv);
    // The arguments as they were given, whatever the application object takes of them.
    std::vector<char *> given(argv, argv + argc + 1);
    prepareProcess();
    QCoreApplication app(argc, argv);
    return runCommand([&given](const QStringList &args, QTextStream &out, QTextStream &err) {
        return plainCalc(args, out, err, given.data());
    });
}
