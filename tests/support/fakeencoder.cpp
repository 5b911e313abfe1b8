/*
 * Writes the scripts that steer the fake encoder and reads back its notes, which lie in files
 * named by the input's path plus a suffix such as ".pid". Nothing is cached: each query reads its
 * file again, so a later call can see newer notes.
 */
#include "support/fakeencoder.h"

#include "fakeencoder/fakeavi.h"
#include "support/files.h"

#include <QFile>

namespace TestSupport {

void writeFakeScript(const QString &path, const QStringList &lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write("#fake-encoder\n");
    for (const QString &line : lines)
        file.write(line.toUtf8() + '\n');
}

QStringList progressScript(int duration, const QList<int> &positions, int firstPauseMs)
{
    // The hour is fixed at 00, so times must stay below 3600 seconds: 75 gives 00:01:15.00.
    const auto time = [](int seconds) {
        return QStringLiteral("00:%1:%2.00")
            .arg(seconds / 60, 2, 10, QChar(u'0'))
            .arg(seconds % 60, 2, 10, QChar(u'0'));
    };
    QStringList script{QStringLiteral("say   Duration: %1, start: 0.000000, bitrate: 1 kb/s\\n")
                           .arg(time(duration))};
    // Position 4 gives frame 100 at 00:00:04.00. The escaped \r goes into the script as two
    // characters, which keeps each command on one line.
    for (qsizetype i = 0; i < positions.size(); ++i)
        script << QStringLiteral("sleep %1").arg(i == 0 ? firstPauseMs : 150)
               << QStringLiteral("say frame=  %1 fps= 25 q=2.0 size=     100kB time=%2 "
                                 "bitrate=   8.2kbits/s speed=   1x    \\r")
                      .arg(positions[i] * 25)
                      .arg(time(positions[i]));
    return script;
}

QByteArray fakeOutput()
{
    const std::string file = FakeAvi::file(FakeAvi::Kind::Finished);
    return QByteArray(file.data(), qsizetype(file.size()));
}

QStringList fakeArguments(const QString &inputPath)
{
    QStringList args =
        QString::fromUtf8(readFile(inputPath + QStringLiteral(".args"))).split(u'\n');
    // Text that ends in a line feed splits into an extra empty piece; only that one is dropped, so
    // an empty last argument survives.
    if (!args.isEmpty() && args.last().isEmpty())
        args.removeLast();
    return args;
}

qint64 fakePid(const QString &inputPath)
{
    // Text that is not a number gives 0.
    return readFile(inputPath + QStringLiteral(".pid")).trimmed().toLongLong();
}

int fakeRuns(const QString &inputPath)
{
    return int(readFile(inputPath + QStringLiteral(".runs")).count('\n'));
}

QByteArray fakeTerms(const QString &inputPath)
{
    return readFile(inputPath + QStringLiteral(".terms"));
}

QString fakeChildFact(const QString &inputPath, const QString &key)
{
    const auto lines =
        QString::fromUtf8(readFile(inputPath + QStringLiteral(".child"))).split(u'\n');
    // Matching the "=" too keeps a key from matching a longer one, and a value may itself contain
    // "=".
    for (const QString &line : lines)
        if (line.startsWith(key + u'='))
            return line.mid(key.size() + 1);
    return {};
}

} // namespace TestSupport
