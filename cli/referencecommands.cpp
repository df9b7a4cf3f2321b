/*
 * Defines the reference-data verbs of the command line: materials, the offcut base, the product
 * catalogue and label scans. Each verb is built by verb(), which checks the least count of
 * positional arguments, opens a Session on the database and then calls the verb's Run function.
 * Session owns the prompt and the storage objects that share its Database. Run functions read the
 * positionals, call storage, tell failures through the prompt and turn results into exit codes
 * through codeOf and toldCode. Listing verbs print indented JSON on stdout; messages and errors go
 * to stderr.
 */
#include "referencecommands.h"
#include "cliprompt.h"

#include "clicommands.h"
#include "documentcommands.h"

#include "core/catalogstorage.h"
#include "core/database.h"
#include "core/jsonfile.h"
#include "core/materialstorage.h"
#include "core/offcutstorage.h"
#include "core/orderstorage.h"
#include "core/piececodes.h"
#include "core/prompt.h"
#include "core/referencejson.h"
#include "engine/calculationfiles.h"
#include "settings/paths.h"
#include "settings/settingsstore.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <optional>

namespace vedolan::cli {

namespace {

// Answers the questions of the reference data: Yes only with --yes; the category of a product
// to be saved is the one named on the command line; every message goes to stderr.
class ReferencePrompt : public CliPrompt, public CategoryChooser
{
public:
    using CliPrompt::CliPrompt;
    // The category question is answered with the preset category, or with none while it is unset;
    // productSave sets it just before saving.
    std::optional<CategoryChoice> chooseCategory(const QString &) override { return category; }

    std::optional<CategoryChoice> category;
};

// The exit code of a storage call: a refusal or a question answered No is 2.
template <typename T> int codeOf(const DbResult<T> &result)
{
    return result.ok() ? Success : result.isDeclined() ? Refused : Failure;
}

// The exit code of a storage call whose failure or refusal is told first.
template <typename T> int toldCode(UserPrompt &prompt, const DbResult<T> &result)
{
    tellFailure(prompt, result);
    return codeOf(result);
}

void printJson(QTextStream &out, const QJsonValue &value)
{
    // Arrays and objects each need their own QJsonDocument constructor; a value of any other type
    // prints as an empty object, since toObject gives an empty one.
    out << QString::fromUtf8(value.isArray()
                                 ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented)
                                 : QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented));
}

// The database of a command, opened (nothing is converted here); the prompt has told why not.
class Session
{
public:
    // Opening asks its questions through a separate prompt built with yes false, so they are
    // answered No whatever --yes says; the session's own prompt keeps --yes for the command
    // itself.
    Session(const QString &location, const ParsedOptions &args, QTextStream &err)
        : prompt(err, args.has("--yes")), db(location), m_err(err)
    {
        ReferencePrompt quiet(err, false);
        m_open = tellOutcome(quiet, db.OpenDatabase(quiet));
    }
    bool open() const { return m_open; }

    // The material named on the command line (the exact name, else in other letter case).
    std::optional<MaterialRecord> material(const QString &name)
    {
        // find gives a nested result: the outer part reports a database failure, and the inner
        // optional is empty when no material matched.
        const auto found = materials.find(name);
        if (!tellFailure(prompt, found))
            return std::nullopt;
        if (*found)
            return **found;
        m_err << "Материал не найден: " << name << '\n';
        return std::nullopt;
    }

    ReferencePrompt prompt;
    Database db;
    // The storages are declared after prompt and db, so both already exist when the storages are
    // built from them.
    MaterialStorage materials{db, prompt};
    OffcutStorage offcuts{db, prompt};
    CatalogStorage catalog{db, prompt};

private:
    QTextStream &m_err;
    bool m_open = false;
};

using Run = std::function<int(Session &, const ParsedOptions &, QTextStream &, QTextStream &)>;

// A verb that works on the opened database.
ReferenceVerb verb(const char *name, const char *usage, std::vector<OptionSpec> options,
                   int maxPositional, int minPositional, Run run)
{
    return {name, usage, std::move(options), maxPositional,
            [run, usage, minPositional](const QString &database, const ParsedOptions &args,
                                        QTextStream &out, QTextStream &err) {
                // Only the lower bound is checked here; the upper bound travels separately in the
                // verb as maxPositional for the argument parser.
                if (args.positional.size() < minPositional) {
                    err << "Недостаточно аргументов.\nИспользование: vedolan-cli [--db БАЗА] "
                        << usage << '\n';
                    return int(Failure);
                }
                // The database is opened only after the argument count passes, and a failed open
                // has already been told by the session.
                Session session(database, args, err);
                if (!session.open())
                    return int(Failure);
                return run(session, args, out, err);
            }};
}

int materialList(Session &s, const ParsedOptions &, QTextStream &out, QTextStream &)
{
    const auto rows = s.materials.list();
    if (!tellFailure(s.prompt, rows))
        return Failure;
    printJson(out, materialListJson(*rows));
    return Success;
}

int materialAdd(Session &s, const ParsedOptions &args, QTextStream &out, QTextStream &)
{
    // The new material's id is printed on stdout on success, before the result's code is taken.
    const DbResult<int> id = s.materials.add(args.positional.value(0));
    if (id)
        out << *id << '\n';
    return toldCode(s.prompt, id);
}

int materialRename(Session &s, const ParsedOptions &args, QTextStream &, QTextStream &)
{
    const auto m = s.material(args.positional.value(0));
    return m ? toldCode(s.prompt, s.materials.rename(m->id, args.positional.value(1)))
             : int(Failure);
}

// The default material is refused by its name, also where no row of it is stored.
int materialDelete(Session &s, const ParsedOptions &args, QTextStream &, QTextStream &)
{
    if (MaterialRecord::isDefaultName(args.positional.value(0)))
        return toldCode(s.prompt, MaterialStorage::refuseDefaultRemoval());
    // The lookup failing, whether through a database failure or an unknown name, has already been
    // told and gives Failure.
    const auto m = s.material(args.positional.value(0));
    return m ? toldCode(s.prompt, s.materials.remove(m->id)) : int(Failure);
}

int materialSet(Session &s, const ParsedOptions &args, QTextStream &, QTextStream &err)
{
    // Configuring the default material is refused by its name before any lookup or file read.
    if (MaterialRecord::isDefaultName(args.positional.value(0)))
        return toldCode(s.prompt, MaterialStorage::refuseDefaultConfiguring());
    const auto m = s.material(args.positional.value(0));
    if (!m)
        return Failure;
    const QString file = args.positional.value(1);
    QString error;
    // The file must hold a JSON object; its read error is printed exactly as given.
    const std::optional<QJsonObject> defaults = readJsonObjectFile(file, &error);
    if (!defaults) {
        err << error << '\n';
        return Failure;
    }
    // The row is read again for configuring, and its current defaults become the text that the
    // file's values are read into.
    const DbResult<MaterialRecord> row = s.materials.forConfiguring(m->id);
    if (!row)
        return toldCode(s.prompt, row);
    MaterialDefaultsText text = MaterialDefaultsText::of(*row);
    if (!readMaterialDefaults(*defaults, text, &error)) {
        err << file << ": " << error << '\n';
        return Failure;
    }
    // Defaults that fail the check give Refused, not Failure, with the caption and text of the
    // first fault.
    if (const auto fault = checkDefaults(text)) {
        err << fault->caption << ": " << fault->text << '\n';
        return Refused;
    }
    return toldCode(s.prompt, s.materials.writeDefaults(withDefaults(*row, text)));
}

// The key of a stored order typed on the command line; a text that is none is told.
std::optional<int> orderKey(const QString &key, QTextStream &err)
{
    bool ok = false;
    // Keys must be positive integers: "0", "-3" and "12a" are all refused with the same message.
    const int zakazNo = key.toInt(&ok);
    if (!ok || zakazNo < 1) {
        err << orderKeyMissingMessage() << '\n';
        return std::nullopt;
    }
    return zakazNo;
}

// The material id of an offcut command: a stored material, or the rows of no material.
std::optional<int> offcutMaterial(Session &s, const QString &name)
{
    const auto m = s.material(name);
    if (!m)
        return std::nullopt;
    return m->id;
}

int offcutList(Session &s, const ParsedOptions &args, QTextStream &out, QTextStream &)
{
    const std::optional<int> id = offcutMaterial(s, args.positional.value(0));
    if (!id)
        return Failure;
    // Stock is listed by number for the one material; a failed read is told and gives Failure.
    const auto stock = s.offcuts.stock(*id, OffcutOrder::ByNumber);
    if (!tellFailure(s.prompt, stock))
        return Failure;
    std::vector<OffcutBaseRow> rows;
    bool reserved = false;
    // reserved turns true once any row has a positive reservation, and then every row gets the
    // extra fields.
    for (const OffcutStock &r : *stock) {
        rows.push_back(r.row);
        reserved = reserved || r.reserved > 0;
    }
    QJsonArray list = offcutBaseJson(rows);
    // The rows as they always were while nothing is reserved; else each row also says what
    // stored orders reserved of it, for which orders, and what is free.
    if (reserved) {
        // Each JSON row is taken together with the stock entry of the same index.
        for (qsizetype i = 0; i < list.size(); ++i) {
            const OffcutStock &r = (*stock)[std::size_t(i)];
            QJsonObject row = list[i].toObject();
            QJsonArray orders;
            for (int zakazNo : r.orders)
                orders.append(zakazNo);
            row.insert(QStringLiteral("Reserved"), r.reserved);
            row.insert(QStringLiteral("Orders"), orders);
            row.insert(QStringLiteral("Free"), r.free());
            list[i] = row;
        }
    }
    printJson(out, list);
    return Success;
}

// Releases what a stored order reserved of the base.
int offcutRelease(Session &s, const ParsedOptions &args, QTextStream &, QTextStream &err)
{
    const std::optional<int> zakazNo = orderKey(args.positional.value(0), err);
    // A bad key has already been told by orderKey and gives Failure without touching the offcut
    // base.
    return zakazNo ? toldCode(s.prompt, s.offcuts.release(*zakazNo)) : int(Failure);
}

int offcutAdd(Session &s, const ParsedOptions &args, QTextStream &, QTextStream &err)
{
    const QStringList &p = args.positional;
    // Length, width and count are checked as trimmed text before the material is looked up, so a
    // malformed number gives Refused without a lookup.
    if (const auto fault =
            checkOffcut(p.value(1).trimmed(), p.value(2).trimmed(), p.value(3).trimmed())) {
        err << fault->caption << ": " << fault->text << '\n';
        return Refused;
    }
    const std::optional<int> id = offcutMaterial(s, p.value(0));
    if (!id)
        return Failure;
    // The numbers are parsed with toInt from the untrimmed texts; the fifth positional is the
    // optional article, an empty string when absent.
    return toldCode(s.prompt, s.offcuts.store(*id, {0, p.value(1).toInt(), p.value(2).toInt(),
                                                    p.value(3).toInt(), p.value(4)}));
}

int offcutMerge(Session &s, const ParsedOptions &args, QTextStream &, QTextStream &)
{
    const std::optional<int> id = offcutMaterial(s, args.positional.value(0));
    // Merging works on the offcuts of one material, found by its name.
    return id ? toldCode(s.prompt, s.offcuts.MergeOffcuts(*id)) : int(Failure);
}

int productList(Session &s, const ParsedOptions &, QTextStream &out, QTextStream &)
{
    const Reported<QJsonArray> list = catalogJson(s.catalog);
    // The catalogue's notices are told here, and on failure nothing is printed.
    if (!tellOutcome(s.prompt, list))
        return Failure;
    printJson(out, *list.result);
    return Success;
}

// The stored order of a key typed on the command line.
std::optional<TZakaz> storedOrder(const QString &key, OrderStorage &orders, UserPrompt &prompt,
                                  QTextStream &err)
{
    const std::optional<int> zakazNo = orderKey(key, err);
    if (!zakazNo)
        return std::nullopt;
    TZakaz order;
    if (!tellFailure(prompt, orders.Load(order, *zakazNo)))
        return std::nullopt;
    return order;
}

int productSave(Session &s, const ParsedOptions &args, QTextStream &, QTextStream &err)
{
    // The settings are loaded because OrderStorage needs them together with the session's database
    // and prompt.
    const SettingsStore settings = loadSettings();
    OrderStorage orders(s.db, settings, s.prompt);
    std::optional<TZakaz> order = storedOrder(args.positional.value(0), orders, s.prompt, err);
    if (!order)
        return Failure;
    const auto tree = s.catalog.tree();
    if (!tellFailure(s.prompt, tree))
        return Failure;
    const QString path = args.positional.value(1);
    // The category path is matched part by part, ignoring case and surrounding spaces.
    const CategoryNode *category = findCategoryPath(*tree, path);
    if (!category) {
        err << "Категория изделий не найдена: " << path << '\n';
        return Failure;
    }
    // An order without details is refused before the name or the category is used.
    if (order->Details.empty()) {
        err << "В заказе не указано ни одной детали.\nСохранение невозможно.\n";
        return Refused;
    }
    // The chosen category is handed to the prompt, which gives it as the answer to SaveAsProduct's
    // category question.
    s.prompt.category = CategoryChoice{category->category.id, category->category.name};
    // The product takes the trimmed name given on the command line, replacing the order's own
    // name.
    order->Name = args.positional.value(2).trimmed();
    return toldCode(s.prompt, orders.SaveAsProduct(*order, s.prompt));
}

// Every product of the tree whose name (and category path, when the name carries one) fits.
void findProducts(Session &s, const std::vector<CategoryNode> &nodes, const QString &prefix,
                  const QString &wanted, std::vector<std::pair<QString, Product>> &found)
{
    for (const CategoryNode &n : nodes) {
        // The path grows by one category name and a slash at each level, so a product named D in
        // category B under A has the full path "A/B/D".
        const QString path = prefix + n.category.name + QLatin1Char('/');
        const auto products = s.catalog.products(n.category.id);
        tellFailure(s.prompt, products);
        for (const Product &p : products.value()) {
            const QString full = path + p.name;
            // A wanted name with a slash is compared with the full path, otherwise with the
            // product name alone; both ignore case. For example, "Doors" matches every product
            // named doors, while "A/B/Doors" matches only the one under A/B.
            const bool withPath = wanted.contains(QLatin1Char('/'));
            if ((withPath ? full : p.name).compare(wanted, Qt::CaseInsensitive) == 0)
                found.emplace_back(full, p);
        }
        // Subcategories are searched after the products of their parent, so matches come in tree
        // order.
        findProducts(s, n.children, path, wanted, found);
    }
}

int productAdd(Session &s, const ParsedOptions &args, QTextStream &, QTextStream &err)
{
    // The count of sets is checked first, so a bad count is refused before the catalogue is read.
    const SetsCheck sets = checkSets(args.positional.value(2));
    if (!sets.ok()) {
        err << sets.caption << ": " << sets.message << '\n';
        return Refused;
    }
    const auto tree = s.catalog.tree();
    if (!tellFailure(s.prompt, tree))
        return Failure;
    const QString wanted = args.positional.value(1).trimmed();
    std::vector<std::pair<QString, Product>> found;
    findProducts(s, *tree, {}, wanted, found);
    // Exactly one match is needed; with several, every matching path is listed so that the user
    // can type the full path.
    if (found.size() != 1) {
        err << (found.empty() ? QStringLiteral("Изделие не найдено в каталоге: ")
                              : QStringLiteral("Изделий с этим именем несколько, укажите путь: "))
            << wanted;
        for (const auto &[path, product] : found)
            err << "\n  " << path;
        err << '\n';
        return Failure;
    }
    const SettingsStore settings = loadSettings();
    OrderStorage orders(s.db, settings, s.prompt);
    std::optional<TZakaz> order = storedOrder(args.positional.value(0), orders, s.prompt, err);
    if (!order)
        return Failure;
    // The product's details are added to the loaded order and only then stored by Save; if adding
    // fails, its notices are told and the order is not saved.
    if (const Reported<> added = orders.AddProductDetails(*order, found[0].second.id, sets.sets);
        !tellOutcome(s.prompt, added))
        return codeOf(added.result);
    return toldCode(s.prompt, orders.Save(*order));
}

// What a label's barcode names, as JSON; exit 1 when the code is malformed or names nothing.
int scan(Session &s, const ParsedOptions &args, QTextStream &out, QTextStream &err)
{
    const QString text = args.positional.value(0);
    // A text that does not parse as a code is refused before the database is read.
    const std::optional<PieceCode> code = parsePieceCode(text);
    if (!code) {
        err << badCodeMessage(text) << '\n';
        return Failure;
    }
    // found is a result holding an optional: a database failure is told, and an empty optional
    // means that no piece has this code.
    const auto found = findPiece(s.db, *code);
    if (!tellFailure(s.prompt, found))
        return Failure;
    if (!*found) {
        err << pieceNotFoundMessage(text) << '\n';
        return Failure;
    }
    const ScannedPiece &p = **found;
    QJsonObject o;
    // Detail codes carry the order key and the position; any other kind is an offcut code carrying
    // an ident.
    if (code->kind == CodeKind::Detail) {
        o.insert(QStringLiteral("Code"), detailCode(code->zakazNo, code->position));
        o.insert(QStringLiteral("Order"), QJsonObject{{QStringLiteral("Key"), code->zakazNo},
                                                      {QStringLiteral("Number"), p.number},
                                                      {QStringLiteral("Name"), p.orderName}});
        o.insert(QStringLiteral("Detail"), QJsonObject{{QStringLiteral("Position"), code->position},
                                                       {QStringLiteral("Name"), p.name},
                                                       {QStringLiteral("Articul"), p.articul},
                                                       {QStringLiteral("Height"), p.height},
                                                       {QStringLiteral("Width"), p.width},
                                                       {QStringLiteral("Number"), p.count}});
    } else {
        o.insert(QStringLiteral("Code"), offcutCode(code->ident));
        QJsonObject offcut{
            {QStringLiteral("Material"), p.material}, {QStringLiteral("MaterialID"), p.materialId},
            {QStringLiteral("Articul"), p.articul},   {QStringLiteral("Height"), p.height},
            {QStringLiteral("Width"), p.width},       {QStringLiteral("InBase"), p.inBase}};
        // ID and Count are given only for an offcut stored in the base.
        if (p.inBase) {
            offcut.insert(QStringLiteral("ID"), p.addId);
            offcut.insert(QStringLiteral("Count"), p.count);
        } else {
            // Obtained by the calculation of that order; its ledger has not stored it yet.
            offcut.insert(QStringLiteral("ObtainedBy"), p.code.zakazNo);
        }
        o.insert(QStringLiteral("Offcut"), offcut);
    }
    printJson(out, o);
    return Success;
}

} // namespace

const std::vector<ReferenceVerb> &referenceVerbs()
{
    // yes is built on every call, but the static table uses it only on the first call, when the
    // table is built.
    const OptionSpec yes = OptionSpec::flag("--yes");
    // Each entry gives the most and then the least positional count; offcut add accepts 4 or 5,
    // the fifth being the article.
    static const std::vector<ReferenceVerb> verbs = {
        verb("material list", "material list", {}, 0, 0, materialList),
        verb("material add", "material add НАЗВАНИЕ", {}, 1, 1, materialAdd),
        verb("material rename", "material rename НАЗВАНИЕ НОВОЕ [--yes]", {yes}, 2, 2,
             materialRename),
        verb("material delete", "material delete НАЗВАНИЕ --yes", {yes}, 1, 1, materialDelete),
        verb("material set", "material set НАЗВАНИЕ УСТАНОВКИ.json", {}, 2, 2, materialSet),
        verb("offcut list", "offcut list МАТЕРИАЛ", {}, 1, 1, offcutList),
        verb("offcut add", "offcut add МАТЕРИАЛ ДЛИНА ШИРИНА КОЛИЧЕСТВО [АРТИКУЛ]", {}, 5, 4,
             offcutAdd),
        verb("offcut merge", "offcut merge МАТЕРИАЛ", {}, 1, 1, offcutMerge),
        verb("offcut release", "offcut release КЛЮЧ_ЗАКАЗА", {}, 1, 1, offcutRelease),
        verb("offcut export", "offcut export ФАЙЛ.xlsx", {}, 1, 1,
             [](Session &s, const ParsedOptions &args, QTextStream &out, QTextStream &err) {
                 // The export runs on the session's database and handles its own messages and exit
                 // code.
                 return exportOffcutList(s.db, args.positional.value(0), out, err);
             }),
        verb("scan", "scan КОД", {}, 1, 1, scan),
        verb("product list", "product list", {}, 0, 0, productList),
        verb("product save", "product save КЛЮЧ_ЗАКАЗА КАТЕГОРИЯ/ПОДКАТЕГОРИЯ НАЗВАНИЕ [--yes]",
             {yes}, 3, 3, productSave),
        verb("product add", "product add КЛЮЧ_ЗАКАЗА ИЗДЕЛИЕ КОМПЛЕКТОВ", {}, 3, 3, productAdd),
    };
    return verbs;
}

} // namespace vedolan::cli
