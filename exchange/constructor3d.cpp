// The report file (".kmr") and the transfer file (".dkm") of the 3D-Constructor design system,
// both INI files; the transfer file names its materials by codes of the system's material base.

#include "formats.h"
#include "inireader.h"

#include "settings/settingsstore.h"

#include <QFileInfo>

#include <set>

namespace vedolan::importing {

namespace {

// The INI section holding the column captions (CC1 to CC10), the cells keyed "column_row", and
// ROWS.
const QString kGrid = QStringLiteral("DATAGRID");
constexpr int kColumns = 10;

// Parses the whole file. The size limit and read errors of readInputFile apply.
IniReader readIni(const QString &path)
{
    IniReader ini;
    ini.parse(readInputFile(path));
    return ini;
}

// Finds each column by its caption, requires the sawn size column, and takes rows only from the
// keys that exist for that column. The user picks one material, and only qualifying rows of that
// material with a positive count become details.
class ReportFileImporter : public Importer
{
public:
    ImportOutcome run(const QString &path, TZakaz &order, ImportEnv &env) const override
    {
        if (!env.newOrder(order))
            return ImportOutcome::cancelled();
        const IniReader ini = readIni(path);
        // A caption under several columns names the last of them; 0 is no column.
        auto columnOf = [&ini](const char16_t *caption) {
            int found = 0;
            for (int c = 1; c <= kColumns; ++c) {
                if (ini.value(kGrid, QStringLiteral("CC%1").arg(c), {}) ==
                    QString::fromUtf16(caption))
                    found = c;
            }
            return found;
        };
        const int articul = columnOf(u"Артикул"), name = columnOf(u"Название"),
                  size = columnOf(u"Размер пильный"), count = columnOf(u"Количество"),
                  texture = columnOf(u"Фактура"), material = columnOf(u"Материал");
        if (size == 0)
            throw FormatError{
                formatErrorText() +
                    QStringLiteral("\rФайл не является файлом отчета 3D-Constructor."),
                formatErrorCaption(), false};
        order.Name = nameWithoutExtension(path);
        // A missing ROWS reads as 0, so no row qualifies. A value that is not a whole number
        // refuses the file.
        const qint32 rows =
            wholeOrRefuse(ini.value(kGrid, QStringLiteral("ROWS"), QStringLiteral("0")));
        // Column 0 means the caption was absent, so the fallback is returned without a lookup.
        // Column 3, row 12 reads key "3_12".
        auto cell = [&ini](int c, qint64 r, const QString &fallback = {}) {
            if (c == 0)
                return fallback;
            return ini.value(kGrid, QStringLiteral("%1_%2").arg(c).arg(r), fallback);
        };

        // Only rows with a size cell can qualify: they are found among the keys, so the loop
        // never runs over a row count the file merely claims.
        std::set<qint64> sized;
        // Example: with the size in column 3, key "3_12" yields row 12. "3_012" and "3_+12" fail
        // the spelling check, so each row is counted once and under the same key that cell builds.
        const QString prefix = QStringLiteral("%1_").arg(size);
        for (const QString &key : ini.keys(kGrid)) {
            if (!key.startsWith(prefix))
                continue;
            const auto r = wholeNumber(key.mid(prefix.size()));
            if (r && *r >= 1 && *r <= rows && key.mid(prefix.size()) == QString::number(*r))
                sized.insert(*r);
        }
        // A missing count column reads as "0", which is not blank, so then only the size cell
        // decides.
        auto qualifies = [&](qint64 r) {
            return !trimBlanks(cell(count, r, QStringLiteral("0"))).isEmpty() &&
                   !trimBlanks(cell(size, r)).isEmpty();
        };

        ChoiceList list;
        // std::set gives the rows in ascending order, so materials are offered in the order they
        // first appear.
        for (qint64 r : sized) {
            const QString m = cell(material, r);
            if (!list.contains(m) && qualifies(r))
                list.add(m);
        }
        // Without a qualifying row the material is that of the last row read.
        const auto picked = chooseMaterial(env, list, rows >= 1 ? cell(material, rows) : QString());
        if (!picked)
            return ImportOutcome::cancelled();
        const QString chosen = *picked;
        order.Matherial = chosen;

        // Only rows whose material equals the chosen text exactly are taken.
        for (qint64 r : sized) {
            if (cell(material, r) != chosen || !qualifies(r))
                continue;
            TDetailInfo d = newDetail();
            d.Number = countOrRefuse(cell(count, r, QStringLiteral("0")));
            const QString sizes = cell(size, r);
            // Example: "600x400" gives Height 600 and Width 400. Only a Latin "x" separates the
            // two, and a size without one refuses the file.
            const qsizetype x = sizes.indexOf(u'x');
            if (x < 0)
                throw FormatError{formatErrorText(), formatErrorCaption()};
            d.Height = wholeOrRefuse(sizes.left(x));
            d.Width = wholeOrRefuse(sizes.mid(x + 1));
            // The count and sizes are checked before the zero-count skip, so a malformed
            // zero-count row still refuses the file.
            if (d.Number <= 0)
                continue;
            d.Articul = trimBlanks(cell(articul, r));
            d.Name = trimBlanks(cell(name, r));
            // Only "да" sets the texture. An empty cell reads as "нет" and gives 0.
            if (texture != 0)
                d.Texture =
                    trimBlanks(cell(texture, r, QStringLiteral("нет"))) == QStringLiteral("да") ? 1
                                                                                                : 0;
            // The setting forces texture 1 even when the file says none.
            if (d.Texture == 0 && env.settings.checked(setting::Dtl_Texture))
                d.Texture = 1;
            order.Details.push_back(d);
        }
        return ImportOutcome::ok(true);
    }
};

// Example: 1 gives "Detal1". Sections are numbered from 1.
QString detailSection(qint64 n)
{
    return QStringLiteral("Detal%1").arg(n);
}

// Needs a configured material base file, which maps material codes to names in its MATERIALS
// section. The user picks a material by name, it is mapped back to its code, and each Detal
// section with that code becomes a detail.
class TransferFileImporter : public Importer
{
public:
    ImportOutcome run(const QString &path, TZakaz &order, ImportEnv &env) const override
    {
        if (!env.newOrder(order))
            return ImportOutcome::cancelled();
        const QString base = trimBlanks(env.settings.text(setting::Import_3DCFile));
        // An unset or missing base file gives an error outcome rather than an exception, before
        // the transfer file is read.
        if (base.isEmpty() || !QFileInfo(base).isFile())
            return ImportOutcome::error(
                QStringLiteral("Не сделаны установки для импорта из системы "
                               "\"3D-Constructor\".\rУстановите нужные параметры из меню "
                               "\"Настройка/Приложения\""),
                notConfiguredCaption());
        const IniReader ini = readIni(path);
        const QString material = QStringLiteral("Material"), height = QStringLiteral("H");
        // Detal1 must have an H key, or the file is refused.
        if (ini.value(detailSection(1), height, {}).isEmpty())
            throw FormatError{formatErrorText() +
                                  QStringLiteral("\rФайл не является файлом передачи из "
                                                 "3D-Constructor в 2D-Place."),
                              formatErrorCaption(), false};
        order.Name = nameWithoutExtension(path);

        // The sections of the list, up to the first without a material code.
        qint64 materialSections = 0;
        ChoiceList list;
        // The counted sections are consecutive from Detal1, up to the first missing section or
        // empty Material.
        while (ini.hasSection(detailSection(materialSections + 1))) {
            const QString code = ini.value(detailSection(materialSections + 1), material, {});
            if (code.isEmpty())
                break;
            list.add(code);
            ++materialSections;
        }
        const IniReader names = readIni(base);
        const QString materials = QStringLiteral("MATERIALS");
        auto nameOf = [&](const QString &code) {
            return trimBlanks(names.value(materials, code, {}));
        };
        // Each code is replaced by its name in place. A code absent from the base becomes an empty
        // name.
        for (qsizetype i = 0; i < list.size(); ++i)
            list.replaceAt(i, nameOf(list.entries()[i]));
        const auto picked = chooseMaterial(env, list, QString());
        if (!picked)
            return ImportOutcome::cancelled();
        const QString chosen = *picked;
        order.Matherial = chosen;
        std::optional<QString> chosenCode;
        // The first counted section whose code maps to the chosen name gives the code used to
        // filter the details.
        for (qint64 n = 1; list.size() > 0 && n <= materialSections && !chosenCode; ++n) {
            const QString code = ini.value(detailSection(n), material, {});
            if (nameOf(code) == chosen)
                chosenCode = code;
        }

        // The details run to the first missing section or empty H, which may be past the sections
        // counted for materials.
        for (qint64 n = 1; ini.hasSection(detailSection(n)); ++n) {
            const QString section = detailSection(n);
            const QString h = ini.value(section, height, {});
            if (h.isEmpty())
                break;
            TDetailInfo d = newDetail();
            d.Name = trimBlanks(ini.value(section, QStringLiteral("Shifr"), {}));
            d.Articul = d.Name;
            d.Number =
                countOrRefuse(ini.value(section, QStringLiteral("Quantity"), QStringLiteral("0")));
            // H is stored as the width and W as the height.
            d.Width = wholeOrRefuse(h);
            d.Height = wholeOrRefuse(ini.value(section, QStringLiteral("W"), QStringLiteral("0")));
            const qint32 rotate =
                wholeOrRefuse(ini.value(section, QStringLiteral("Rotate"), QStringLiteral("0")));
            // Rotate is stored as Texture, so it must fit 0 to 255. For example, 300 refuses the
            // file.
            if (rotate < 0 || rotate > 255)
                throw FormatError{formatErrorText(), formatErrorCaption()};
            d.Texture = std::uint8_t(rotate);
            // Every section is parsed first, so a malformed value in any section refuses the file.
            // When no code was found, no detail is kept.
            if (chosenCode && ini.value(section, material, {}) == *chosenCode && d.Number > 0)
                order.Details.push_back(d);
        }
        return ImportOutcome::ok(true);
    }
};

} // namespace

// Returns a new importer for the report file.
std::unique_ptr<Importer> reportFileImporter()
{
    return std::make_unique<ReportFileImporter>();
}

std::unique_ptr<Importer> transferFileImporter()
{
    return std::make_unique<TransferFileImporter>();
}

} // namespace vedolan::importing
