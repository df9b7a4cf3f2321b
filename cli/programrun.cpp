/*
 * Prepares the process and runs one command-line command against a standard output whose write
 * errors are not lost. StandardOutput writes unbuffered to descriptor 1, retries after EINTR and
 * keeps the first other errno. runCommand wraps it in a QTextStream and runs the command with the
 * arguments after the program name. Afterwards it flushes and turns any device or stream error
 * into the Failure exit code, with a message on stderr.
 */
#include "programrun.h"

#include "clicommands.h"

#include "settings/fileio.h"
#include "settings/userlocale.h"

#include <QCoreApplication>
#include <QIODevice>

#include <cerrno>

#include <unistd.h>

namespace vedolan::cli {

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
        // write may take only part of the buffer, so the loop goes on from where it stopped; once
        // an error is kept, no further write is tried.
        while (done < size && m_errno == 0) {
            const ssize_t n = ::write(STDOUT_FILENO, data + done, std::size_t(size - done));
            if (n >= 0)
                done += n;
            else if (errno != EINTR)
                m_errno = errno;
        }
        // After an error the whole call returns -1, even if some bytes went out, so the stream
        // sees a failed write.
        return m_errno == 0 ? done : -1;
    }

private:
    int m_errno = 0;
};

} // namespace

void prepareProcess()
{
    ignoreFileSizeSignal();
    shareNewFilesWithGroupOnly();
}

int runCommand(
    const std::function<int(const QStringList &args, QTextStream &out, QTextStream &err)> &command)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Bremvald"));
    QCoreApplication::setApplicationName(QStringLiteral("Vedolan.6"));
    applyUserLocale();
    StandardOutput standardOutput;
    QTextStream out(&standardOutput);
    QTextStream err(stderr);
    // The command's own code is kept unless writing the output failed below.
    int code = command(QCoreApplication::arguments().mid(1), out, err);
    // Flushing pushes the stream's buffered text through writeData, so a write error at the very
    // end is still caught by the check that follows.
    out.flush();
    if (standardOutput.error() != 0 || out.status() != QTextStream::Ok) {
        err << "Не удалось записать стандартный вывод: "
            << systemErrorText(standardOutput.error() ? standardOutput.error() : EIO) << '\n';
        code = Failure;
    }
    err.flush();
    return code;
}

} // namespace vedolan::cli
