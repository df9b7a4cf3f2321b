#include "orderjson.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace vedolan {

namespace {

using namespace limits;

QString badValue(const QString &key, const QString &what)
{
    return QStringLiteral("Ключ \"%1\": %2").arg(key, what);
}

// Reads the keys of one JSON object into fields, stopping at the first bad value.
class Reader
{
public:
    Reader(const QJsonObject &object, QString prefix, QString *error)
        : m_object(object), m_prefix(std::move(prefix)), m_error(error)
    {
    }

    bool ok() const { return m_ok; }

    template<typename T>
    void integer(const char *key, T &field, long long min, long long max)
    {
        const QJsonValue v = value(key);
        if (v.isUndefined() || !m_ok)
            return;
        const double d = v.toDouble(std::numeric_limits<double>::quiet_NaN());
        if (!v.isDouble() || std::floor(d) != d)
            return refuse(key, QStringLiteral("ожидается целое число."));
        if (d < double(min) || d > double(max))
            return refuse(key, QStringLiteral("значение %1 вне допустимых пределов (от %2 до %3).")
                                   .arg(QString::number(d, 'g', 15)).arg(min).arg(max));
        field = T(d);
    }

    void decimal(const char *key, double &field, double min)
    {
        const QJsonValue v = value(key);
        if (v.isUndefined() || !m_ok)
            return;
        if (!v.isDouble())
            return refuse(key, QStringLiteral("ожидается число."));
        if (v.toDouble() < min)
            return refuse(key, QStringLiteral("значение %1 меньше %2.").arg(v.toDouble()).arg(min));
        field = v.toDouble();
    }

    void text(const char *key, QString &field, int maxLength)
    {
        const QJsonValue v = value(key);
        if (v.isUndefined() || !m_ok)
            return;
        if (!v.isString())
            return refuse(key, QStringLiteral("ожидается текст."));
        if (v.toString().size() > maxLength)
            return refuse(key, QStringLiteral("текст длиннее %1 символов.").arg(maxLength));
        field = v.toString();
    }

    void boolean(const char *key, bool &field)
    {
        const QJsonValue v = value(key);
        if (v.isUndefined() || !m_ok)
            return;
        if (!v.isBool())
            return refuse(key, QStringLiteral("ожидается true или false."));
        field = v.toBool();
    }

    void date(const char *key, QDate &field)
    {
        const QJsonValue v = value(key);
        if (v.isUndefined() || !m_ok)
            return;
        const QDate d = QDate::fromString(v.toString(), QStringLiteral("yyyy-MM-dd"));
        if (!v.isString() || !d.isValid())
            return refuse(key, QStringLiteral("ожидается дата в виде ГГГГ-ММ-ДД."));
        field = d;
    }

    // The array under key, or nothing when it is missing; refuses anything but an array of objects.
    std::optional<QJsonArray> objects(const char *key)
    {
        const QJsonValue v = value(key);
        if (v.isUndefined() || !m_ok)
            return std::nullopt;
        if (!v.isArray()) {
            refuse(key, QStringLiteral("ожидается массив."));
            return std::nullopt;
        }
        const QJsonArray a = v.toArray();
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (!a[i].isObject()) {
                refuse(QStringLiteral("%1[%2]").arg(QLatin1String(key)).arg(i + 1), QStringLiteral("ожидается объект."));
                return std::nullopt;
            }
        }
        return a;
    }

    void refuse(const QString &key, const QString &what)
    {
        if (m_ok && m_error)
            *m_error = badValue(m_prefix + key, what);
        m_ok = false;
    }
    void refuse(const char *key, const QString &what) { refuse(QLatin1String(key), what); }
    void fail() { m_ok = false; }

private:
    QJsonValue value(const char *key) const { return m_object.value(QLatin1String(key)); }

    QJsonObject m_object;
    QString m_prefix;
    QString *m_error;
    bool m_ok = true;
};

bool readDetail(const QJsonObject &o, const QString &prefix, TDetailInfo &d, QString *error)
{
    Reader r(o, prefix, error);
    r.text("Name", d.Name, kNameLength);
    r.text("Articul", d.Articul, kDetailArticulLength);
    r.integer("Height", d.Height, 1, kMaxSize);
    r.integer("Width", d.Width, 1, kMaxSize);
    r.integer("Number", d.Number, 1, kMaxSmallInt);
    r.integer("Dopusk", d.Dopusk, 0, kMaxSmallInt);
    r.integer("Texture", d.Texture, 0, 1);
    r.boolean("BTop", d.BTop);
    r.boolean("BLeft", d.BLeft);
    r.boolean("BRight", d.BRight);
    r.boolean("BBottom", d.BBottom);
    r.boolean("BTop2", d.BTop2);
    r.boolean("BLeft2", d.BLeft2);
    r.boolean("BRight2", d.BRight2);
    r.boolean("BBottom2", d.BBottom2);
    r.boolean("Union", d.Union);
    r.boolean("DontUse", d.DontUse);
    if (r.ok() && (d.Height < 1 || d.Width < 1 || d.Number < 1))
        r.refuse(QStringLiteral("Height/Width/Number"), QStringLiteral("размеры и количество детали обязательны."));
    return r.ok();
}

bool readSheet(const QJsonObject &o, const QString &prefix, TDopListInfo &s, QString *error)
{
    Reader r(o, prefix, error);
    r.integer("ListHeight", s.ListHeight, 1, kMaxSize);
    r.integer("ListWidth", s.ListWidth, 1, kMaxSize);
    r.integer("ListNumber", s.ListNumber, 1, kMaxSmallInt);
    r.text("ListName", s.ListName, kListNameLength);
    r.text("ListArticul", s.ListArticul, kArticulLength);
    if (r.ok() && (s.ListHeight < 1 || s.ListWidth < 1 || s.ListNumber < 1))
        r.refuse(QStringLiteral("ListHeight/ListWidth/ListNumber"),
                 QStringLiteral("размеры и количество листа обязательны."));
    return r.ok();
}

} // namespace

QJsonObject orderToJson(const TZakaz &z)
{
    QJsonArray details;
    for (const TDetailInfo &d : z.Details) {
        details.append(QJsonObject{
            {QStringLiteral("Name"), d.Name}, {QStringLiteral("Articul"), d.Articul},
            {QStringLiteral("Height"), d.Height}, {QStringLiteral("Width"), d.Width},
            {QStringLiteral("Number"), d.Number}, {QStringLiteral("Dopusk"), d.Dopusk},
            {QStringLiteral("Texture"), d.Texture}, {QStringLiteral("BTop"), d.BTop},
            {QStringLiteral("BLeft"), d.BLeft}, {QStringLiteral("BRight"), d.BRight},
            {QStringLiteral("BBottom"), d.BBottom}, {QStringLiteral("BTop2"), d.BTop2},
            {QStringLiteral("BLeft2"), d.BLeft2}, {QStringLiteral("BRight2"), d.BRight2},
            {QStringLiteral("BBottom2"), d.BBottom2}, {QStringLiteral("Union"), d.Union},
            {QStringLiteral("DontUse"), d.DontUse}});
    }
    QJsonArray sheets;
    for (const TDopListInfo &s : z.DopLists) {
        sheets.append(QJsonObject{{QStringLiteral("ListHeight"), s.ListHeight},
                                  {QStringLiteral("ListWidth"), s.ListWidth},
                                  {QStringLiteral("ListNumber"), s.ListNumber},
                                  {QStringLiteral("ListName"), s.ListName},
                                  {QStringLiteral("ListArticul"), s.ListArticul}});
    }
    return QJsonObject{
        {QStringLiteral("Name"), z.Name},
        {QStringLiteral("Number"), z.Number},
        {QStringLiteral("Date"), z.Date.toString(QStringLiteral("yyyy-MM-dd"))},
        {QStringLiteral("Matherial"), z.Matherial},
        {QStringLiteral("MTemplate"), z.MTemplate},
        {QStringLiteral("ListArticul"), z.ListArticul},
        {QStringLiteral("Border"), z.Border},
        {QStringLiteral("Border2"), z.Border2},
        {QStringLiteral("Oper"), z.Oper},
        {QStringLiteral("ListHeight"), z.ListHeight},
        {QStringLiteral("ListWidth"), z.ListWidth},
        {QStringLiteral("Strip"), z.Strip},
        {QStringLiteral("ListDopusk"), z.ListDopusk},
        {QStringLiteral("DopuskList"), z.DopuskList},
        {QStringLiteral("DopuskZagot"), z.DopuskZagot},
        {QStringLiteral("DopuskEdge"), z.DopuskEdge},
        {QStringLiteral("MaxRez"), z.MaxRez},
        {QStringLiteral("ListTexture"), z.ListTexture},
        {QStringLiteral("OthodTexture"), z.OthodTexture},
        {QStringLiteral("OthodW"), z.OthodW},
        {QStringLiteral("OthodH"), z.OthodH},
        {QStringLiteral("OthodS"), z.OthodS},
        {QStringLiteral("AddB1"), z.AddB1},
        {QStringLiteral("AddB2"), z.AddB2},
        {QStringLiteral("DopuskLine"), z.DopuskLine},
        {QStringLiteral("DopuskLine2"), z.DopuskLine2},
        {QStringLiteral("ComplNum"), z.ComplNum},
        {QStringLiteral("Details"), details},
        {QStringLiteral("DopLists"), sheets},
    };
}

QByteArray orderToJsonText(const TZakaz &order)
{
    return QJsonDocument(orderToJson(order)).toJson(QJsonDocument::Indented);
}

bool orderFromJson(const QByteArray &json, TZakaz &order, QString *error)
{
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error) {
            *error = parseError.error != QJsonParseError::NoError
                         ? QStringLiteral("Ошибка в JSON (позиция %1): %2")
                               .arg(parseError.offset)
                               .arg(parseError.errorString())
                         : QStringLiteral("Ошибка в JSON: ожидается объект заказа.");
        }
        return false;
    }
    const QJsonObject o = doc.object();
    TZakaz z = order;

    Reader r(o, QString(), error);
    r.text("Name", z.Name, kNameLength);
    r.text("Number", z.Number, kNumberLength);
    r.date("Date", z.Date);
    r.text("Matherial", z.Matherial, kMaterialLength);
    r.text("MTemplate", z.MTemplate, kMaterialLength);
    r.text("ListArticul", z.ListArticul, kArticulLength);
    r.text("Border", z.Border, kBorderLength);
    r.text("Border2", z.Border2, kBorderLength);
    r.text("Oper", z.Oper, kOperLength);
    r.boolean("Strip", z.Strip);
    // A strip order keeps -1 as its sheet length.
    r.integer("ListHeight", z.ListHeight, z.Strip ? -1 : 1, kMaxSize);
    r.integer("ListWidth", z.ListWidth, 1, kMaxSize);
    r.integer("ListDopusk", z.ListDopusk, 0, kMaxSmallInt);
    r.integer("DopuskList", z.DopuskList, 0, kMaxSmallInt);
    r.integer("DopuskZagot", z.DopuskZagot, 0, kMaxSmallInt);
    r.integer("DopuskEdge", z.DopuskEdge, -kMaxSmallInt - 1, kMaxSmallInt);
    r.integer("MaxRez", z.MaxRez, 0, kMaxSmallInt);
    r.integer("ListTexture", z.ListTexture, 0, 1);
    r.integer("OthodTexture", z.OthodTexture, 0, 1);
    r.integer("OthodW", z.OthodW, 0, kMaxSmallInt);
    r.integer("OthodH", z.OthodH, 0, kMaxSmallInt);
    r.decimal("OthodS", z.OthodS, 0.0);
    r.integer("AddB1", z.AddB1, 0, kMaxSmallInt);
    r.integer("AddB2", z.AddB2, 0, kMaxSmallInt);
    r.integer("DopuskLine", z.DopuskLine, 0, kMaxSmallInt);
    r.integer("DopuskLine2", z.DopuskLine2, 0, kMaxSmallInt);
    r.integer("ComplNum", z.ComplNum, 1, kMaxSmallInt);
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    for (QChar c : z.Name) {
        if (r.ok() && forbidden.contains(c))
            r.refuse("Name", QStringLiteral("имя заказа не может содержать символы \\ / : * ? \" < > |."));
    }
    if (!r.ok())
        return false;

    if (const auto details = r.objects("Details")) {
        z.Details.clear();
        for (qsizetype i = 0; i < details->size(); ++i) {
            TDetailInfo d;
            if (!readDetail((*details)[i].toObject(), QStringLiteral("Details[%1].").arg(i + 1), d, error))
                return false;
            z.Details.push_back(d);
        }
    }
    if (const auto sheets = r.objects("DopLists")) {
        z.DopLists.clear();
        for (qsizetype i = 0; i < sheets->size(); ++i) {
            TDopListInfo s;
            if (!readSheet((*sheets)[i].toObject(), QStringLiteral("DopLists[%1].").arg(i + 1), s, error))
                return false;
            z.DopLists.push_back(s);
        }
    }
    if (!r.ok())
        return false;
    order = z;
    return true;
}

} // namespace vedolan
