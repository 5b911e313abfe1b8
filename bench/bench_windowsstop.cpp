// Stop on Windows, as a user sees it: from the click on Stop to ffmpeg.exe gone, against FFmpeg for
// Windows alone stopped with "q" on its standard input, the same clip and the same arguments, in
// turns. Both are stopped once their file holds 1 MB, and timed to the end of the process, seen by
// a thread that waits on its handle. Runs under wine as on Windows; prints, asserts nothing.
//   bench_windowsstop [--runs N]

#include "conversion/encodercontract.h"
#include "support/figures.h"
#include "support/processes.h"
#include "support/windowfixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {
constexpr qint64 StopAtBytes = 1024 * 1024;

// The moment a process ends, on the clock given, seen by a thread of its own.
class EndWatch
{
public:
    EndWatch(qint64 pid, const QElapsedTimer &clock)
        : m_process(::OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid)))
    {
        m_thread = std::thread([this, &clock] {
            if (m_process && ::WaitForSingleObject(m_process, 60000) == WAIT_OBJECT_0)
                m_endedAt = clock.nsecsElapsed();
        });
    }
    ~EndWatch()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (m_process)
            ::CloseHandle(m_process);
    }
    // Nanoseconds on the clock; -1 when the end was not seen.
    qint64 endedAt()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_endedAt;
    }

private:
    HANDLE m_process;
    std::atomic<qint64> m_endedAt{-1};
    std::thread m_thread;
};

bool waitForBytes(const QString &path, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (QFileInfo(path).size() < StopAtBytes) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QTest::qWait(2);
    }
    return true;
}

// The program's Stop, in milliseconds from the click to ffmpeg.exe gone; -1 when it failed.
// endedMs: from the click to the job's end, the stopped pair shown.
double programStop(const QString &clip, const QString &output, double &endedMs)
{
    QFile::remove(output);
    WindowFixture w;
    if (!w.show())
        return -1;
    QSignalSpy ended(&w.form, &TMainForm::jobEnded);
    w.driver.setPaths(clip, output);
    w.driver.click("StartButton");
    qint64 encoder = 0;
    for (int i = 0; i < 5000 && !encoder; ++i) {
        for (const qint64 pid : TestSupport::childProcesses())
            if (TestSupport::processName(pid).compare(u"ffmpeg.exe", Qt::CaseInsensitive) == 0)
                encoder = pid;
        if (!encoder)
            QTest::qWait(2);
    }
    if (!encoder || !waitForBytes(output, 60000))
        return -1;
    QElapsedTimer clock;
    clock.start();
    EndWatch end(encoder, clock);
    w.driver.click("StartButton");
    if (!ended.wait(30000))
        return -1;
    endedMs = clock.nsecsElapsed() / 1e6;
    const qint64 at = end.endedAt();
    return at < 0 ? -1 : at / 1e6;
}

// FFmpeg for Windows alone, started with the program's arguments and a pipe of ours as its
// standard input, at normal priority; stopped with "q". Milliseconds from the "q" to its end.
double bareStop(const QString &encoder, const QString &clip, const QString &output)
{
    QFile::remove(output);
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!::CreatePipe(&read, &write, &inherited, 0))
        return -1;
    ::SetHandleInformation(write, HANDLE_FLAG_INHERIT, 0);
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.setCreateProcessArgumentsModifier([read](QProcess::CreateProcessArguments *args) {
        args->flags |= CREATE_NO_WINDOW;
        args->startupInfo->dwFlags |= STARTF_USESTDHANDLES;
        args->startupInfo->hStdInput = read;
    });
    // Its text is read as it comes, as the program reads it.
    QObject::connect(&ffmpeg, &QProcess::readyRead, &ffmpeg, [&] { ffmpeg.readAll(); });
    ffmpeg.start(encoder, EncoderContract::arguments(clip, output), QIODevice::ReadOnly);
    const bool started = ffmpeg.waitForStarted(10000);
    ::CloseHandle(read);
    double ms = -1;
    if (started && waitForBytes(output, 60000)) {
        QElapsedTimer clock;
        clock.start();
        EndWatch end(ffmpeg.processId(), clock);
        DWORD written = 0;
        ::WriteFile(write, "q", 1, &written, nullptr);
        ffmpeg.waitForFinished(30000);
        const qint64 at = end.endedAt();
        ms = at < 0 ? -1 : at / 1e6;
    }
    ::CloseHandle(write);
    if (ffmpeg.state() != QProcess::NotRunning)
        ffmpeg.kill();
    ffmpeg.waitForFinished(5000);
    return ms;
}

QString figuresLine(const char *name, const Figures &f)
{
    return QStringLiteral("%1  median %2 ms  min %3  max %4  (%5 runs)")
        .arg(QString::fromLatin1(name), -34)
        .arg(f.median(), 7, 'f', 1)
        .arg(f.min(), 7, 'f', 1)
        .arg(f.max(), 7, 'f', 1)
        .arg(f.values.size());
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    int runs = 7;
    const QStringList arguments = QCoreApplication::arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--runs")); at > 0)
        runs = arguments.value(at + 1).toInt();
    const QString clip = QStringLiteral(VANTREL_BENCH_CLIP);
    const QString encoder = EncoderContract::locate(EncoderContract::programFolder());
    QTemporaryDir folder;
    if (!QFileInfo::exists(clip) || encoder.isEmpty() || !folder.isValid()) {
        std::fprintf(stderr, "no clip at %s or no ffmpeg.exe beside the benchmark\n",
                     qPrintable(clip));
        return 1;
    }
    Figures program, bare, added, jobEnd;
    for (int round = 0; round < runs; ++round) {
        double p = -1, b = -1, e = -1;
        // The order turns each round.
        for (int turn = 0; turn < 2; ++turn) {
            if ((round + turn) % 2 == 0)
                p = programStop(clip, folder.filePath(QStringLiteral("program.avi")), e);
            else
                b = bareStop(encoder, clip, folder.filePath(QStringLiteral("bare.avi")));
        }
        std::fprintf(stderr, "round %d: program %.1f ms, bare FFmpeg %.1f ms\n", round + 1, p, b);
        if (p >= 0)
            program.add(p);
        if (e >= 0)
            jobEnd.add(e);
        if (b >= 0)
            bare.add(b);
        if (p >= 0 && b >= 0)
            added.add(p - b);
    }
    std::printf("Stop on Windows, click (or \"q\") to ffmpeg.exe gone, stopped at 1 MB written\n");
    std::printf("%s\n", qPrintable(figuresLine("the program's Stop", program)));
    std::printf("%s\n", qPrintable(figuresLine("FFmpeg for Windows alone, \"q\"", bare)));
    std::printf("%s\n", qPrintable(figuresLine("the program's addition, per round", added)));
    std::printf("%s\n", qPrintable(figuresLine("the program: click to the stopped pair", jobEnd)));
    return 0;
}
