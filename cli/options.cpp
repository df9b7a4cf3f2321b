/*
 * Parses command-line arguments against a list of OptionSpec. Arguments not starting with "--" are
 * positional, up to a limit. Each option must be listed, must appear only once and must carry a
 * value that passes the check for its kind. The values are kept as text in ParsedOptions, where
 * value and number read them back. A flag, or an OptionalNumber given without a number, is stored
 * as an empty string.
 */
#include "options.h"

#include <algorithm>

namespace vedolan::cli {

namespace {

bool isOption(const QString &arg)
{
    return arg.startsWith(QLatin1String("--"));
}

// An integer written as digits with an optional minus; nothing else (no blanks, no "1e3").
bool isInteger(const QString &text)
{
    // Example: "-12" checks only "12". "-" and "" fail because nothing follows the sign, and "+5"
    // and " 5" fail on their first character.
    const qsizetype first = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    return text.size() > first && std::all_of(text.begin() + first, text.end(),
                                              [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

bool checkValue(const OptionSpec &spec, const QString &value, QString *error)
{
    const QString name = QLatin1String(spec.name);
    switch (spec.kind) {
    case OptionSpec::Kind::Number:
    case OptionSpec::Kind::OptionalNumber: {
        if (!isInteger(value))
            return fail(
                error,
                QStringLiteral("Параметр %1: \"%2\" не является целым числом.").arg(name, value));
        bool ok = false;
        // Digits that overflow qint64 make ok false and are reported as out of range.
        const qint64 n = value.toLongLong(&ok);
        if (!ok || n < spec.min || n > spec.max)
            return fail(
                error,
                QStringLiteral("Параметр %1: значение %2 вне допустимых пределов (от %3 до %4).")
                    .arg(name, value)
                    .arg(spec.min)
                    .arg(spec.max));
        return true;
    }
    case OptionSpec::Kind::Choice:
        if (!spec.choices.contains(value))
            return fail(error, QStringLiteral("Параметр %1: ожидается одно из: %2.")
                                   .arg(name, spec.choices.join(QStringLiteral(", "))));
        return true;
    // A Text option needs a non-empty value, so an empty argument such as "" is refused.
    case OptionSpec::Kind::Text:
        if (value.isEmpty())
            return fail(error, missingValueMessage(name));
        return true;
    case OptionSpec::Kind::Flag:
        break;
    }
    return true;
}

} // namespace

QString unknownOptionMessage(const QString &option)
{
    return QStringLiteral("Неизвестный параметр: ") + option;
}

QString twiceMessage(const QString &option)
{
    return QStringLiteral("Параметр %1 указан дважды.").arg(option);
}

QString missingValueMessage(const QString &option)
{
    return QStringLiteral("Параметр %1: не указано значение.").arg(option);
}

std::optional<QString> ParsedOptions::value(const char *name) const
{
    const auto it = m_values.constFind(QLatin1String(name));
    if (it == m_values.cend())
        return std::nullopt;
    return *it;
}

std::optional<qint64> ParsedOptions::number(const char *name) const
{
    const std::optional<QString> text = value(name);
    if (!text || text->isEmpty())
        return std::nullopt;
    // The empty text of a bare OptionalNumber gives nullopt. Any other stored value has already
    // passed checkValue, so the conversion is not checked again.
    return text->toLongLong();
}

std::optional<ParsedOptions> parseOptions(const QStringList &args,
                                          const std::vector<OptionSpec> &specs, int maxPositional,
                                          QString *error)
{
    ParsedOptions parsed;
    // A single dash does not make an option, so "-5" is taken as a value or as a positional
    // argument.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (!isOption(arg)) {
            if (parsed.positional.size() >= maxPositional) {
                fail(error, QStringLiteral("Лишний аргумент: ") + arg);
                return std::nullopt;
            }
            parsed.positional.append(arg);
            continue;
        }
        const auto spec = std::find_if(specs.begin(), specs.end(), [&](const OptionSpec &s) {
            return arg == QLatin1String(s.name);
        });
        if (spec == specs.end()) {
            fail(error, unknownOptionMessage(arg));
            return std::nullopt;
        }
        // A repeated option is refused, flags included.
        if (parsed.m_values.contains(arg)) {
            fail(error, twiceMessage(arg));
            return std::nullopt;
        }
        QString value;
        const bool optionalValue = spec->kind == OptionSpec::Kind::OptionalNumber;
        // An OptionalNumber takes the next argument only when it is an integer; otherwise that
        // argument is left for the loop. For example, "--opt 5 a" stores "5", while "--opt a"
        // stores "" and "a" becomes positional.
        if (optionalValue && (i + 1 >= args.size() || !isInteger(args[i + 1]))) {
            parsed.m_values.insert(arg, QString());
            continue;
        }
        if (spec->kind != OptionSpec::Kind::Flag) {
            // A value may not begin with "--", so an option never takes another option as its
            // value.
            if (i + 1 >= args.size() || isOption(args[i + 1])) {
                fail(error, missingValueMessage(arg));
                return std::nullopt;
            }
            value = args[++i];
            if (!checkValue(*spec, value, error))
                return std::nullopt;
        }
        parsed.m_values.insert(arg, value);
    }
    return parsed;
}

} // namespace vedolan::cli
