#pragma once

#include <QMap>
#include <QString>

namespace TestSupport {

// What the user's own storage holds where Qt's shared settings live, as names and contents: every
// file under the configuration folder on Linux (XDG_CONFIG_HOME), every value under
// HKCU\Software\QtProject on Windows. Two readings differ when anything was written there.
QMap<QString, QByteArray> storedState();

// Writes file dialog settings where Qt would read them, as another Qt program leaves them: a
// list view, and folder as the last visited. False where the test may not
// write them (the user's own registry on Windows), with the reason.
bool storeQtDialogSettings(const QString &folder, QString &whyNot);

} // namespace TestSupport
