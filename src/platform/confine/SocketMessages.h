#pragma once

// One message over the socket pair between the viewer and a decoder process, with the
// descriptors that travel beside it (SCM_RIGHTS). Linux.

#include <QByteArray>

#include <sys/types.h>

#include <vector>

namespace vv {

// Sends bytes with descriptors (none: the bytes alone), retrying on EINTR, never raising
// SIGPIPE. True when every byte went.
bool sendMessage(int socket, const QByteArray &bytes, const std::vector<int> &descriptors);

// A message as it came: its bytes, the descriptors that came with it (the caller's to close,
// each close-on-exec), and whether bytes or descriptors were cut to fit what was asked.
struct ReceivedMessage {
    QByteArray bytes;
    std::vector<int> descriptors;
    bool cut = false;
};

// Receives one message of at most maxBytes and maxDescriptors, retrying on EINTR; flags are
// added to recvmsg's (MSG_DONTWAIT, say). Returns what recvmsg returned: the bytes received, 0
// when the peer has gone, below 0 on an error (errno tells).
ssize_t receiveMessage(int socket, ReceivedMessage &message, qsizetype maxBytes, int maxDescriptors,
                       int flags = 0);

} // namespace vv
