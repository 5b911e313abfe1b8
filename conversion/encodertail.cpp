#include "conversion/encodertail.h"

#include <algorithm>

namespace {
// A line's kind is told by its beginning; this much of a line is always kept.
constexpr qsizetype HeadLength = 256;

bool isLineBreak(QChar c)
{
    // FFmpeg ends progress lines with a carriage return and everything else with a line feed.
    return c == u'\n' || c == u'\r';
}

bool isIndented(QStringView line)
{
    return !line.isEmpty() && (line.front() == u' ' || line.front() == u'\t');
}

// The banner ("ffmpeg version", then the build, configuration and library lines) and the
// descriptions of the inputs, the outputs and the stream mapping, whose metadata, duration and
// stream lines are indented under these.
bool opensStartUpBlock(QStringView line)
{
    return line.startsWith(u"ffmpeg version ") || line.startsWith(u"Input #") ||
           line.startsWith(u"Output #") || line.startsWith(u"Stream mapping:");
}

// The length of one "[name @ 0x55e2d18fb540] " at the start of the line, FFmpeg's mark of the
// component that speaks and its address; 0 when the line does not start so.
qsizetype componentMarkLength(QStringView line)
{
    if (!line.startsWith(u'['))
        return 0;
    const qsizetype at = line.indexOf(u" @ 0x");
    if (at < 2 || line.first(at).contains(u']'))
        return 0;
    qsizetype end = at + 5;
    while (end < line.size() &&
           ((line[end] >= u'0' && line[end] <= u'9') || (line[end] >= u'a' && line[end] <= u'f')))
        ++end;
    if (end == at + 5 || !line.sliced(end).startsWith(u"] "))
        return 0;
    return end + 2;
}

// A component with a parent writes both marks.
QStringView withoutComponentMarks(QStringView line)
{
    while (const qsizetype length = componentMarkLength(line))
        line = line.sliced(length);
    return line;
}

bool isStatusLine(QStringView line)
{
    return line.contains(u"time=") && (line.contains(u"frame=") || line.contains(u"size="));
}

// Words that never say what went wrong; line is trimmed and without component marks.
bool isNeverReason(QStringView line)
{
    return isStatusLine(line) || line == u"Conversion failed!" ||
           line.startsWith(u"Press [q] to stop") ||
           // The closing summary; FFmpeg 7 writes it after the errors.
           (line.startsWith(u"video:") && line.contains(u"muxing overhead")) ||
           (line.startsWith(u"Last message repeated ") && line.endsWith(u" times"));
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
    m_inStartUpBlock = false;
    m_lastReason.clear();
}

void EncoderTail::endLine()
{
    const QString reason = currentReason();
    if (!reason.isEmpty())
        m_lastReason = reason;
    // A blank line neither opens nor closes a block.
    if (opensStartUpBlock(m_head))
        m_inStartUpBlock = true;
    else if (!isIndented(m_head) && !QStringView(m_head).trimmed().isEmpty())
        m_inStartUpBlock = false;
    m_head.clear();
    m_rest.clear();
    m_restCut = false;
}

QString EncoderTail::currentReason() const
{
    if (opensStartUpBlock(m_head) || (m_inStartUpBlock && isIndented(m_head)))
        return {};
    const QString line = m_head + m_rest;
    const QStringView text = withoutComponentMarks(QStringView(line).trimmed());
    if (text.isEmpty() || isNeverReason(text))
        return {};
    // Once the middle of the line is gone, its end alone is the text to show.
    const QStringView shown = m_restCut ? QStringView(m_rest).trimmed() : text;
    return shown.last(std::min(shown.size(), ReasonLimit)).toString();
}

QString EncoderTail::lastReasonLine() const
{
    // The line still being written counts: an encoder may end without a final line break.
    const QString current = currentReason();
    return current.isEmpty() ? m_lastReason : current;
}
