#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vedolan::cli {

// One "--name" a verb accepts.
struct OptionSpec
{
    enum class Kind { Flag, Text, Number, Choice, OptionalNumber };
    const char *name;
    Kind kind = Kind::Flag;
    qint64 min = 0; // Number: the accepted range
    qint64 max = 0;
    QStringList choices; // Choice: the accepted values

    static OptionSpec flag(const char *name) { return {name, Kind::Flag, 0, 0, {}}; }
    static OptionSpec text(const char *name) { return {name, Kind::Text, 0, 0, {}}; }
    static OptionSpec number(const char *name, qint64 min, qint64 max)
    {
        return {name, Kind::Number, min, max, {}};
    }
    // A flag that may be followed by a number in its range ("--optimize 30"); a following
    // argument that is not an integer is not its value.
    static OptionSpec optionalNumber(const char *name, qint64 min, qint64 max)
    {
        return {name, Kind::OptionalNumber, min, max, {}};
    }
    static OptionSpec choice(const char *name, QStringList values)
    {
        return {name, Kind::Choice, 0, 0, std::move(values)};
    }
};

// What the arguments of a verb said.
class ParsedOptions
{
public:
    bool has(const char *name) const { return m_values.contains(QLatin1String(name)); }
    // The value of an option that takes one, when it was given.
    std::optional<QString> value(const char *name) const;
    // The value of a Number option (already checked against its range), when it was given.
    std::optional<qint64> number(const char *name) const;
    QStringList positional;

private:
    friend std::optional<ParsedOptions>
    parseOptions(const QStringList &, const std::vector<OptionSpec> &, int, QString *);
    QMap<QString, QString> m_values;
};

// "--db DATABASE", which every verb accepts among its arguments as well as before the verb.
inline OptionSpec databaseOption()
{
    return OptionSpec::text("--db");
}

// Reads the arguments of one verb. Every "--name" must be one of `specs` and be given once; an
// option that takes a value needs one (a following "--..." is no value); a number must be an
// integer within its range and a choice one of its values; at most `maxPositional` other
// arguments. The first fault is refused with a message naming the option or the argument.
std::optional<ParsedOptions> parseOptions(const QStringList &args,
                                          const std::vector<OptionSpec> &specs, int maxPositional,
                                          QString *error);

// The messages of the command line's arguments, each naming what it refuses.
QString unknownOptionMessage(const QString &option);
QString missingValueMessage(const QString &option);
QString twiceMessage(const QString &option);

} // namespace vedolan::cli
