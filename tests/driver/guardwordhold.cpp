// The program's words to its guard pass through sendmsg() where they hand over a descriptor; the
// driven program's own sendmsg() stands in front of the C library's to hold it there.

#include "driver/guardwordhold.h"

#include "conversion/guardprotocol.h"
#include "driver/firstpaint.h"

#include <atomic>
#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

enum class Moment { None, BeforeNewFileWord, AfterNewFileWord };
std::atomic<Moment> armed{Moment::None};
// The step's name as the test gave it, reported when the program hangs.
QByteArray armedName;

bool handsOverNewFile(const msghdr *message)
{
    if (!message || message->msg_iovlen == 0 || message->msg_iov[0].iov_len == 0 ||
        !message->msg_control)
        return false;
    return *static_cast<const char *>(message->msg_iov[0].iov_base) == GuardProtocol::NewFile;
}

[[noreturn]] void hang()
{
    hookReport("hung", armedName);
    for (;;)
        ::pause();
}

} // namespace

namespace GuardWordHold {

bool arm(const QByteArray &step)
{
    Moment moment = Moment::None;
    if (step == "NewFileUntold")
        moment = Moment::BeforeNewFileWord;
    else if (step == "NewFileWordSent")
        moment = Moment::AfterNewFileWord;
    else
        return false;
    armedName = step;
    armed = moment;
    return true;
}

} // namespace GuardWordHold

extern "C" ssize_t sendmsg(int fd, const msghdr *message, int flags)
{
    using Send = ssize_t (*)(int, const msghdr *, int);
    static const auto real = reinterpret_cast<Send>(::dlsym(RTLD_NEXT, "sendmsg"));
    const Moment moment = handsOverNewFile(message) ? armed.load() : Moment::None;
    if (moment == Moment::BeforeNewFileWord)
        hang();
    const ssize_t sent = real(fd, message, flags);
    if (moment == Moment::AfterNewFileWord)
        hang();
    return sent;
}
