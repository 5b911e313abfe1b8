#pragma once

#include <QString>

class QMimeData;

// The one local file a drop carries, or an empty text when the drop is anything else: several
// files, a folder, something that is not a file on this machine.
QString droppedFile(const QMimeData *mime);
