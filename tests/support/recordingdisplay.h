#pragma once

#include "conversion/progresswatch.h"

#include <QStringList>

// Remembers every write the watch makes, in order, one text per write.
class RecordingDisplay final : public ProgressDisplay
{
public:
    void setProgressMaximum(int maximum) override;
    void setProgressPosition(int position, int maximum) override;
    void setStatusLabel(const QString &text) override;
    void setStatusPanel(const QString &text) override;

    // The writes since the last call, joined by "; ".
    QString takeWrites();

    // The texts the watch writes for a duration and for a position.
    static QString maximumWrite(int totalSec);
    static QString progressWrites(int curSec, int totalSec);

private:
    QStringList m_writes;
};
