#include "platform/confine/DecoderPool.h"

#include "base/Error.h"
#include "base/WorkControl.h"
#include "platform/confine/PictureDecodes.h"
#include "platform/confine/SocketMessages.h"

#include <QColorSpace>
#include <QFile>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace vv {

namespace {

// Readers of a file that one decode has open at once, at most: each gets a descriptor of its
// own, with its own position.
constexpr int kDescriptorsPerFile = 4;
// How often a decode under way looks whether it is still wanted.
constexpr int kCancelLookMs = 50;
constexpr int kProcessSocket = 3;

QString faultReason()
{
    return QString::fromUtf8("画像の読み込み中にデコーダーが異常終了しました");
}

QString timeReason()
{
    return QString::fromUtf8("画像の読み込みが %1 秒を超えたため中止しました")
        .arg(qlonglong(kDecodeTimeBound.count()));
}

class Process {
public:
    explicit Process(QByteArray executable) : executable(std::move(executable)) { start(); }
    ~Process() { end(); }
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    Bitmap decode(const DecodeAsk &ask, const WorkControl *control);

private:
    void start();
    void end();
    void replace()
    {
        end();
        start();
    }
    [[noreturn]] void fault(const DecodeAsk &ask, const QString &reason)
    {
        replace();
        throw Error(pictureDecodeError(pictureLabel(ask.path, ask.label), reason));
    }

    QByteArray executable;
    pid_t pid = -1;
    int socket = -1;
};

void Process::start()
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    // The child's end becomes its descriptor 3 (dup2 clears close-on-exec); one that already is 3
    // is moved first, as dup2 onto itself would keep the flag.
    int child = ends[1];
    if (child == kProcessSocket) {
        child = ::fcntl(ends[1], F_DUPFD_CLOEXEC, kProcessSocket + 1);
        ::close(ends[1]);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, child, kProcessSocket);
    char *const arguments[] = {executable.data(), nullptr};
    pid_t started = -1;
    const int failed =
        ::posix_spawn(&started, executable.constData(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(child);
    if (failed != 0) {
        ::close(ends[0]);
        return;
    }
    pid = started;
    socket = ends[0];
}

void Process::end()
{
    if (socket >= 0)
        ::close(socket);
    socket = -1;
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    pid = -1;
}

// The descriptors of the file sent with a request: a few of it when it is a regular file, one
// that only names it when it is something else (the decoder refuses it by what it is, and a
// FIFO or a device is never opened), none when it cannot be found (the request says why).
struct SentFile {
    std::vector<int> descriptors;
    int error = 0;
    ~SentFile()
    {
        for (const int fd : descriptors)
            ::close(fd);
    }
};

void openToSend(const QString &path, SentFile &sent)
{
    const QByteArray name = QFile::encodeName(path);
    const int named = ::open(name.constData(), O_PATH | O_CLOEXEC);
    struct stat info {};
    if (named < 0 || ::fstat(named, &info) != 0) {
        sent.error = errno;
        if (named >= 0)
            ::close(named);
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        sent.descriptors.push_back(named);
        return;
    }
    ::close(named);
    // Each reader its own, all of the file looked at, not of one put in its place meanwhile.
    while (int(sent.descriptors.size()) < kDescriptorsPerFile) {
        const int more = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        struct stat again {};
        if (more < 0 || ::fstat(more, &again) != 0 || again.st_dev != info.st_dev ||
            again.st_ino != info.st_ino) {
            if (more >= 0)
                ::close(more);
            if (sent.descriptors.empty())
                sent.error = more < 0 ? errno : ENOENT;
            break;
        }
        sent.descriptors.push_back(more);
    }
}

// The memory file's pixels as a picture of their own: mapped read-only, unmapped with the
// last copy of the picture.
QImage mappedPicture(int memoryFile, const DecodeAnswer &answer, qint64 bytes)
{
    void *mapped =
        ::mmap(nullptr, std::size_t(bytes), PROT_READ, MAP_SHARED | MAP_POPULATE, memoryFile, 0);
    if (mapped == MAP_FAILED)
        return {};
    struct Mapping {
        void *start;
        std::size_t bytes;
    };
    auto *mapping = new Mapping{mapped, std::size_t(bytes)};
    QImage image(
        static_cast<const uchar *>(mapped), answer.size.width(), answer.size.height(),
        qsizetype(answer.stride), answer.format,
        [](void *info) {
            auto *mapping = static_cast<Mapping *>(info);
            ::munmap(mapping->start, mapping->bytes);
            delete mapping;
        },
        mapping);
    if (image.isNull()) {
        ::munmap(mapped, std::size_t(bytes));
        delete mapping;
    }
    return image;
}

bool isSealed(int memoryFile)
{
    constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
    const int seals = ::fcntl(memoryFile, F_GET_SEALS);
    return seals >= 0 && (seals & kSeals) == kSeals;
}

Bitmap Process::decode(const DecodeAsk &asked, const WorkControl *control)
{
    if (pid <= 0)
        start();
    DecodeAsk ask = asked;
    SentFile file;
    if (ask.kind != DecodeKind::Probe) {
        openToSend(ask.path, file);
        ask.openError = file.error;
    }
    if (pid <= 0 || !sendMessage(socket, encodeRequest(ask), file.descriptors))
        fault(ask, faultReason());
    for (const int fd : file.descriptors)
        ::close(fd);
    file.descriptors.clear();

    // The reply, or the process's end, within the time bound; a decode no longer wanted ends
    // the process.
    const auto deadline = std::chrono::steady_clock::now() + kDecodeTimeBound;
    for (;;) {
        pollfd watch{socket, POLLIN, 0};
        const int ready = ::poll(&watch, 1, control ? kCancelLookMs : 1000);
        if (ready > 0)
            break;
        if (ready < 0 && errno != EINTR)
            fault(ask, faultReason());
        if (control && control->stopsHere()) {
            replace();
            throw Cancelled();
        }
        if (std::chrono::steady_clock::now() >= deadline)
            fault(ask, timeReason());
    }

    ReceivedMessage reply;
    const ssize_t got = receiveMessage(socket, reply, kMostMessageBytes, 4, MSG_DONTWAIT);
    SentFile memory; // closes what came, whatever comes of it
    memory.descriptors = reply.descriptors;
    if (got <= 0 || reply.cut)
        fault(ask, faultReason());
    const std::vector<int> &received = reply.descriptors;
    const QByteArray &bytes = reply.bytes;

    qint64 memoryBytes = 0;
    const int memoryFile = received.size() == 1 ? received.front() : -1;
    if (memoryFile >= 0) {
        struct stat info {};
        if (::fstat(memoryFile, &info) == 0 && S_ISREG(info.st_mode) && isSealed(memoryFile))
            memoryBytes = info.st_size;
    }
    const CheckedReply checked = checkReply(bytes, memoryBytes, imageAllocationLimitBytes());
    if (!checked.answer)
        fault(ask, faultReason());
    if (checked.answer->outcome == DecodeOutcome::Failed)
        throw Error(checked.answer->text);
    QImage image = mappedPicture(memoryFile, *checked.answer,
                                 checked.answer->stride * checked.answer->size.height());
    if (image.isNull())
        fault(ask, faultReason());
    // Tagged while the picture is its only holder: no copy of the pixels.
    if (checked.answer->srgb)
        image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    Bitmap bitmap(std::move(image));
    bitmap.setFullSize(checked.answer->full);
    return bitmap;
}

struct Pool {
    std::mutex mutex;
    std::condition_variable freed;
    std::vector<std::unique_ptr<Process>> idle;
    bool started = false;
};

Pool &pool()
{
    static Pool state;
    return state;
}

} // namespace

QString decoderExecutable()
{
    char exe[4096];
    const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0)
        return {};
    const QString folder = QFile::decodeName(QByteArray(exe, length)).section(u'/', 0, -2);
    const QString beside = folder + QStringLiteral("/vavevizez-decoder");
    if (::access(QFile::encodeName(beside).constData(), X_OK) == 0)
        return beside;
    return folder + u'/' + QStringLiteral(VV_DECODER_FROM_EXE) +
           QStringLiteral("/vavevizez-decoder");
}

void startDecoderPool(const QString &executable, int count)
{
    Pool &state = pool();
    const std::lock_guard lock(state.mutex);
    if (state.started)
        return;
    const QByteArray name = QFile::encodeName(executable);
    if (::access(name.constData(), X_OK) != 0)
        return;
    state.started = true;
    for (int i = 0; i < count; ++i)
        state.idle.push_back(std::make_unique<Process>(name));
}

bool decoderPoolStarted()
{
    Pool &state = pool();
    const std::lock_guard lock(state.mutex);
    return state.started;
}

void stopDecoderPool()
{
    Pool &state = pool();
    std::unique_lock lock(state.mutex);
    state.started = false;
    state.idle.clear();
}

Bitmap decodeConfined(const DecodeAsk &ask, const WorkControl *control)
{
    Pool &state = pool();
    std::unique_ptr<Process> process;
    {
        std::unique_lock lock(state.mutex);
        state.freed.wait(lock, [&] { return !state.idle.empty(); });
        process = std::move(state.idle.back());
        state.idle.pop_back();
    }
    const auto giveBack = [&] {
        {
            const std::lock_guard lock(state.mutex);
            state.idle.push_back(std::move(process));
        }
        state.freed.notify_one();
    };
    try {
        Bitmap bitmap = process->decode(ask, control);
        giveBack();
        return bitmap;
    } catch (...) {
        giveBack();
        throw;
    }
}

} // namespace vv
