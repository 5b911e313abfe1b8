// A program that owns one encoder run and nothing else, for tests that end the owner by force: it
// starts the encoder beside it as the program would (the input and output paths are its first two
// arguments) and waits to be ended. It makes the output file for the encoder as a job does; with
// "replace" as its third argument it first sets an existing output aside, as a job does once the
// user has agreed to replace it.

#include "conversion/encodercontract.h"
#include "conversion/encoderguard.h"
#include "conversion/encoderrun.h"
#include "conversion/outputfiles.h"

#include <QCoreApplication>
#include <QThread>

namespace {
class IgnoringReader final : public PieceReader
{
public:
    void startReading() override {}
    void read(const QString &) override {}
};
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3 || arguments.size() > 4)
        return 2;
    // As a job does it: the guard first, then the old output aside, then the encoder.
    EncoderGuard guard;
    QString message;
    if (!guard.make(EncoderRun::StopGraceMs, message))
        return 3;
    OutputFiles files;
    OutputFiles::Prepared prepared;
    while ((prepared = files.prepare(arguments[2], arguments.value(3) == u"replace", guard,
                                     message)) == OutputFiles::Prepared::Held)
        QThread::msleep(OutputFiles::HeldRetryGapMs);
    if (prepared != OutputFiles::Prepared::Ready)
        return 3;
    IgnoringReader reader;
    EncoderRun run(reader);
    const QString folder = EncoderContract::programFolder();
    run.start(EncoderContract::locate(folder),
              EncoderContract::arguments(arguments[1], files.encoderPath()), folder, guard,
              files.inheritedDescriptor());
    return QCoreApplication::exec();
}
