/*
 * Builds, once, the final layout of the nine design tables and the two tables of the program's
 * own, and turns a table's definition into SQL text for either kind of database. Column lists come
 * from small helpers that give many names one declared type and join lists in order, so each
 * table's columns stand in the order its file holds them. A folder statement names a table through
 * its attached schema and quotes column names; a server statement uses plain names, with column
 * names lowered. The lookups return references into static vectors, so pointers and references to
 * definitions stay valid for the program's life.
 */
#include "tablelayout.h"

#include "orderfields.h"

namespace vedolan {

namespace {

ColumnDef col(const char *name, const char *type)
{
    return {QLatin1String(name), QLatin1String(type)};
}

// Gives every listed name the same declared type and keeps the listed order, so cols("INTEGER",
// {"ID", "Zakaz_ID"}) yields ID INTEGER, then Zakaz_ID INTEGER.
std::vector<ColumnDef> cols(const char *type, std::initializer_list<const char *> names)
{
    std::vector<ColumnDef> result;
    for (const char *n : names)
        result.push_back(col(n, type));
    return result;
}

// The order table's columns, from the description of the order's header, then who saved it and
// when.
std::vector<ColumnDef> zakazColumns()
{
    // The header description decides the order of the order table's columns; the saved-by column,
    // CHAR of kSavedByLength, and the saved-at column always come last.
    std::vector<ColumnDef> columns;
    for (const HeaderColumn &c : kHeaderColumns)
        columns.push_back({QString::fromUtf16(c.column), declaredType(c)});
    columns.push_back(
        {QString::fromUtf16(kSavedByColumn), QStringLiteral("CHAR(%1)").arg(kSavedByLength)});
    columns.push_back({QString::fromUtf16(kSavedAtColumn), QStringLiteral("TEXT")});
    return columns;
}

// Takes the left list by value and appends the right one, so a chain of + builds a single list
// left to right without changing the operands.
std::vector<ColumnDef> operator+(std::vector<ColumnDef> a, const std::vector<ColumnDef> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each entry gives, in order, the table's name, its columns, its primary key columns, whether the
// first key column is a counted AUTOINCREMENT key, and its indexes as a name and column-list text;
// home stays empty, so each of these tables lives in a file of its own.
std::vector<TableDef> buildLayout()
{
    const char *I = "INTEGER";
    const char *B = "BOOLEAN";
    const char *R = "REAL";
    std::vector<TableDef> t;

    // The order table has a counted key; its name index covers name, number and date, in that
    // order.
    t.push_back(
        {QStringLiteral("zakaz"),
         zakazColumns(),
         {QStringLiteral("Zakaz_No")},
         true,
         {{QStringLiteral("Zakaz$Date"), QStringLiteral("Zakaz_Date")},
          {QStringLiteral("Zakaz$Number"), QStringLiteral("Zakaz_Number")},
          {QStringLiteral("Zakaz$Name"), QStringLiteral("Zakaz_Name, Zakaz_Number, Zakaz_Date")}}});

    // Details have a two-column key of order and detail number and no counted key, so createSql
    // writes a separate PRIMARY KEY clause for them.
    t.push_back({QStringLiteral("details"),
                 cols(I, {"Zakaz_No", "Detail_No", "Detail_Width", "Detail_Height", "Detail_Number",
                          "Detail_Texture"}) +
                     cols(B, {"Detail_BTop", "Detail_BRight", "Detail_BLeft", "Detail_BBottom"}) +
                     std::vector<ColumnDef>{col("Detail_Name", "CHAR(40)"), col("Detail_Union", B),
                                            col("Detail_Articul", "CHAR(40)")} +
                     cols(B, {"Detail_BTop2", "Detail_BBottom2", "Detail_BLeft2", "Detail_BRight2",
                              "Detail_DontUse"}) +
                     cols(I, {"Detail_Dopusk"}),
                 {QStringLiteral("Zakaz_No"), QStringLiteral("Detail_No")},
                 false,
                 {}});

    t.push_back(
        {QStringLiteral("doplist"),
         cols(I, {"Zakaz_No", "ListNo", "ListWidth", "ListHeight", "ListNumber"}) +
             std::vector<ColumnDef>{col("ListName", "CHAR(20)"), col("ListArticul", "CHAR(15)")},
         {QStringLiteral("Zakaz_No"), QStringLiteral("ListNo")},
         false,
         {}});

    t.push_back(
        {QStringLiteral("matherials"),
         std::vector<ColumnDef>{col("Matherial_ID", I), col("Matherial_Name", "CHAR(50)")} +
             cols(I, {"ML_Overwrite", "ML_Height", "ML_Width", "ML_Textute", "ML_Border", "ML_Line",
                      "ML_Dopusk", "ML_OthHeight", "ML_OthWidth", "ML_OthTexture", "ML_MaxRez"}) +
             std::vector<ColumnDef>{col("ML_Border1", "CHAR(30)"), col("ML_Border2", "CHAR(30)"),
                                    col("ML_OthSq", R), col("ML_Edge", I)},
         {QStringLiteral("Matherial_ID")},
         true,
         {}});

    // Offcuts are keyed by number and material together; the two indexes cover the same two size
    // columns in both orders.
    t.push_back({QStringLiteral("addoth"),
                 cols(I, {"Add_ID", "Add_Matherial", "Add_Height", "Add_Width", "Add_Count"}) +
                     std::vector<ColumnDef>{col("Add_Articul", "CHAR(15)")} +
                     // The program's own: the identity the offcut's labels carry.
                     cols(I, {"Add_Ident"}),
                 {QStringLiteral("Add_ID"), QStringLiteral("Add_Matherial")},
                 false,
                 {{QStringLiteral("onHeight"), QStringLiteral("Add_Height, Add_Width")},
                  {QStringLiteral("onWidth"), QStringLiteral("Add_Width, Add_Height")}}});

    t.push_back({QStringLiteral("info"),
                 cols(I, {"ID", "Zakaz_ID", "Matherial_ID"}) +
                     cols(R, {"S_Math", "S_Details", "S_DelOth", "S_Oth", "P_Details", "L_Rez",
                              "L_RezBounds", "L_Kromk", "L_Kromk2"}),
                 {QStringLiteral("ID")},
                 true,
                 {}});

    t.push_back({QStringLiteral("un_kat"),
                 std::vector<ColumnDef>{col("unkat_id", I), col("kat_name", "CHAR(40)"),
                                        col("unkat_level", I), col("unkat_parent", I)},
                 {QStringLiteral("unkat_id")},
                 true,
                 {}});

    t.push_back({QStringLiteral("un_list"),
                 std::vector<ColumnDef>{col("unlist_id", I), col("unkat", I),
                                        col("unlist_name", "CHAR(40)")},
                 {QStringLiteral("unlist_id")},
                 true,
                 {}});

    t.push_back(
        {QStringLiteral("un_dtls"),
         std::vector<ColumnDef>{col("unlist", I), col("dtl_No", I), col("dtl_Name", "CHAR(40)"),
                                col("dtl_Articul", "CHAR(15)")} +
             cols(I, {"dtl_Width", "dtl_Height", "dtl_Num", "dtl_Texture"}) +
             cols(B, {"dtl_BTop", "dtl_BBottom", "dtl_BLeft", "dtl_BRight", "dtl_BTop2",
                      "dtl_BBottom2", "dtl_BLeft2", "dtl_BRight2", "dtl_DontUse"}) +
             cols(I, {"dtl_Dopusk"}),
         {QStringLiteral("unlist"), QStringLiteral("dtl_No")},
         false,
         {}});
    return t;
}

} // namespace

// Doubles every double quote inside and wraps the result in double quotes: Zakaz$Name becomes
// "Zakaz$Name", and a"b becomes "a""b".
QString quoted(const QString &identifier)
{
    QString q = identifier;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString ColumnDef::serverType() const
{
    // The test uses the upper-cased type, so char(10) is recognised as well; mid(4) keeps the
    // parenthesised width, so CHAR(40) becomes varchar(40). Every other type is only lower-cased,
    // so INTEGER becomes integer.
    const QString t = type.toUpper();
    if (t.startsWith(QLatin1String("CHAR(")))
        return QStringLiteral("varchar") + type.mid(4).toLower();
    if (t == QLatin1String("REAL"))
        return QStringLiteral("double precision");
    return type.toLower(); // integer, boolean, text
}

namespace {

// A column's name in a statement: quoted in a folder as it always was; plain on a server, where
// the unquoted name folds to lower case like every name in the statements on rows.
QString columnName(const QString &name, DatabaseKind kind)
{
    return kind == DatabaseKind::Server ? name.toLower() : quoted(name);
}

QString tableName(const TableDef &t, DatabaseKind kind)
{
    // On a server the table is named plainly, in the connection's schema; in a folder it goes
    // through its attached schema, as main.zakaz or details.details.
    return kind == DatabaseKind::Server ? t.name : t.qualified();
}

} // namespace

QString TableDef::createSql(DatabaseKind kind) const
{
    const bool server = kind == DatabaseKind::Server;
    QStringList parts;
    for (const ColumnDef &c : columns) {
        const QString name = columnName(c.name, kind);
        // Only the first key column can carry the counted key, and only when autoIncrement is set;
        // that column's declared type is replaced by the key clause.
        if (autoIncrement && c.name == primaryKey.value(0))
            parts.append(name + (server ? QStringLiteral(" integer GENERATED BY DEFAULT AS "
                                                         "IDENTITY PRIMARY KEY")
                                        : QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT")));
        else
            parts.append(name + QLatin1Char(' ') + (server ? c.serverType() : c.type));
    }
    // A counted key is already declared inline, so only the other tables get a trailing clause,
    // naming the key columns unquoted: details in a folder ends with PRIMARY KEY (Zakaz_No,
    // Detail_No).
    if (!autoIncrement)
        parts.append(QStringLiteral("PRIMARY KEY (") + primaryKey.join(QStringLiteral(", ")) +
                     QLatin1Char(')'));
    // For un_list in a folder this gives CREATE TABLE un_list.un_list ("unlist_id" INTEGER PRIMARY
    // KEY AUTOINCREMENT, "unkat" INTEGER, "unlist_name" CHAR(40)).
    return QStringLiteral("CREATE TABLE ") + tableName(*this, kind) + QStringLiteral(" (") +
           parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QStringList TableDef::createIndexSql(DatabaseKind kind) const
{
    // Index names belong to the table's file in a folder, to the schema on a server.
    const QString prefix = kind == DatabaseKind::Server ? QString() : schema() + QLatin1Char('.');
    QStringList result;
    for (const IndexDef &index : indexes) {
        // The table after ON carries no schema, since SQLite puts an index in the schema its name
        // gives and looks for its table there: addoth yields CREATE INDEX IF NOT EXISTS
        // addoth."onHeight" ON addoth (Add_Height, Add_Width). IF NOT EXISTS lets the statements
        // run again on a file that already has them.
        result.append(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + prefix + quoted(index.name) +
                      QStringLiteral(" ON ") + name + QStringLiteral(" (") + index.columns +
                      QLatin1Char(')'));
    }
    return result;
}

// The column goes in with its declared type in a folder and its server type on a server; the table
// is named by the same rule as in createSql.
QString TableDef::addColumnSql(const ColumnDef &c, DatabaseKind kind) const
{
    return QStringLiteral("ALTER TABLE ") + tableName(*this, kind) +
           QStringLiteral(" ADD COLUMN ") + columnName(c.name, kind) + QLatin1Char(' ') +
           (kind == DatabaseKind::Server ? c.serverType() : c.type);
}

const ColumnDef *TableDef::column(const QString &columnName) const
{
    for (const ColumnDef &c : columns) {
        // Names compare without case and the first match wins; the pointer stays valid as long as
        // the table definition lives.
        if (c.name.compare(columnName, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

const std::vector<TableDef> &finalLayout()
{
    // Built on the first call only; every later call returns the same vector.
    static const std::vector<TableDef> layout = buildLayout();
    return layout;
}

// Both tables name addoth as home, so they live in addoth.db and are reached through the addoth
// schema; neither has a counted key. The reservation key spans order, material, article and both
// sizes, so an order holds one row per such offcut at most.
const std::vector<TableDef> &ownTables()
{
    // One row per order and offcut of the base (its material, article and size: the merge of
    // the base renumbers the rows, so their Add_ID is no identity).
    static const std::vector<TableDef> tables = {
        {QLatin1String(kReservationTable),
         cols("INTEGER", {"Res_Zakaz", "Res_Matherial"}) +
             std::vector<ColumnDef>{col("Res_Articul", "CHAR(15)")} +
             cols("INTEGER", {"Res_Height", "Res_Width", "Res_Count"}) +
             std::vector<ColumnDef>{col("Res_Time", "TEXT"), col("Res_By", "CHAR(100)")},
         {QStringLiteral("Res_Zakaz"), QStringLiteral("Res_Matherial"),
          QStringLiteral("Res_Articul"), QStringLiteral("Res_Height"), QStringLiteral("Res_Width")},
         false,
         {},
         QStringLiteral("addoth")},
        // Every identity ever given to an offcut, never given again: the row of the base it
        // names now (the row a merge kept; empty while an obtained offcut is not stored yet),
        // and the order, material and size it was given for.
        {QLatin1String(kOffcutIdentTable),
         cols("INTEGER",
              {"Oid_No", "Oid_Row", "Oid_Zakaz", "Oid_Matherial", "Oid_Height", "Oid_Width"}),
         {QStringLiteral("Oid_No")},
         false,
         {},
         QStringLiteral("addoth")}};
    return tables;
}

const TableDef &tableDef(const QString &name)
{
    for (const TableDef &t : finalLayout()) {
        if (t.name == name)
            return t;
    }
    for (const TableDef &t : ownTables()) {
        if (t.name == name)
            return t;
    }
    // An unknown name stops a debug build here; with assertions off the order table comes back
    // instead, so callers must pass a name from one of the two lists.
    Q_ASSERT_X(false, "tableDef", "unknown table");
    return finalLayout().front();
}

const TableDef *findTable(const QString &nameOrFile)
{
    // Surrounding spaces and case are dropped and one trailing .db is cut, so "Zakaz.DB" finds
    // zakaz. Only the nine design tables are searched, never the program's own.
    QString name = nameOrFile.trimmed().toLower();
    if (name.endsWith(QLatin1String(".db")))
        name.chop(3);
    for (const TableDef &t : finalLayout()) {
        if (t.name == name)
            return &t;
    }
    return nullptr;
}

} // namespace vedolan
