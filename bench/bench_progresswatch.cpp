// Prints how fast the progress watch reads: its throughput while it follows the position, and the
// time it takes to find a duration behind a long start-up text, as medians of several runs.

#include "conversion/progresswatch.h"
#include "support/referencewatch.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr qsizetype PieceSize = 1024;

// Keeps what the window would show; cheap enough not to hide the watch's own cost.
class LastValueDisplay final : public ProgressDisplay
{
public:
    void setProgressMaximum(int maximum) override { m_maximum = maximum; }
    void setProgressPosition(int position, int) override { m_position = position; }
    void setStatusLabel(const QString &text) override { m_label = text; }
    void setStatusPanel(const QString &text) override { m_panel = text; }

private:
    int m_maximum = 0;
    int m_position = 0;
    QString m_label;
    QString m_panel;
};

QString readFixture(const char *name)
{
    QFile file(QStringLiteral(VANTREL_FIXTURES "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return QString::fromUtf8(file.readAll());
}

QStringList cut(const QString &text)
{
    QStringList pieces;
    for (qsizetype at = 0; at < text.size(); at += PieceSize)
        pieces << text.mid(at, PieceSize);
    return pieces;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A real log's start-up text up to its first status text, and then status texts in the layout
// FFmpeg 5.1 prints them, their counters running on, until the log has the given size.
QString longConversionLog(const QString &realLog, qsizetype size)
{
    QString log = realLog.first(realLog.indexOf(QLatin1String("frame=")));
    log.replace(QLatin1String("Duration: 00:00:10.00"), QLatin1String("Duration: 99:00:00.00"));
    for (int frame = 1; log.size() < size; ++frame) {
        const int centis = frame * 4;
        const int seconds = centis / 100;
        log += QString::asprintf("frame=%5d fps=112 q=31.0 size=%8dkB time=%02d:%02d:%02d.%02d "
                                 "bitrate=1246.0kbits/s speed=4.49x    \r",
                                 frame, frame * 6, seconds / 3600, seconds / 60 % 60, seconds % 60,
                                 centis % 100);
    }
    return log;
}

// Stream metadata as FFmpeg prints it before the duration line, to the given size, then the
// real log from its duration line on.
QString longStartUpLog(const QString &realLog, qsizetype size)
{
    const qsizetype duration = realLog.indexOf(QLatin1String("  Duration:"));
    QString log = realLog.first(duration);
    for (int line = 0; log.size() < size; ++line)
        log += QString::asprintf("    comment-%06d  : scene %d, take %d, lens 35mm, iso 800\n",
                                 line, line / 7, line % 7);
    return log + realLog.sliced(duration);
}

template <typename Watch> double secondsToFollow(const QStringList &head, const QStringList &body)
{
    LastValueDisplay display;
    Watch watch(display);
    watch.startReading();
    for (const QString &piece : head)
        watch.read(piece);
    if (!watch.durationKnown())
        qFatal("no duration in the long log");
    QElapsedTimer timer;
    timer.start();
    for (const QString &piece : body)
        watch.read(piece);
    return timer.nsecsElapsed() / 1e9;
}

template <typename Watch> double secondsToFindDuration(const QStringList &pieces)
{
    LastValueDisplay display;
    Watch watch(display);
    QElapsedTimer timer;
    timer.start();
    watch.startReading();
    for (const QString &piece : pieces) {
        watch.read(piece);
        if (watch.durationKnown())
            return timer.nsecsElapsed() / 1e9;
    }
    qFatal("no duration found");
}

template <typename Watch> double medianMs(int runs, const QStringList &pieces)
{
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run)
        ms.push_back(secondsToFindDuration<Watch>(pieces) * 1000);
    return median(ms);
}

} // namespace

int main()
{
    const QString realLog = readFixture("ffmpeg-5.1/mp4-to-avi.log");

    // Following the position: a 16 MB log in the run's 1024-character pieces.
    const QString log = longConversionLog(realLog, 16 * 1024 * 1024);
    const qsizetype headSize = log.indexOf(QLatin1String("frame="));
    const QStringList head = cut(log.first(headSize));
    const QStringList body = cut(log.sliced(headSize));
    std::vector<double> mbPerSecond;
    for (int run = 0; run < 9; ++run)
        mbPerSecond.push_back(double(log.size() - headSize) / 1e6 /
                              secondsToFollow<ProgressWatch>(head, body));
    std::printf("position, %lld MB of status texts in %lld-character pieces: median %.0f MB/s "
                "(9 runs)\n",
                static_cast<long long>((log.size() - headSize) / 1000000),
                static_cast<long long>(PieceSize), median(mbPerSecond));

    // Finding the duration behind a long start-up text; the plain model beside it for scale.
    for (const qsizetype megabytes : {1, 8}) {
        const QStringList pieces = cut(longStartUpLog(realLog, megabytes * 1024 * 1024));
        const double watchMs = medianMs<ProgressWatch>(15, pieces);
        std::printf("duration behind %lld MB of start-up text: median %.2f ms (15 runs)",
                    static_cast<long long>(megabytes), watchMs);
        if (megabytes == 1) {
            const double plainMs = medianMs<ReferenceWatch>(5, pieces);
            std::printf("; plain model keeping all text: median %.1f ms (5 runs), %.0fx slower",
                        plainMs, plainMs / watchMs);
        }
        std::printf("\n");
    }
    return 0;
}
