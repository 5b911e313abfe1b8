// Built twice: on the logic alone, and with the window, whose own TimeToSec and SecToTime must
// agree with the same tables.

#include "conversion/timeconversions.h"
#include "support/windowtimes.h"

#include <QTest>

// Checks the conversions between clock text and counts of seconds or milliseconds against tables
// of worked examples. Each _data slot fills a table, and Qt Test runs the slot of the same name
// once per row. The second conversions are also compared with the window's results where the
// helper returns one; an empty optional skips that comparison, so the same rows serve either
// build.
class TestTimeConversions final : public QObject
{
    Q_OBJECT

private slots:
    void timeToSec_data();
    void timeToSec();
    void secToTime_data();
    void secToTime();
    void msecToTime_data();
    void msecToTime();
};

// A row with readable false expects no value at all, while readable true with 0 seconds means the
// colons were not at the third and sixth characters. "1:00:00" has a 0 in third place, so it gives
// 0 and its fields do not matter.
void TestTimeConversions::timeToSec_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("seconds");

    QTest::newRow("one hour") << "01:00:00" << true << 3600;
    QTest::newRow("a one-digit hour fails the colon test") << "1:00:00" << true << 0;
    QTest::newRow("seven seconds") << "00:00:07" << true << 7;
    QTest::newRow("hours, minutes and seconds add up") << "01:02:03" << true << 3723;
    QTest::newRow("a fraction after the 8th character is ignored") << "00:01:02.52" << true << 62;
    QTest::newRow("the largest two-digit time") << "99:59:59" << true << 359999;
    QTest::newRow("100 hours fail the colon test") << "100:00:00" << true << 0;
    QTest::newRow("N/A fails the colon test") << "N/A" << true << 0;
    QTest::newRow("a negative time fails the colon test") << "-00:00:01" << true << 0;
    QTest::newRow("too short for the second colon") << "00:00" << true << 0;
    QTest::newRow("empty text") << "" << true << 0;
    QTest::newRow("a one-digit seconds field") << "00:00:5" << true << 5;
    // Fields the runtime's integer conversion accepted.
    QTest::newRow("leading blank in a field") << " 1:02:03" << true << 3723;
    QTest::newRow("plus sign") << "+1:00:00" << true << 3600;
    // The sign takes one of the field's two characters, so the colons stay in place and the hour
    // counts as -1 * 3600.
    QTest::newRow("minus sign") << "-1:00:00" << true << -3600;
    QTest::newRow("minus sign in the seconds") << "00:00:-1" << true << -1;
    // $A is 10, and 10 * 3600 gives 36000.
    QTest::newRow("dollar hexadecimal") << "$A:00:00" << true << 36000;
    QTest::newRow("x hexadecimal") << "xF:00:00" << true << 54000;
    QTest::newRow("X hexadecimal") << "00:X2:00" << true << 120;
    // Fields it refused: the original stopped with an error, we read no time at all.
    QTest::newRow("seconds field empty") << "00:00:" << false << 0;
    QTest::newRow("trailing blank in a field") << "1 :00:00" << false << 0;
    QTest::newRow("blanks only") << "  :00:00" << false << 0;
    QTest::newRow("0x without digits") << "0x:00:00" << false << 0;
    QTest::newRow("dollar without digits") << "00: $:00" << false << 0;
    QTest::newRow("sign without digits") << "00:00:-" << false << 0;
    QTest::newRow("hexadecimal digit without prefix") << "0a:00:00" << false << 0;
    QTest::newRow("letters") << "ab:cd:ef" << false << 0;
    // The seconds field is the 7th and 8th characters, "1 ", refused for its trailing blank; the 5
    // lies beyond it.
    QTest::newRow("a blank after a seconds digit") << "00:00:1 5" << false << 0;
}

void TestTimeConversions::timeToSec()
{
    QFETCH(QString, text);
    QFETCH(bool, readable);
    QFETCH(int, seconds);

    const std::optional<int> result = TimeText::toSeconds(text);
    QCOMPARE(result.has_value(), readable);
    // An empty optional must not be dereferenced, so the seconds of an unreadable row are not
    // compared here.
    if (readable)
        QCOMPARE(*result, seconds);
    // The window's version reads an unreadable text as no time at all.
    if (const std::optional<int> window = TestSupport::windowTimeToSec(text))
        QCOMPARE(*window, seconds);
}

void TestTimeConversions::secToTime_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << 0 << "00:00:00";
    QTest::newRow("59 seconds") << 59 << "00:00:59";
    QTest::newRow("one of each") << 3661 << "01:01:01";
    QTest::newRow("two minutes five") << 125 << "00:02:05";
    QTest::newRow("just under 100 hours") << 359999 << "99:59:59";
    QTest::newRow("100 hours are not cut") << 360000 << "100:00:00";
    // 596523 full hours leave 847 seconds, which is 14:07.
    QTest::newRow("the largest count") << 2147483647 << "596523:14:07";
}

void TestTimeConversions::secToTime()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);

    QCOMPARE(TimeText::fromSeconds(seconds), text);
    if (const std::optional<QString> window = TestSupport::windowSecToTime(seconds))
        QCOMPARE(*window, text);
    // The way back works below 100 hours only: from 360000 the third hour digit displaces the
    // colon and the text reads as 0. No row expects -1, so an unreadable text fails here.
    QCOMPARE(TimeText::toSeconds(text).value_or(-1), seconds < 360000 ? seconds : 0);
}

void TestTimeConversions::msecToTime_data()
{
    // Qt Test wants each value in exactly the column's type, hence the u suffixes.
    QTest::addColumn<quint32>("msec");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << 0u << "00:00:00";
    QTest::newRow("milliseconds are cut") << 999u << "00:00:00";
    QTest::newRow("hours, minutes and seconds") << 3723456u << "01:02:03";
    QTest::newRow("just under a minute") << 59999u << "00:00:59";
    QTest::newRow("one minute") << 60000u << "00:01:00";
    QTest::newRow("100 hours keep their last two digits") << 360000000u << "00:00:00";
    QTest::newRow("100 hours and 5 seconds") << 360005000u << "00:00:05";
    // 4294967 whole seconds are 1193 hours, 2 minutes and 47 seconds, and the hours keep only 93.
    QTest::newRow("the largest count") << 4294967295u << "93:02:47";
}

void TestTimeConversions::msecToTime()
{
    QFETCH(quint32, msec);
    QFETCH(QString, text);

    QCOMPARE(MSecToTime(msec), text);
}

QTEST_GUILESS_MAIN(TestTimeConversions)
#include "test_timeconversions.moc"
