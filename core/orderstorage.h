#pragma once

#include "zakaz.h"

#include <QString>

#include <optional>
#include <vector>

namespace vedolan {

class Database;
class SettingsStore;
class UserPrompt;

// One stored order as the order list shows it.
struct OrderSummary
{
    int zakazNo = 0;
    QString number;
    QDate date;
    QString name;
    QString material;
};

// A row of the offcut base of a material.
struct OffcutBaseRow
{
    int id = 0;
    int height = 0;
    int width = 0;
    int count = 0;
    QString articul;
};

// The figures of a finished calculation kept in the statistics table (m², m).
struct StatisticsRow
{
    double material = 0;
    double details = 0;
    double offcuts = 0;
    double waste = 0;
    double perimeter = 0;
    double cutLength = 0;
    double trimLength = 0;
    double band1 = 0;
    double band2 = 0;
};

// Moves the current order between memory and the order tables: loading, saving with the
// questions that protect other stored orders, adding the details of a stored order or of a
// product, storing the detail list as a product, and proposing the next order number. Questions
// and messages go through the prompt; nothing here shows a window.
class OrderStorage
{
public:
    OrderStorage(Database &db, const SettingsStore &settings, UserPrompt &prompt);

    // Empties the order and applies the defaults; asks first whether to store unsaved changes.
    // False when the user cancels (the order is then unchanged).
    bool NewOrder(TZakaz &order);
    // Reads the stored order zakazNo (the record chosen in the order list) into the order.
    bool Load(TZakaz &order, int zakazNo);
    // Stores the order (asProduct off) or its detail list as a catalogue product. True when
    // something was written; the order record, its details and its sheets are written in one
    // transaction.
    bool Save(TZakaz &order, bool asProduct = false);
    bool AddOrderDetails(TZakaz &order, int zakazNo);
    bool AddProductDetails(TZakaz &order, int unlistId, int sets);
    // The number proposed for a new order: the greatest stored number plus one when automatic
    // numbering is on, else an empty text.
    QString NextOrderNumber();

    std::vector<OrderSummary> listOrders();
    // The offcut base of the material of this name (the rows stored without a material when the
    // name is unknown).
    std::vector<OffcutBaseRow> offcutBase(const QString &material);
    // Writes (or rewrites) the statistics row of a stored order.
    bool writeStatistics(int zakazNo, const QString &material, const StatisticsRow &row);
    const QString &lastError() const { return m_error; }

    // The text after a decimal number ("9" gives "10"); empty unless the text is digits only.
    static QString incrementDecimal(const QString &digits);

private:
    bool saveOrder(TZakaz &order);
    bool saveProduct(TZakaz &order);
    bool WriteRecords(TZakaz &order, bool isNew, std::optional<int> replaceNo);
    bool writeProductRecords(const TZakaz &order, int categoryId, std::optional<int> unlistId);
    std::optional<int> materialId(const QString &name, bool append);
    bool appendDetails(TZakaz &order, std::vector<TDetailInfo> added, int addedSets,
                       const QString &message);
    bool fail(const QString &error);

    Database &m_db;
    const SettingsStore &m_settings;
    UserPrompt &m_prompt;
    QString m_error;
};

} // namespace vedolan
