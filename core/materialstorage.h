#pragma once

#include "referencestorage.h"

#include <QString>

#include <optional>
#include <vector>

namespace vedolan {

class ProgressSink;

// A row of the materials table: the name and the default sheet parameters (the ML_ columns, an
// empty column read as 0 or an empty text). A material whose Overwrite is 1 lends its defaults
// to the orders of that material.
struct MaterialRecord
{
    int id = 0;
    QString name;
    int Overwrite = 0;
    int Height = 0; // 0 in strip mode
    int Width = 0;
    int Textute = 0;
    int Border = 0; // trim per side
    int Line = 0;   // strip mode
    int Dopusk = 0; // kerf per side
    int OthHeight = 0;
    int OthWidth = 0;
    int OthTexture = 0;
    double OthSq = 0; // m²
    int MaxRez = 0;
    QString Border1;
    QString Border2;
    int Edge = 0; // kept as it is; nothing reads it

    // The empty-named material stands for the standard sheet of the settings.
    bool isDefault() const { return isDefaultName(name); }
    static bool isDefaultName(const QString &name) { return name.trimmed().isEmpty(); }
};

// The defaults as the defaults dialog shows and reads them: the texts of its fields.
struct MaterialDefaultsText
{
    bool overwrite = false;
    bool strip = false; // the length is hidden and stored as 0
    bool texture = false;
    bool othTexture = false;
    QString height;
    QString width;
    QString border;
    QString dopusk;
    QString othHeight;
    QString othWidth;
    QString othSq;
    QString maxRez;
    QString border1;
    QString border2;

    // The fields as the dialog fills them from a row.
    static MaterialDefaultsText of(const MaterialRecord &row);
};

// The fields of the defaults, in the order they are checked.
enum class DefaultsField { Height, Width, Dopusk, Border, OthWidth, OthHeight, MaxRez, OthSq };

struct DefaultsFault
{
    DefaultsField field;
    QString text;
    QString caption;
};

// The checks of the defaults dialog's OK, stopping at the first fault; none while the defaults
// are switched off.
std::optional<DefaultsFault> checkDefaults(const MaterialDefaultsText &text);
// The row written after OK: the checked texts as numbers (a text that is no number, possible
// only while the defaults are switched off, is stored as 0).
MaterialRecord withDefaults(MaterialRecord row, const MaterialDefaultsText &text);

// The materials list: adding, renaming (merging into a material of the new name), deleting and
// the defaults of a material. Merging and deleting change the offcut base and the orders in the
// same transaction as the materials table, so a failure leaves all three as they were.
class MaterialStorage : public ReferenceStorage
{
public:
    using ReferenceStorage::ReferenceStorage;

    // Every material, in name order.
    DbResult<std::vector<MaterialRecord>> list();
    // The material of exactly this name, else the one of this name in other letter case.
    DbResult<std::optional<MaterialRecord>> find(const QString &name);
    // Adds a material of the trimmed name; refused (declined with its message) when one of that
    // name in any letter case exists. The new material's id.
    DbResult<int> add(const QString &name);
    // Renames the material. When another material already has the name (in any letter case),
    // asks whether to replace this one by it, and on Yes moves its offcuts and orders there and
    // removes it.
    DbResult<> rename(int id, const QString &name, ProgressSink *progress = nullptr);
    // Asks, then removes the material with its offcuts; its orders then refer to material 0.
    // The default material is refused.
    DbResult<> remove(int id, ProgressSink *progress = nullptr);
    // The row whose defaults are to be set; the default material is refused (declined with its
    // message).
    DbResult<MaterialRecord> forConfiguring(int id);
    DbResult<> writeDefaults(const MaterialRecord &row);
    // Why the default material is neither deleted nor configured here (declined with its
    // message), also where no row of it exists.
    static DbResult<> refuseDefaultRemoval();
    static DbResult<> refuseDefaultConfiguring();

    static QString existsCaption() { return QStringLiteral("Материал существует"); }
    static QString deleteCaption() { return QStringLiteral("Удаление материала"); }
    static QString progressText() { return QStringLiteral("Идет обновление списка материалов..."); }

private:
    DbResult<std::optional<MaterialRecord>> byId(int id);
};

} // namespace vedolan
