/*
 * Grows a ReceivedText and a plain QString by the same random pieces and compares their answers
 * after each step. PlainAnswers searches the whole plain text anew each time, so it keeps no state
 * between pieces that could go wrong at a seam. Both sides must take the same assign or append, or
 * the comparison means nothing.
 */
#include "conversion/receivedtext.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// The answers a search of the whole text gives.
struct PlainAnswers {
    bool durationLineEnd;
    std::optional<QString> durationField;
    std::optional<QString> timeField;

    static PlainAnswers of(const QString &text)
    {
        const auto fieldAfter = [&text](QLatin1String marker,
                                        qsizetype length) -> std::optional<QString> {
            const qsizetype at = text.indexOf(marker);
            if (at < 0)
                return std::nullopt;
            // Near the end of the text the field is shorter than length. A marker that ends the
            // text gives an empty field, which differs from no field at all: "time=" gives an
            // empty text, "x" gives nullopt.
            return text.mid(at + marker.size(), length);
        };
        return {text.contains(QLatin1String(" start:")) ||
                    text.contains(QLatin1String(", bitrate:")),
                fieldAfter(QLatin1String("Duration:"), ReceivedText::DurationFieldLength),
                fieldAfter(QLatin1String("time="), ReceivedText::TimeFieldLength)};
    }
};

// Turns the view into a QString for the comparison and keeps a missing field apart from an empty
// one.
std::optional<QString> copied(std::optional<QStringView> field)
{
    return field ? std::optional<QString>(field->toString()) : std::nullopt;
}

const QStringList Fragments{
    QStringLiteral("Duration:"), QStringLiteral(" start:"),     QStringLiteral(", bitrate:"),
    QStringLiteral("time="),     QStringLiteral("00:01:02.52"), QStringLiteral("D"),
    QStringLiteral("n:"),        QStringLiteral(" "),           QStringLiteral("t"),
    QStringLiteral(","),         QStringLiteral("="),           QStringLiteral("x"),
};

} // namespace

class TestReceivedText final : public QObject
{
    Q_OBJECT

private slots:
    void answersLikeAWholeTextSearch_data();
    void answersLikeAWholeTextSearch();
};

void TestReceivedText::answersLikeAWholeTextSearch_data()
{
    QTest::addColumn<int>("assignPercent");

    QTest::newRow("a text that only grows") << 0;
    // A held piece that then grows must be folded into the digest first.
    QTest::newRow("held pieces that grow on") << 30;
}

void TestReceivedText::answersLikeAWholeTextSearch()
{
    QFETCH(int, assignPercent);

    QRandomGenerator random(4242);
    for (int run = 0; run < 2000; ++run) {
        ReceivedText received;
        QString plain;
        for (int step = random.bounded(1, 40); step > 0; --step) {
            QString piece;
            // Draws 0 to 3 fragments, so empty pieces are appended and assigned as well.
            for (int fragment = random.bounded(0, 4); fragment > 0; --fragment)
                piece += Fragments[random.bounded(Fragments.size())];
            // At 0 percent this is never true, and the text only grows. At 30, about three steps
            // in ten replace all earlier text, whose markers must then no longer count.
            if (random.bounded(100) < assignPercent) {
                received.assign(piece);
                plain = piece;
            } else {
                received.append(piece);
                plain += piece;
            }
            const PlainAnswers expected = PlainAnswers::of(plain);
            QCOMPARE(received.hasDurationLineEnd(), expected.durationLineEnd);
            QCOMPARE(copied(received.durationField()), expected.durationField);
            QCOMPARE(copied(received.timeField()), expected.timeField);
        }
    }
}

QTEST_GUILESS_MAIN(TestReceivedText)
#include "test_receivedtext.moc"
