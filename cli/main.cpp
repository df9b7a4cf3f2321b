#include "clicommands.h"

#include "settings/fileio.h"
#include "settings/userlocale.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIODevice>

#include <cerrno>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace {

// Standard output written straight to its descriptor, keeping the first error, so that a full
// disk or /dev/full behind it makes the program fail instead of passing for success.
class StandardOutput : public QIODevice
{
public:
    StandardOutput() { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    int error() const { return m_errno; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        qint64 done = 0;
        while (done < size && m_errno == 0) {
            const ssize_t n = ::write(STDOUT_FILENO, data + done, std::size_t(size - done));
            if (n >= 0)
                done += n;
            else if (errno != EINTR)
                m_errno = errno;
        }
        return m_errno == 0 ? done : -1;
    }

private:
    int m_errno = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    vedolan::ignoreFileSizeSignal();
    vedolan::shareNewFilesWithGroupOnly();
    // Maps are drawn with fonts, which need a GUI application (no window is ever shown); the
    // other commands start faster without one.
    bool maps = false;
    for (int i = 1; i < argc; ++i)
        maps = maps || std::strcmp(argv[i], "--maps") == 0 ||
               std::strcmp(argv[i], "--maps-text") == 0 || std::strcmp(argv[i], "--pdf") == 0;
    std::unique_ptr<QCoreApplication> app;
    if (maps) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Bremvald"));
    QCoreApplication::setApplicationName(QStringLiteral("Vedolan.6"));
    vedolan::applyUserLocale();
    StandardOutput standardOutput;
    QTextStream out(&standardOutput);
    QTextStream err(stderr);
    int code = vedolan::cli::run(QCoreApplication::arguments().mid(1), out, err);
    out.flush();
    if (standardOutput.error() != 0 || out.status() != QTextStream::Ok) {
        err << "Не удалось записать стандартный вывод: "
            << vedolan::systemErrorText(standardOutput.error() ? standardOutput.error() : EIO)
            << '\n';
        code = vedolan::cli::Failure;
    }
    err.flush();
    return code;
}
