#pragma once

#include "conversion/guardprotocol.h"

#include <climits>
#include <cstddef>
#include <cstdint>

// The guard's own side on Linux, and what both ends of its connection use: system calls only, for
// the guard is forked from a program whose other threads may hold locks, so nothing here may take
// memory or a lock.
namespace GuardProcess {

// What the guard keeps of one name in the output's folder.
constexpr std::uint32_t MaxName = NAME_MAX;

// Never SIGPIPE: the other side may be gone, and that is an answer, not a reason to die. False
// when the connection has ended or failed (errno says why).
bool sendAll(int fd, const void *data, std::size_t size);
// False at the end of the connection or on an error.
bool receiveAll(int fd, void *data, std::size_t size);
long long nowMs();
// A word and a number after it (see GuardProtocol::Numbered).
bool sendNumbered(int fd, GuardProtocol::Word word, std::uint32_t number);

// The guard's side of the fork: a group of its own, only its own end of the connection, then the
// job.
[[noreturn]] void becomeGuard(int channel, int graceMs);

} // namespace GuardProcess
