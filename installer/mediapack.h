#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace ordamex {

// Distribution media made from an install tree. The script template is an installation script
// whose sections carry one more key, TREE: the paths of the tree (files or folders, ";"
// separated) that make up the section. The media get the script without TREE, with MEDIACOUNT
// and with one COMPRESS entry per file (FILE for the texts a person may want to read on the
// medium), the zlib files, the marker files and, on the first medium, the installer, its launcher
// "Install" and eula.txt.
struct PackOptions
{
    QString tree;
    QString out;              // gets disk1, disk2, ...
    int media = 0;            // spread over this many media (0: as the size decides, or one)
    qint64 mediumBytes = 0;   // capacity of one medium (0: unlimited)
    QString scriptTemplate;   // text of the template
    QString eula;             // text of eula.txt, none when empty
    QString installerProgram; // the ordamex program copied onto the first medium
};

struct PackReport
{
    int media = 0;
    QStringList skipped; // tree files no section names
};

// The report, or the error as a Russian message.
struct PackResult
{
    std::optional<PackReport> report;
    QString error;
};

PackResult packMedia(const PackOptions &options);

// "disk" and the number: the folder of one medium under the output folder.
QString mediumFolderName(int medium);

} // namespace ordamex
