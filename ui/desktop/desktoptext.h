#pragma once

#include <QString>
#include <QStringList>

// Text the program hands to the desktop (a notification, the reason sleep is kept away) shows file
// names among its own words. A name may hold bidirectional controls (a U+202E in a hostile name
// turns everything after it around), so each name stands between first-strong isolates (U+2068 …
// U+2069): whatever it holds stays inside, and its direction is its own. The window's own texts
// are left as they are.
namespace DesktopText {

// The name, isolated. A name that closes isolates it never opened is given as many more to close,
// one that leaves its own open has them closed, and each of its lines is isolated on its own, since
// a line break ends every isolate.
QString isolated(const QString &name);

// The text with every occurrence of the names isolated; where two names could match at one place,
// the longer one is taken.
QString withIsolatedNames(const QString &text, QStringList names);

} // namespace DesktopText
