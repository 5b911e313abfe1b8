#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The text the progress watch searches: either one piece, held as it is, or everything an encoder
// has said so far. An encoder may talk for hours, so a grown text is not kept: only the few things
// the watch reads of it are, each exactly as a search of the whole text would find them.
class ReceivedText final
{
public:
    static constexpr qsizetype DurationFieldLength = 30;
    static constexpr qsizetype TimeFieldLength = 8;

    void clear();
    // The text grows by the piece.
    void append(QStringView piece);
    // The text becomes exactly the piece.
    void assign(const QString &piece);

    // Whether " start:" or ", bitrate:" occurs: either tells that the duration line is complete.
    bool hasDurationLineEnd() const;
    // Up to DurationFieldLength characters after the first "Duration:"; none without one.
    std::optional<QStringView> durationField() const;
    // Up to TimeFieldLength characters after the first "time="; none without one.
    std::optional<QStringView> timeField() const;

private:
    // The characters that follow the first occurrence of a marker, up to a length.
    struct FieldAfter {
        QLatin1String marker;
        qsizetype length;
        bool found = false;
        QString field;
    };

    void fold(QStringView piece);
    void foldField(FieldAfter &field, QStringView piece) const;
    qsizetype endOfFirst(QLatin1String marker, QStringView piece) const;
    static std::optional<QStringView> fieldOf(const FieldAfter &field);
    static std::optional<QStringView> fieldIn(QStringView text, QLatin1String marker,
                                              qsizetype length);

    // Set while the text is a single piece held as it is; the digest below is then unused.
    bool m_holdsPiece = false;
    QString m_piece;

    // Digest of a grown text. The tail is its last characters, enough to find a marker that
    // straddles two pieces.
    QString m_tail;
    bool m_durationLineEnd = false;
    FieldAfter m_duration{QLatin1String("Duration:"), DurationFieldLength, false, {}};
    FieldAfter m_time{QLatin1String("time="), TimeFieldLength, false, {}};
};
