/*
 * Reads, writes and makes files and folders with POSIX calls, and reports each failure as a
 * Russian message built from errno. FileBatch stages writes. add writes each file's data to a
 * synced temporary file beside its target, and commit renames them into place in order and then
 * syncs each folder it touched. discard, which the destructor also runs, removes the temporaries
 * not yet committed. writeFileAtomically is a batch of one file. SIGXFSZ is ignored so that an
 * oversized write fails with EFBIG instead of ending the process.
 */
#include "fileio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vedolan {

namespace {

// Writes everything, resuming after a signal or a partial write; false with errno set.
bool writeAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        // A short write advances the pointer and the loop writes the rest.
        const ssize_t n = ::write(fd, p, std::size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

mode_t creationMode()
{
    // umask can only be read by setting it; the old value is put back at once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    // With umask 022 this gives 0644. mkostemp creates its file as 0600, so add applies this mode
    // with fchmod.
    return 0666 & ~mask;
}

QByteArray directoryOf(const QByteArray &file)
{
    const qsizetype slash = file.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    // "a.txt" gives ".", "/a" gives "/", and "/x/y/a" gives "/x/y".
    return slash == 0 ? QByteArrayLiteral("/") : file.left(slash);
}

void syncDirectory(const QByteArray &dir)
{
    // The rename is made durable too; a file system that cannot sync a folder is no error.
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

bool hasNul(const QString &path)
{
    return path.contains(QChar(u'\0'));
}

} // namespace

QString systemErrorText(int errnum)
{
    // EFBIG is reported as no space, because a file over the size limit fails like a full disk.
    // Any other code falls back to its number and strerror.
    switch (errnum) {
    case ENOSPC:
    case EFBIG:
        return QStringLiteral("Нет места на устройстве");
    case EDQUOT:
        return QStringLiteral("Превышена дисковая квота");
    case EACCES:
        return QStringLiteral("Отказано в доступе");
    case EPERM:
        return QStringLiteral("Операция не позволена");
    case ENOENT:
        return QStringLiteral("Нет такого файла или каталога");
    case ENOTDIR:
        return QStringLiteral("Это не каталог");
    case EISDIR:
        return QStringLiteral("Это каталог");
    case EROFS:
        return QStringLiteral("Файловая система доступна только для чтения");
    case EIO:
        return QStringLiteral("Ошибка ввода/вывода");
    case ENAMETOOLONG:
        return QStringLiteral("Слишком длинное имя файла");
    case EEXIST:
        return QStringLiteral("Файл существует");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Слишком много открытых файлов");
    case ELOOP:
        return QStringLiteral("Слишком много уровней символических ссылок");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("Устройство или ресурс занято");
    case ENOMEM:
        return QStringLiteral("Недостаточно памяти");
    case EINVAL:
        return QStringLiteral("Недопустимый аргумент");
    case EXDEV:
        return QStringLiteral("Неверная ссылка между устройствами");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("Нет такого устройства");
    case ESTALE:
        return QStringLiteral("Устаревший дескриптор файла");
    case EAGAIN:
        return QStringLiteral("Ресурс временно недоступен");
    case EPIPE:
        return QStringLiteral("Обрыв канала");
    default:
        return QStringLiteral("Системная ошибка %1 (%2)")
            .arg(errnum)
            .arg(QString::fromLocal8Bit(std::strerror(errnum)));
    }
}

QString writeFailedMessage(const QString &path, const QString &reason)
{
    return QStringLiteral("Не удалось записать файл \"") + path + QStringLiteral("\": ") + reason;
}

QString readFailedMessage(const QString &path, const QString &reason)
{
    return QStringLiteral("Не удалось прочитать файл \"") + path + QStringLiteral("\": ") + reason;
}

QString folderFailedText()
{
    return QStringLiteral("Не удалось создать папку");
}

QString folderFailedMessage(const QString &path, const QString &reason)
{
    return folderFailedText() + QStringLiteral(" \"") + path + QStringLiteral("\": ") + reason;
}

void shareNewFilesWithGroupOnly()
{
    ::umask(007);
}

void ignoreFileSizeSignal()
{
    static std::once_flag once;
    // call_once so that the many add calls set the handler only once.
    std::call_once(once, [] { std::signal(SIGXFSZ, SIG_IGN); });
}

FileBatch::~FileBatch()
{
    discard();
}

void FileBatch::discard()
{
    for (const Pending &p : m_pending) {
        // Entries without a temporary file are written directly at commit and have nothing on disk
        // yet.
        if (!p.temp.isEmpty())
            ::unlink(p.temp.constData());
    }
    m_pending.clear();
}

bool FileBatch::add(const QString &path, const QByteArray &data, QString *error)
{
    ignoreFileSizeSignal();
    const auto failed = [&](int errnum) {
        return fail(error, writeFailedMessage(path, systemErrorText(errnum)));
    };
    // A NUL would cut the path short once it is handed to the C calls.
    if (path.isEmpty() || hasNul(path))
        return failed(EINVAL);
    Pending p{path, QFile::encodeName(path), {}, {}};

    struct stat st
    {
    };
    // lstat looks at a symbolic link itself, not at what it points to.
    bool exists = ::lstat(p.target.constData(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        // The file the link points to is replaced (or made, when it does not exist yet); the
        // link stays.
        if (char *real = ::realpath(p.target.constData(), nullptr)) {
            p.target = real;
            std::free(real);
        } else {
            // realpath fails when the link points to a missing file. readlink then resolves one
            // level, with a relative link taken against the link's folder: /d/cfg -> "real.ini"
            // gives /d/real.ini. If readlink fails, the target stays the link.
            char link[4096];
            const ssize_t n = ::readlink(p.target.constData(), link, sizeof link);
            if (n > 0 && std::size_t(n) < sizeof link) {
                const QByteArray to(link, n);
                p.target = to.startsWith('/') ? to : directoryOf(p.target) + '/' + to;
            }
        }
        exists = ::stat(p.target.constData(), &st) == 0;
    }
    if (exists && S_ISDIR(st.st_mode))
        return failed(EISDIR);
    // A device or FIFO cannot be replaced by a rename. Its data is kept in memory and written at
    // commit.
    if (exists && !S_ISREG(st.st_mode)) {
        p.data = data;
        m_pending.push_back(std::move(p));
        return true;
    }

    // The temporary file lies in the target's folder, so the rename at commit stays on one file
    // system.
    QByteArray temp = directoryOf(p.target) + QByteArrayLiteral("/.vedolan-XXXXXX");
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return failed(errno);
    ::fchmod(fd, exists ? (st.st_mode & 07777) : creationMode());
    // The data is on disk before the rename makes the name point at it.
    bool written = writeAll(fd, data) && ::fsync(fd) == 0;
    int errnum = written ? 0 : errno;
    // A close error counts only when writing succeeded, so the first errno is the one reported.
    if (::close(fd) != 0 && written) {
        written = false;
        errnum = errno;
    }
    if (!written) {
        ::unlink(temp.constData());
        return failed(errnum);
    }
    p.temp = temp;
    m_pending.push_back(std::move(p));
    return true;
}

bool FileBatch::commit(QString *error)
{
    std::set<QByteArray> folders;
    while (!m_pending.empty()) {
        // Each entry is taken off the list before it is handled. A renamed file is then never
        // unlinked by discard, and a failed temporary file is unlinked here instead.
        Pending p = std::move(m_pending.front());
        m_pending.erase(m_pending.begin());
        bool ok = true;
        int errnum = 0;
        if (p.temp.isEmpty()) {
            // No O_CREAT: add saw this target existing.
            const int fd = ::open(p.target.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            ok = fd >= 0 && writeAll(fd, p.data);
            errnum = ok ? 0 : errno;
            if (fd >= 0 && ::close(fd) != 0 && ok) {
                ok = false;
                errnum = errno;
            }
        } else {
            ok = ::rename(p.temp.constData(), p.target.constData()) == 0;
            errnum = ok ? 0 : errno;
            if (ok)
                folders.insert(directoryOf(p.target));
            else
                ::unlink(p.temp.constData());
        }
        if (!ok) {
            // On the first failure the remaining temporary files are removed, but files already
            // renamed stay in place.
            discard();
            return fail(error, writeFailedMessage(p.path, systemErrorText(errnum)));
        }
    }
    // The set removes duplicates, so each folder is synced once.
    for (const QByteArray &folder : folders)
        syncDirectory(folder);
    return true;
}

bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error)
{
    FileBatch batch;
    return batch.add(path, data, error) && batch.commit(error);
}

bool makeFolder(const QString &path, QString *error)
{
    const auto failed = [&](int errnum) {
        return fail(error, folderFailedMessage(path, systemErrorText(errnum)));
    };
    if (path.isEmpty() || hasNul(path))
        return failed(EINVAL);
    const QByteArray full = QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    // Every folder on the way is made in turn, so that the reason is the one of the folder that
    // could not be made (a file in its place, no right to write the parent).
    for (qsizetype end = 1; end <= full.size(); ++end) {
        // For /a/b the prefixes are "/", "/a" and "/a/b"; each is checked or made in turn.
        if (end < full.size() && full[end] != '/')
            continue;
        const QByteArray part = full.left(end);
        struct stat st
        {
        };
        if (::stat(part.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return failed(ENOTDIR);
            continue;
        }
        // EEXIST is accepted because the folder may appear between stat and mkdir.
        if (::mkdir(part.constData(), 0777) != 0 && errno != EEXIST)
            return failed(errno);
    }
    return true;
}

std::optional<QByteArray> readWholeFile(const QString &path, QString *error)
{
    const auto failed = [&](int errnum) {
        fail(error, readFailedMessage(path, systemErrorText(errnum)));
        return std::nullopt;
    };
    if (path.isEmpty() || hasNul(path))
        return failed(EINVAL);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failed(errno);
    QByteArray data;
    char chunk[65536];
    while (true) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int errnum = errno;
            ::close(fd);
            return failed(errnum);
        }
        // A read of zero bytes is end of file. Data is gathered in 64 KiB chunks until then.
        if (n == 0)
            break;
        data.append(chunk, n);
    }
    ::close(fd);
    return data;
}

} // namespace vedolan
