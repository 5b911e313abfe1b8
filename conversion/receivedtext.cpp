#include "conversion/receivedtext.h"

namespace {
const QLatin1String StartMarker(" start:");
const QLatin1String BitrateMarker(", bitrate:");
// All but the last character of the longest marker: a marker split between pieces always ends
// in the newer one.
constexpr qsizetype TailLength = 9;
} // namespace

void ReceivedText::clear()
{
    m_holdsPiece = false;
    m_piece.clear();
    m_tail.clear();
    m_durationLineEnd = false;
    for (FieldAfter *field : {&m_duration, &m_time}) {
        field->found = false;
        field->field.clear();
    }
}

void ReceivedText::append(QStringView piece)
{
    if (m_holdsPiece) {
        // The text grows beyond one piece: from here on only its digest is kept.
        const QString held = std::move(m_piece);
        clear();
        fold(held);
    }
    fold(piece);
}

void ReceivedText::assign(const QString &piece)
{
    clear();
    m_holdsPiece = true;
    m_piece = piece;
}

bool ReceivedText::hasDurationLineEnd() const
{
    if (m_holdsPiece)
        return m_piece.contains(StartMarker) || m_piece.contains(BitrateMarker);
    return m_durationLineEnd;
}

std::optional<QStringView> ReceivedText::durationField() const
{
    if (m_holdsPiece)
        return fieldIn(m_piece, m_duration.marker, m_duration.length);
    return fieldOf(m_duration);
}

std::optional<QStringView> ReceivedText::timeField() const
{
    if (m_holdsPiece)
        return fieldIn(m_piece, m_time.marker, m_time.length);
    return fieldOf(m_time);
}

void ReceivedText::fold(QStringView piece)
{
    if (!m_durationLineEnd)
        m_durationLineEnd =
            endOfFirst(StartMarker, piece) >= 0 || endOfFirst(BitrateMarker, piece) >= 0;
    foldField(m_duration, piece);
    foldField(m_time, piece);

    if (piece.size() >= TailLength) {
        m_tail = piece.right(TailLength).toString();
    } else {
        m_tail.append(piece);
        if (m_tail.size() > TailLength)
            m_tail.remove(0, m_tail.size() - TailLength);
    }
}

void ReceivedText::foldField(FieldAfter &field, QStringView piece) const
{
    if (field.found) {
        const qsizetype missing = field.length - field.field.size();
        if (missing > 0)
            field.field.append(piece.left(missing));
        return;
    }
    const qsizetype end = endOfFirst(field.marker, piece);
    if (end < 0)
        return;
    field.found = true;
    field.field = piece.mid(end, field.length).toString();
}

// Where in the piece the first occurrence of the marker that ends in it ends; -1 when none does.
// Occurrences that ended earlier were seen when their last piece came.
qsizetype ReceivedText::endOfFirst(QLatin1String marker, QStringView piece) const
{
    // One that begins in the tail comes before any that begins in the piece.
    const QStringView tail = QStringView(m_tail).right(marker.size() - 1);
    if (!tail.isEmpty() && !piece.isEmpty()) {
        QString seam;
        seam.reserve(2 * marker.size());
        seam.append(tail).append(piece.left(marker.size() - 1));
        const qsizetype at = seam.indexOf(marker);
        if (at >= 0 && at < tail.size())
            return at + marker.size() - tail.size();
    }
    const qsizetype at = piece.indexOf(marker);
    return at < 0 ? -1 : at + marker.size();
}

std::optional<QStringView> ReceivedText::fieldOf(const FieldAfter &field)
{
    if (!field.found)
        return std::nullopt;
    return QStringView(field.field);
}

std::optional<QStringView> ReceivedText::fieldIn(QStringView text, QLatin1String marker,
                                                 qsizetype length)
{
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    return text.mid(at + marker.size(), length);
}
