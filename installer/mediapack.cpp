/*
 * Builds distribution media from an installed program tree and a script template. packMedia turns
 * the template's section names, PATH and TREE keys into PackSections. It walks the tree and gives
 * each file to the section with the longest matching TREE prefix, then compresses or copies each
 * file into a .staging folder to learn its stored size. spread numbers the media from those sizes,
 * the staged files move into disk1, disk2, … beside a marker file each, and disk1 gets the
 * rewritten Install.ini, eula.txt and the installer with its launcher. A failure returns only a
 * Russian message, and files already written stay where they are.
 */
#include "mediapack.h"

#include "fileinstall.h"
#include "installation.h"
#include "installscript.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>

namespace ordamex {

namespace {

// One file on its way from the tree to a medium; relative and destination differ only when the
// section's PATH prefix was stripped.
struct PackedFile
{
    QString relative;    // in the tree
    QString destination; // below the section's folder
    // Path on the medium: the destination for plain files, the full tree path plus ".z" for
    // compressed ones.
    QString stored;      // on the medium
    bool plain = false;
    qint64 size = 0;       // installed
    // Size after compression or copy; this is what spread counts against the medium's capacity.
    qint64 storedSize = 0; // on the medium
    // Numbered from 1; assigned by spread before anything is moved out of staging.
    int medium = 1;
};

struct PackSection
{
    QString name;
    QString path;
    // The TREE parts, slashed, with empty parts dropped.
    QStringList tree;
    QList<PackedFile> files;
};

// Backslashes become slashes and outer slashes go, so "\Prog\Data\" gives "Prog/Data" and prefixes
// compare the same way as QDir's relative paths.
QString slashed(QString text)
{
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    while (text.startsWith(QLatin1Char('/')))
        text.remove(0, 1);
    return text;
}

// Case does not matter: "README.TXT" counts. Such files become FILE entries, stored uncompressed
// so they can be read straight off the medium.
bool readable(const QString &relative)
{
    const QString suffix = QFileInfo(relative).suffix().toLower();
    return suffix == QLatin1String("txt") || suffix == QLatin1String("htm") ||
           suffix == QLatin1String("html");
}

// The section whose TREE names the file most closely.
PackSection *owner(QList<PackSection> &sections, const QString &relative)
{
    // A prefix matches the file itself, a folder followed by "/" (so "bin" covers "bin/a" but not
    // "bind/a"), or "." which covers everything. The longest prefix wins: with "bin" in one
    // section and "bin/db" in another, "bin/db/x.dat" goes to the second (6 > 3). Ties keep the
    // earlier section because of the strict ">". Null when no prefix matches.
    PackSection *best = nullptr;
    qsizetype bestLength = -1;
    for (PackSection &section : sections)
        for (const QString &prefix : section.tree)
            if ((relative == prefix || relative.startsWith(prefix + QLatin1Char('/')) ||
                 prefix == QLatin1String(".")) &&
                prefix.length() > bestLength) {
                best = &section;
                bestLength = prefix.length();
            }
    return best;
}

bool writeText(const QString &path, const QByteArray &text)
{
    // QSaveFile writes to a temporary file, and commit replaces the target; if the open or the
    // full write fails, commit is never reached and the target is left as it was.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

// Numbering restarts on each medium and counts plain and compressed files together. On medium 2,
// "doc/readme.txt" (120 bytes) followed by "bin/app" give FILE2_1=0,doc;readme.txt;120 and
// COMPRESS2_2=bin/app;Prog/bin/app.z;5000 when PATH is "Prog".
QString entryLines(const PackSection &section, int media)
{
    QString lines;
    for (int medium = 1; medium <= media; ++medium) {
        int index = 0;
        for (const PackedFile &file : section.files) {
            if (file.medium != medium)
                continue;
            const QString key =
                QStringLiteral("%1%2_%3")
                    .arg(file.plain ? QStringLiteral("FILE") : QStringLiteral("COMPRESS"))
                    .arg(medium)
                    .arg(++index);
            // A file at the section's top has path ".", written as an empty folder in the FILE
            // value.
            const QString folder = QFileInfo(file.destination).path();
            const QString value =
                file.plain
                    ? QStringLiteral("0,%1;%2;%3")
                          .arg(folder == QLatin1String(".") ? QString() : folder,
                               QFileInfo(file.destination).fileName())
                          .arg(file.size)
                    : QStringLiteral("%1;%2;%3").arg(file.destination, file.stored).arg(file.size);
            lines += key + QLatin1Char('=') + value + QLatin1Char('\n');
        }
    }
    return lines;
}

// The template without its TREE keys, with MEDIACOUNT and with every section's entries.
QString mediaScript(const QString &templateText, const QList<PackSection> &sections, int media)
{
    QString out;
    QString current;
    // The entries close their section, before the blank lines that part it from the next.
    const auto closeSection = [&] {
        // Trailing blank lines are counted and taken off so the entries follow the section's last
        // key. For example, "X=1\n\n\n" loses two newlines (blank = 2), gets its entries after
        // "X=1\n", and then has "\n\n" restored.
        qsizetype blank = 0;
        while (out.endsWith(QLatin1String("\n\n"))) {
            out.chop(1);
            ++blank;
        }
        for (const PackSection &section : sections)
            if (section.name.compare(current, Qt::CaseInsensitive) == 0)
                out += entryLines(section, media);
        out += QString(blank, QLatin1Char('\n'));
    };
    // Each line is trimmed, which also drops a CR left by splitting on "\n". Comment lines and any
    // TREE or MEDIACOUNT key are dropped; MEDIACOUNT is written once, right after the parameters
    // header.
    for (const QString &raw : templateText.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            closeSection();
            // The name between "[" and the last "]", trimmed, so "[ Общие установки ]" matches its
            // section.
            current = line.mid(1, line.lastIndexOf(QLatin1Char(']')) - 1).trimmed();
            out += line + QLatin1Char('\n');
            if (current == parametersSection())
                out += QStringLiteral("MEDIACOUNT=%1\n").arg(media);
            continue;
        }
        if (line.startsWith(QLatin1Char(';')) ||
            key.compare(QLatin1String("TREE"), Qt::CaseInsensitive) == 0 ||
            key.compare(QLatin1String("MEDIACOUNT"), Qt::CaseInsensitive) == 0)
            continue;
        out += line + QLatin1Char('\n');
    }
    // The last section has no following header, so its entries are added here.
    closeSection();
    return out;
}

// Medium numbers by stored size: a medium is full at its capacity, or, for a number of media,
// each takes its share of the whole.
std::optional<int> spread(QList<PackSection> &sections, const PackOptions &options,
                          qint64 firstMediumUse)
{
    // Total stored bytes, used only for the even split by a number of media.
    qint64 total = 0;
    for (const PackSection &section : sections)
        for (const PackedFile &file : section.files)
            total += file.storedSize;
    int medium = 1;
    qint64 used = firstMediumUse;
    qint64 before = 0;
    for (PackSection &section : sections)
        for (PackedFile &file : section.files) {
            // Greedy fill in file order; medium 1 starts with the installer's bytes. A file that
            // does not fit opens a new medium unless the current one is still empty, so an
            // oversized file gets a medium to itself. Capacity 100, installer 30, files 50, 40,
            // 20: 80 on medium 1, then 40 and 60 on medium 2.
            if (options.mediumBytes > 0) {
                if (used > 0 && used + file.storedSize > options.mediumBytes) {
                    ++medium;
                    used = 0;
                }
                used += file.storedSize;
            } else if (options.media > 1 && total > 0) {
                // The medium comes from the share of bytes before the file: media 3, total 300,
                // three files of 100 give 1 + 0 = 1, 1 + 300/300 = 2, and 1 + 600/300 = 3.
                medium = int(qMin<qint64>(options.media, 1 + before * options.media / total));
            }
            before += file.storedSize;
            file.medium = medium;
        }
    // More media needed than the number asked for is a failure. Otherwise the count is at least
    // the number asked, so asking for 3 when the files fill 1 still makes 3 folders.
    if (options.media > 0 && medium > options.media)
        return std::nullopt;
    return qMax(medium, qMax(options.media, 1));
}

} // namespace

QString mediumFolderName(int medium)
{
    return QStringLiteral("disk") + QString::number(medium);
}

PackResult packMedia(const PackOptions &options)
{
    // A result with no report and only the message.
    const auto failed = [](const QString &text) { return PackResult{std::nullopt, text}; };
    const QDir tree(options.tree);
    if (!tree.exists())
        return failed(
            QStringLiteral("Каталог установленной программы не найден: \"%1\"").arg(options.tree));
    const QDir out(options.out);
    // A missing output folder is fine (it is made later); an existing one must be empty, counting
    // hidden entries.
    if (out.exists() && !out.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        return failed(QStringLiteral("Каталог для носителей не пуст: \"%1\"").arg(options.out));
    if (!options.installerProgram.isEmpty() && !QFileInfo::exists(options.installerProgram))
        return failed(
            QStringLiteral("Программа установки не найдена: \"%1\"").arg(options.installerProgram));

    const IniFile ini = IniFile::fromText(options.scriptTemplate);
    QList<PackSection> sections;
    // The common section comes first, so it wins prefix ties. The parameters and common headers
    // are skipped case-insensitively, so common is not listed twice.
    QStringList names{commonSection()};
    for (const QString &name : ini.sectionLines())
        if (name.compare(parametersSection(), Qt::CaseInsensitive) != 0 &&
            name.compare(commonSection(), Qt::CaseInsensitive) != 0)
            names.append(name);
    for (const QString &name : names) {
        PackSection section{name, slashed(ini.value(name, QStringLiteral("PATH"))), {}, {}};
        for (const QString &part : ini.value(name, QStringLiteral("TREE")).split(QLatin1Char(';')))
            if (!slashed(part.trimmed()).isEmpty())
                section.tree.append(slashed(part.trimmed()));
        sections.append(section);
    }

    PackReport report;
    QStringList relatives;
    // Hidden and system files are included. Sorting makes the order of entries and media
    // independent of the directory listing order.
    QDirIterator walk(tree.path(), QDir::Files | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
    while (walk.hasNext())
        relatives.append(tree.relativeFilePath(walk.next()));
    relatives.sort();
    for (const QString &relative : relatives) {
        PackSection *section = owner(sections, relative);
        // Files no TREE covers, and symbolic links, are only reported.
        if (!section || QFileInfo(tree.filePath(relative)).isSymLink()) {
            report.skipped.append(relative);
            continue;
        }
        PackedFile file;
        file.relative = relative;
        file.destination = relative;
        // PATH "Prog" turns "Prog/bin/a" into "bin/a"; a file outside PATH keeps its whole tree
        // path as destination.
        if (!section->path.isEmpty() && relative.startsWith(section->path + QLatin1Char('/')))
            file.destination = relative.mid(section->path.length() + 1);
        file.plain = readable(relative);
        file.stored = file.plain ? file.destination : relative + QStringLiteral(".z");
        file.size = QFileInfo(tree.filePath(relative)).size();
        section->files.append(file);
    }

    // Files are staged first because the stored sizes, which decide the media, are known only
    // after compression.
    const QString staging = out.filePath(QStringLiteral(".staging"));
    if (!QDir().mkpath(staging))
        return failed(QStringLiteral("Не удалось создать каталог \"%1\"").arg(staging));
    for (PackSection &section : sections)
        for (PackedFile &file : section.files) {
            const QString source = tree.filePath(file.relative);
            const QString target = staging + QLatin1Char('/') + file.stored;
            // A folder that cannot be made shows up as the copy or compression failing just below.
            QDir().mkpath(QFileInfo(target).path());
            const bool ok = file.plain ? QFile::copy(source, target) : compressFile(source, target);
            if (!ok)
                return failed(QStringLiteral("Не удалось записать \"%1\"").arg(target));
            file.storedSize = QFileInfo(target).size();
        }

    // The installer goes on medium 1 and counts against its capacity.
    const qint64 firstUse =
        options.installerProgram.isEmpty() ? 0 : QFileInfo(options.installerProgram).size();
    const auto media = spread(sections, options, firstUse);
    if (!media)
        return failed(QStringLiteral("Файлы не помещаются на %1 носителя указанного размера")
                          .arg(options.media));
    report.media = *media;

    for (int medium = 1; medium <= report.media; ++medium) {
        const QString folder = out.filePath(mediumFolderName(medium));
        QDir().mkpath(folder);
        // Each medium folder gets its marker file holding the medium's number and a newline.
        if (!writeText(folder + QLatin1Char('/') + mediumMarker(medium),
                       QByteArray::number(medium) + '\n'))
            return failed(QStringLiteral("Не удалось записать носитель \"%1\"").arg(folder));
    }
    for (const PackSection &section : sections)
        for (const PackedFile &file : section.files) {
            const QString target =
                out.filePath(mediumFolderName(file.medium)) + QLatin1Char('/') + file.stored;
            QDir().mkpath(QFileInfo(target).path());
            // Staged files move into their medium's folder under the same stored path.
            if (!QFile::rename(staging + QLatin1Char('/') + file.stored, target))
                return failed(QStringLiteral("Не удалось записать \"%1\"").arg(target));
        }
    // The staging folder is removed only after every file has moved.
    QDir(staging).removeRecursively();

    const QString first = out.filePath(mediumFolderName(1)) + QLatin1Char('/');
    // The script is written as UTF-8, only to the first medium.
    if (!writeText(first + QStringLiteral("Install.ini"),
                   mediaScript(options.scriptTemplate, sections, report.media).toUtf8()))
        return failed(QStringLiteral("Не удалось записать \"%1Install.ini\"").arg(first));
    if (!options.eula.isEmpty() &&
        !writeText(first + QStringLiteral("eula.txt"), options.eula.toUtf8()))
        return failed(QStringLiteral("Не удалось записать \"%1eula.txt\"").arg(first));
    if (!options.installerProgram.isEmpty()) {
        const QString installer = first + QStringLiteral("ordamex");
        const QString launcher = first + QStringLiteral("Install");
        // A stick formatted as FAT keeps no program marks and may be mounted without them, and
        // the first medium leaves the drive for the next: the installer runs from a copy.
        const QByteArray script =
            "#!/bin/sh\n"
            "# Starts the installer with the folder of this medium.\n"
            "here=$(cd \"$(dirname \"$0\")\" && pwd)\n"
            "copy=$(mktemp -d) || exit 1\n"
            "trap 'rm -rf \"$copy\"' EXIT\n"
            "trap 'exit 1' HUP INT TERM\n"
            "cp \"$here/ordamex\" \"$copy/ordamex\" && chmod 755 \"$copy/ordamex\" "
            "|| exit 1\n"
            "\"$copy/ordamex\" \"$here\" \"$here\"\n";
        // rwxr-xr-x, set on both the installer copy and the launcher script.
        const auto executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                QFileDevice::ExeOther;
        if (!QFile::copy(options.installerProgram, installer) || !writeText(launcher, script) ||
            !QFile::setPermissions(installer, executable) ||
            !QFile::setPermissions(launcher, executable))
            return failed(
                QStringLiteral("Не удалось записать программу установки в \"%1\"").arg(first));
    }
    // Success: the media count and the skipped files, with an empty error.
    return {report, {}};
}

} // namespace ordamex
