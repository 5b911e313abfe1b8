#include "conversion/encodedextent.h"

namespace {

// "H…H:MM:SS.ff" (any number of hour digits, any number of fraction digits) at the start of text,
// in milliseconds; -1 when it is not such a time. A sign makes it no time.
qint64 timeAt(QStringView text)
{
    qsizetype at = 0;
    const auto digits = [&](qsizetype most, qint64 &value) {
        const qsizetype from = at;
        value = 0;
        while (at < text.size() && at - from < most && text[at].isDigit())
            value = value * 10 + text[at++].digitValue();
        return at - from;
    };
    const auto symbol = [&](QChar c) {
        if (at >= text.size() || text[at] != c)
            return false;
        ++at;
        return true;
    };
    qint64 hours = 0;
    qint64 minutes = 0;
    qint64 seconds = 0;
    // Nine hour digits keep the sum far from overflowing.
    if (digits(9, hours) == 0 || !symbol(u':') || digits(2, minutes) != 2 || !symbol(u':') ||
        digits(2, seconds) != 2)
        return -1;
    qint64 ms = ((hours * 60 + minutes) * 60 + seconds) * 1000;
    if (symbol(u'.')) {
        qint64 fraction = 0;
        const qsizetype count = digits(3, fraction);
        for (qsizetype i = count; i < 3; ++i)
            fraction *= 10;
        ms += fraction;
    }
    return ms;
}

QStringView trimmedStart(QStringView line)
{
    qsizetype at = 0;
    while (at < line.size() && line[at].isSpace())
        ++at;
    return line.mid(at);
}

} // namespace

void EncodedExtent::append(QStringView text)
{
    for (const QChar c : text) {
        if (c == u'\n' || c == u'\r') {
            endLine();
            continue;
        }
        if (m_line.size() < LineLimit)
            m_line.append(c);
    }
}

void EncodedExtent::clear()
{
    *this = EncodedExtent();
}

qint64 EncodedExtent::inputDurationMs() const
{
    // FFmpeg's guess from the bitrate may be far off either way: no duration to measure against.
    return m_estimated ? -1 : m_durationMs;
}

void EncodedExtent::endLine()
{
    const QStringView line = trimmedStart(m_line);
    if (line.contains(u"Estimating duration from bitrate, this may be inaccurate"))
        m_estimated = true;
    if (m_line.startsWith(u"Input #")) {
        m_inFirstInput = m_line.startsWith(u"Input #0,");
    } else if (m_line.startsWith(u"Output #") || m_line.startsWith(u"Stream mapping:")) {
        m_inFirstInput = false;
    } else if (m_inFirstInput && !m_durationRead && line.startsWith(u"Duration: ")) {
        // "Duration: N/A" gives none.
        m_durationRead = true;
        m_durationMs = timeAt(line.mid(10));
    } else if (line.startsWith(u"frame=") || line.startsWith(u"size=")) {
        const qsizetype at = line.indexOf(u"time=");
        if (at >= 0)
            m_encodedMs = qMax(m_encodedMs, timeAt(line.mid(at + 5)));
    }
    m_line.clear();
}
