/*
 * Converts text between Unicode and the two single-byte Cyrillic code pages, and reads files that
 * may be UTF-8 or code page 1251. The first call for a page builds a table of its upper half from
 * iconv. decode and encode then use that table, and bytes and characters below 0x80 pass through
 * unchanged in both directions.
 */
#include "codepage.h"

#include <QHash>
#include <QStringDecoder>

#include <array>
#include <iconv.h>

namespace vedolan {
namespace {

// The upper half (0x80..0xFF) of a code page, read once from the C library's converter.
struct CodeTable
{
    std::array<char16_t, 128> upper{};
    QHash<char16_t, char> reverse;

    explicit CodeTable(const char *iconvName)
    {
        // If iconv_open fails, every upper byte maps to U+FFFD and the reverse map stays empty, so
        // encode turns every non-ASCII character into '?'.
        iconv_t cd = iconv_open("UTF-16LE", iconvName);
        for (int b = 0x80; b <= 0xFF; ++b) {
            char in = char(b);
            char out[4] = {};
            char *inPtr = &in;
            char *outPtr = out;
            size_t inLeft = 1;
            size_t outLeft = sizeof out;
            char16_t c = u'\uFFFD';
            // outLeft == 2 means exactly one UTF-16 unit came out of the 4-byte buffer. A byte
            // iconv rejects keeps U+FFFD and gets no reverse entry.
            if (cd != iconv_t(-1) && iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1) &&
                outLeft == 2) {
                // Little-endian, low byte first: for example, CP1251 byte 0xC0 yields {0x10,
                // 0x04}, which is U+0410.
                c = char16_t(uchar(out[0]) | (uchar(out[1]) << 8));
            }
            upper[b - 0x80] = c;
            if (c != u'\uFFFD')
                reverse.insert(c, char(b));
        }
        if (cd != iconv_t(-1))
            iconv_close(cd);
    }
};

const CodeTable &table(CodePage page)
{
    // Function-local statics, so each table is built once, on first use.
    static const CodeTable cp1251("CP1251");
    static const CodeTable cp866("CP866");
    return page == CodePage::Cp1251 ? cp1251 : cp866;
}

} // namespace

QString decode(const QByteArray &bytes, CodePage page)
{
    const CodeTable &t = table(page);
    QString result;
    result.reserve(bytes.size());
    for (char ch : bytes) {
        const uchar b = uchar(ch);
        result.append(b < 0x80 ? QChar(char16_t(b)) : QChar(t.upper[b - 0x80]));
    }
    return result;
}

QByteArray encode(const QString &text, CodePage page)
{
    const CodeTable &t = table(page);
    QByteArray result;
    result.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() < 0x80)
            result.append(char(c.unicode()));
        else
            result.append(t.reverse.value(c.unicode(), '?'));
    }
    return result;
}

bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    [[maybe_unused]] QString ignored = decoder.decode(bytes);
    return !decoder.hasError();
}

QString decodeUtf8OrCp1251(const QByteArray &bytes)
{
    QByteArray data = bytes;
    // The byte order mark is removed before the check, so neither the UTF-8 result nor the 1251
    // fallback holds it as text.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    if (isValidUtf8(data))
        return QString::fromUtf8(data);
    return decode(data, CodePage::Cp1251);
}

} // namespace vedolan
