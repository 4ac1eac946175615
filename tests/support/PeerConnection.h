#pragma once

// What the test peers on a socket share: taking a client, reading its request, answering.

#include <QByteArray>
#include <functional>

namespace mimora::test {

// Waits up to 100 ms for a client on `listenFd`; its descriptor, or -1 when none came.
int acceptClient(int listenFd);

// Reads from `fd` until `complete(request)` holds, the client closes, or it has been quiet
// for `quietMs`.
QByteArray readRequest(int fd, const std::function<bool(const QByteArray&)>& complete, int quietMs);

// Sends all of `data`, or as much as the client takes before it goes.
void writeAll(int fd, const QByteArray& data);

} // namespace mimora::test
