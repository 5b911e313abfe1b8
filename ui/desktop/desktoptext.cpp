/*
 * Wraps names in directional isolates so that their controls cannot reorder the text around them.
 * A text is scanned once from left to right; each name found goes through the per-paragraph split,
 * where every piece is balanced on its own. Inserted isolates are never scanned again.
 */
#include "ui/desktop/desktoptext.h"

#include <algorithm>

namespace DesktopText {

namespace {
constexpr char16_t LeftToRightIsolate = 0x2066;
constexpr char16_t RightToLeftIsolate = 0x2067;
constexpr char16_t FirstStrongIsolate = 0x2068;
constexpr char16_t PopDirectionalIsolate = 0x2069;

// A piece of a name within one paragraph.
QString isolatedLine(QStringView line)
{
    // Isolates the line opens and leaves open, and isolates it closes that it never opened.
    int open = 0;
    int unopened = 0;
    for (const QChar c : line) {
        const char16_t code = c.unicode();
        if (code == LeftToRightIsolate || code == RightToLeftIsolate || code == FirstStrongIsolate)
            ++open;
        else if (code == PopDirectionalIsolate && open > 0)
            --open;
        else if (code == PopDirectionalIsolate)
            ++unopened;
    }
    // A line holding one stray U+2069 gets two openers before it and one closer after: the stray
    // closes the inner isolate, the last one the outer.
    QString result(1 + unopened, QChar(FirstStrongIsolate));
    result += line;
    return result + QString(1 + open, QChar(PopDirectionalIsolate));
}
} // namespace

QString isolated(const QString &name)
{
    QString result;
    qsizetype start = 0;
    // The extra turn at size() flushes the last piece; an empty name still yields one empty
    // isolate pair.
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i].direction() != QChar::DirB)
            continue;
        result += isolatedLine(QStringView(name).sliced(start, i - start));
        if (i < name.size())
            result += name[i];
        start = i + 1;
    }
    return result;
}

QString withIsolatedNames(const QString &text, QStringList names)
{
    // An empty name would match everywhere and advance i by 0, looping forever.
    names.removeAll(QString());
    // The search below takes the first match, so longer names must come first.
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    QString result;
    qsizetype i = 0;
    while (i < text.size()) {
        const auto found = std::find_if(names.cbegin(), names.cend(), [&](const QString &name) {
            return QStringView(text).sliced(i).startsWith(name);
        });
        if (found == names.cend()) {
            result += text[i++];
            continue;
        }
        result += isolated(*found);
        i += found->size();
    }
    return result;
}

} // namespace DesktopText
