// A program that owns one encoder run and nothing else, for tests that end the owner by force: it
// starts the encoder beside it as the program would (the input and output paths are its two
// arguments) and waits to be ended.

#include "conversion/encodercontract.h"
#include "conversion/encoderrun.h"

#include <QCoreApplication>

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
    if (arguments.size() != 3)
        return 2;
    IgnoringReader reader;
    EncoderRun run(reader);
    const QString folder = EncoderContract::programFolder();
    run.start(EncoderContract::locate(folder),
              EncoderContract::arguments(arguments[1], arguments[2]), folder);
    return QCoreApplication::exec();
}
