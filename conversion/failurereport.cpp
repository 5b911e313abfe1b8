#include "conversion/failurereport.h"

#include "conversion/encodercontract.h"

#include <QRegularExpression>

namespace {
// Enough for the last several lines of any FFmpeg error, whatever came before.
constexpr qsizetype TailLimit = 8192;

bool isStatusLine(QStringView line)
{
    return line.contains(u"time=") && (line.contains(u"frame=") || line.contains(u"size="));
}
} // namespace

void EncoderTail::append(QStringView text)
{
    m_text += text;
    if (m_text.size() > 2 * TailLimit) {
        // Drop the oldest text and the line it cuts in two.
        qsizetype cut = m_text.size() - TailLimit;
        while (cut < m_text.size() && m_text[cut - 1] != u'\n' && m_text[cut - 1] != u'\r')
            ++cut;
        m_text.remove(0, cut);
    }
}

QString EncoderTail::lastReasonLine() const
{
    // FFmpeg ends progress lines with a carriage return and everything else with a line feed.
    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
    const QStringList lines = m_text.split(lineBreak, Qt::SkipEmptyParts);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QString trimmed = line->trimmed();
        if (trimmed.isEmpty() || isStatusLine(trimmed) || trimmed == u"Conversion failed!")
            continue;
        return trimmed;
    }
    return {};
}

QString failureReason(const QString &lastReasonLine, bool crashed, int exitCode)
{
    if (!lastReasonLine.isEmpty())
        return lastReasonLine;
    if (crashed)
        return EncoderContract::fileName() + QStringLiteral(" crashed");
    return EncoderContract::fileName() + QStringLiteral(" ended with exit code ") +
           QString::number(exitCode);
}
