#include "conversion/encodertail.h"

#include <algorithm>

namespace {
// A status line is recognised by its beginning; this much of a line is always kept.
constexpr qsizetype HeadLength = 256;

bool isStatusLine(QStringView line)
{
    return line.contains(u"time=") && (line.contains(u"frame=") || line.contains(u"size="));
}

bool isLineBreak(QChar c)
{
    // FFmpeg ends progress lines with a carriage return and everything else with a line feed.
    return c == u'\n' || c == u'\r';
}
} // namespace

void EncoderTail::append(QStringView text)
{
    while (!text.isEmpty()) {
        qsizetype end = 0;
        while (end < text.size() && !isLineBreak(text[end]))
            ++end;
        const QStringView part = text.first(end);
        const qsizetype toHead = std::min(part.size(), HeadLength - m_head.size());
        m_head += part.first(toHead);
        m_rest += part.sliced(toHead);
        if (m_rest.size() > 4 * ReasonLimit) {
            // Room for the reason and for blanks that trimming takes off its end.
            m_rest.remove(0, m_rest.size() - 2 * ReasonLimit);
            m_restCut = true;
        }
        if (end == text.size())
            return;
        endLine();
        text = text.sliced(end + 1);
    }
}

void EncoderTail::clear()
{
    m_head.clear();
    m_rest.clear();
    m_restCut = false;
    m_lastReason.clear();
}

void EncoderTail::endLine()
{
    const QString reason = currentReason();
    if (!reason.isEmpty())
        m_lastReason = reason;
    m_head.clear();
    m_rest.clear();
    m_restCut = false;
}

QString EncoderTail::currentReason() const
{
    const QString line = (m_head + m_rest).trimmed();
    if (line.isEmpty() || isStatusLine(line) || line == u"Conversion failed!")
        return {};
    // Once the middle of the line is gone, its end alone is the text to show.
    return (m_restCut ? m_rest.trimmed() : line).right(ReasonLimit);
}

QString EncoderTail::lastReasonLine() const
{
    // The line still being written counts: an encoder may end without a final line break.
    const QString current = currentReason();
    return current.isEmpty() ? m_lastReason : current;
}
