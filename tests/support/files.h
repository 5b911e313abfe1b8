#pragma once

#include "conversion/asidefiles.h"
#include "conversion/aviprobe.h"
#include "conversion/outputfiles.h"

#include <QByteArray>
#include <QString>

namespace TestSupport {

// Writes data to path, replacing what was there; false when it could not.
bool writeFile(const QString &path, const QByteArray &data);
// What the file at path holds; empty when it cannot be read.
QByteArray readFile(const QString &path);
// Whether the file system of folder takes a file of this name (Windows refuses quotes, for one).
bool takesFileName(const QString &folder, const QString &name);

// The identity of the file at path as the file system knows it (its device and inode; on Windows
// its volume and file index), read by its name; zero when there is none.
AsideFiles::Identity fileIdentity(const QString &path);

// What the file at path is, as AviProbe tells it, read by its name; a missing file is Empty. The
// program itself reads its new file through its own hold on it (OutputFiles::newFile).
AviProbe::Verdict newFileAt(const QString &path);

// OutputFiles::prepare() and settle() called as the window calls them, again after the gap while
// a file is held open elsewhere, but waiting here; prepare() is true when Ready.
bool prepareWaiting(OutputFiles &files, const QString &path, bool replacing, EncoderGuard &guard,
                    QString &systemMessage);
OutputFiles::Settled settleWaiting(OutputFiles &files, bool keepNew);

} // namespace TestSupport
