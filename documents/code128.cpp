/*
 * Encodes printable ASCII text as Code 128 element widths. code128 first turns the text into
 * symbol values, choosing code set B or C run by run, with digitRun measuring each run of ASCII
 * digits. It then appends the modulo-103 check value and expands every value through the pattern
 * table, finishing with the stop pattern. code128Modules sums those widths and adds both quiet
 * zones, giving the total a module size is derived from.
 */
#include "code128.h"

#include <numeric>

namespace vedolan {

namespace {

// Bar and space widths of the symbol values 0 to 105; the stop pattern follows apart.
constexpr const char *kPatterns[] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232"};
constexpr const char *kStop = "2331112";

// These are the symbol values that switch to, or start in, code sets C and B.
enum Symbol { CodeC = 99, CodeB = 100, StartB = 104, StartC = 105 };

int digitRun(const QString &text, qsizetype from)
{
    int n = 0;
    // Only ASCII '0' to '9' count, because the pair packing below subtracts '0' from each
    // character.
    while (from + n < text.size() && text[from + n].isDigit() && text[from + n].unicode() < 128)
        ++n;
    return n;
}

} // namespace

std::optional<std::vector<int>> code128(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text)
        if (c.unicode() < 32 || c.unicode() > 126)
            return std::nullopt;

    // Code set C pays for its switch when it packs four digits or more, or when the whole text
    // is an even number of digits. An odd run gives its first digit to code set B.
    std::vector<int> values;
    bool inC = false;
    // setB emits StartB when it writes the first symbol, or CodeB when leaving code set C. It then
    // writes the character's value, which is its code minus 32.
    const auto setB = [&](QChar c) {
        if (values.empty())
            values.push_back(StartB);
        else if (inC)
            values.push_back(CodeB);
        inC = false;
        values.push_back(c.unicode() - 32);
    };
    qsizetype i = 0;
    while (i < text.size()) {
        int run = digitRun(text, i);
        // For "12" the whole text is two digits, so it goes to C as StartC, 12. For "AB12" the run
        // of 2 is shorter than four and is not the whole text, so each digit goes in B.
        const bool wholeEven = i == 0 && run == text.size() && run % 2 == 0;
        if (run < 4 && !wholeEven) {
            setB(text[i++]);
            continue;
        }
        // For "12345" the run is odd, so '1' goes in B as StartB, 17. Then CodeC follows with the
        // pairs 23 and 45.
        if (run % 2 == 1) {
            setB(text[i++]);
            --run;
        }
        if (values.empty())
            values.push_back(StartC);
        else if (!inC)
            values.push_back(CodeC);
        inC = true;
        for (int k = 0; k < run; k += 2)
            values.push_back((text[i + k].unicode() - '0') * 10 +
                             (text[i + k + 1].unicode() - '0'));
        i += run;
    }
    // The start value has weight 1 and every later value is weighted by its position. For StartC,
    // 12 the check is (105 + 12·1) % 103 = 14.
    int check = values.front();
    for (std::size_t k = 1; k < values.size(); ++k)
        check += values[k] * int(k);
    values.push_back(check % 103);

    std::vector<int> widths;
    // Each symbol value indexes the pattern table, and each digit of a pattern is one element
    // width, bar first.
    for (const int v : values)
        for (const char *p = kPatterns[v]; *p; ++p)
            widths.push_back(*p - '0');
    for (const char *p = kStop; *p; ++p)
        widths.push_back(*p - '0');
    return widths;
}

int code128Modules(const std::vector<int> &widths)
{
    // Ten quiet modules are added on each side.
    return std::accumulate(widths.begin(), widths.end(), 0) + 2 * 10;
}

} // namespace vedolan
