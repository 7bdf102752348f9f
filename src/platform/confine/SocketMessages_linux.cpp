/*
 * Carries one message per call over a socket, with file descriptors in an SCM_RIGHTS control part
 * beside the bytes. Both directions describe the message by a msghdr with one iovec, size the
 * control buffer with CMSG_SPACE, and repeat the call while a signal interrupts it.
 */
#include "platform/confine/SocketMessages.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>

namespace vv {

bool sendMessage(int socket, const QByteArray &bytes, const std::vector<int> &descriptors)
{
    // sendmsg only reads the bytes, but iovec has no const form, hence the cast.
    iovec vector{const_cast<char *>(bytes.constData()), std::size_t(bytes.size())};
    msghdr message{};
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    std::vector<char> control(CMSG_SPACE(sizeof(int) * descriptors.size()));
    if (!descriptors.empty()) {
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        cmsghdr *part = CMSG_FIRSTHDR(&message);
        part->cmsg_level = SOL_SOCKET;
        part->cmsg_type = SCM_RIGHTS;
        part->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
        std::memcpy(CMSG_DATA(part), descriptors.data(), sizeof(int) * descriptors.size());
    }
    ssize_t sent = 0;
    do {
        sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    // A short send counts as failure too; the remainder is not sent.
    return sent == bytes.size();
}

ssize_t receiveMessage(int socket, ReceivedMessage &received, qsizetype maxBytes,
                       int maxDescriptors, int flags)
{
    received.bytes.resize(maxBytes);
    received.descriptors.clear();
    received.cut = false;
    std::vector<char> control(CMSG_SPACE(sizeof(int) * std::size_t(maxDescriptors)));
    iovec vector{received.bytes.data(), std::size_t(received.bytes.size())};
    msghdr message{};
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    ssize_t got = 0;
    do {
        got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC | flags);
    } while (got < 0 && errno == EINTR);
    // Needs got > 0: after a failed call msghdr still describes the whole control buffer, which
    // nothing has filled.
    for (cmsghdr *part = CMSG_FIRSTHDR(&message); got > 0 && part;
         part = CMSG_NXTHDR(&message, part)) {
        if (part->cmsg_level != SOL_SOCKET || part->cmsg_type != SCM_RIGHTS)
            continue;
        // CMSG_LEN(0) is the header alone, so the rest is descriptors: with 4-byte ints, 8 bytes
        // of data give 2.
        const std::size_t count = (part->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(part) + i * sizeof(int), sizeof fd);
            received.descriptors.push_back(fd);
        }
    }
    received.cut = got > 0 && (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0;
    // Drops the unfilled tail; a closed peer or an error leaves no bytes.
    received.bytes.resize(got > 0 ? got : 0);
    return got;
}

} // namespace vv
