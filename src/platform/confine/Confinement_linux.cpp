#include "platform/confine/Confinement.h"

#include <seccomp.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <linux/landlock.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VV_SANITIZER_RUNTIME 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VV_SANITIZER_RUNTIME 1
#endif
#endif

namespace vv {

namespace {

// Standard input and output read and write nothing; errors still go to the viewer's.
void quietStandardStreams()
{
    const int null = int(::syscall(SYS_openat, AT_FDCWD, "/dev/null", O_RDWR | O_CLOEXEC));
    if (null < 0)
        return;
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    if (null > STDERR_FILENO)
        ::syscall(SYS_close, null);
}

// Every descriptor but the standard ones and socket.
void closeOtherDescriptors(int socket)
{
    if (socket > STDERR_FILENO + 1)
        ::close_range(STDERR_FILENO + 1, unsigned(socket - 1), 0);
    ::close_range(unsigned(socket + 1), ~0U, 0);
}

// A Landlock domain that handles every file access and grants none, where the kernel has it.
void forbidFileAccess()
{
    const long abi =
        ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1)
        return;
    landlock_ruleset_attr attributes{};
    attributes.handled_access_fs = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;
    if (abi >= 2)
        attributes.handled_access_fs |= LANDLOCK_ACCESS_FS_REFER;
    const long ruleset = ::syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0);
    if (ruleset < 0)
        return;
    ::syscall(SYS_landlock_restrict_self, ruleset, 0);
    ::syscall(SYS_close, ruleset);
}

bool allow(scmp_filter_ctx filter, int call)
{
    return seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
}

// The calls decoding makes: memory, threads, time, the given descriptors and the socket, the
// memory file of the reply. Anything else ends the process.
bool filterSystemCalls()
{
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (!filter)
        return false;
    bool ok = true;
    for (const int call : {
             SCMP_SYS(read),
             SCMP_SYS(write),
             SCMP_SYS(pread64),
             SCMP_SYS(readv),
             SCMP_SYS(writev),
             SCMP_SYS(lseek),
             SCMP_SYS(close),
             SCMP_SYS(fstat),
             SCMP_SYS(newfstatat),
             SCMP_SYS(statx),
             SCMP_SYS(fcntl),
             SCMP_SYS(ftruncate),
             SCMP_SYS(memfd_create),
             SCMP_SYS(mmap),
             SCMP_SYS(munmap),
             SCMP_SYS(mremap),
             SCMP_SYS(madvise),
             SCMP_SYS(brk),
             SCMP_SYS(mprotect),
             SCMP_SYS(futex),
             SCMP_SYS(clock_gettime),
             SCMP_SYS(clock_getres),
             SCMP_SYS(gettimeofday),
             SCMP_SYS(nanosleep),
             SCMP_SYS(clock_nanosleep),
             SCMP_SYS(exit),
             SCMP_SYS(exit_group),
             SCMP_SYS(set_robust_list),
             SCMP_SYS(rseq),
             SCMP_SYS(sched_yield),
             SCMP_SYS(sched_getaffinity),
             SCMP_SYS(getpid),
             SCMP_SYS(gettid),
             SCMP_SYS(rt_sigprocmask),
             SCMP_SYS(rt_sigaction),
             SCMP_SYS(rt_sigreturn),
             SCMP_SYS(sigaltstack),
             SCMP_SYS(getrandom),
             SCMP_SYS(recvmsg),
             SCMP_SYS(sendmsg),
             SCMP_SYS(membarrier),
             SCMP_SYS(sysinfo),
             // A thread that a decoder's library starts and that meets Qt gets an event
             // dispatcher, whose wake-up is an eventfd: a counter, no file and no peer.
             SCMP_SYS(eventfd2),
         })
        ok = ok && allow(filter, call);
    // Threads only: a clone that does not share the thread group is a fork. clone3 passes its
    // flags in memory the filter cannot read, so the C library is told it is missing and falls
    // back to clone.
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
                                SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)) == 0;
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
    // A thread's name, and a signal to this process alone (abort).
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prctl), 1,
                                SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME)) == 0;
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1,
                                SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(::getpid()))) == 0;
#ifdef VV_SANITIZER_RUNTIME
    // The sanitizer runtime reads its limits and the program's own path when it reports, and
    // tests whether memory can be read by writing it into a pipe.
    for (const int call :
         {SCMP_SYS(prlimit64), SCMP_SYS(getrlimit), SCMP_SYS(readlink), SCMP_SYS(readlinkat),
          SCMP_SYS(sched_getparam), SCMP_SYS(getppid), SCMP_SYS(pipe2), SCMP_SYS(pipe)})
        ok = ok && allow(filter, call);
#endif
    ok = ok && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok;
}

} // namespace

bool confineDecoder(int socket, qint64 memoryBound)
{
    quietStandardStreams();
    closeOtherDescriptors(socket);
    // Further walls where the kernel allows them; without them the filter still holds.
    (void)::unshare(CLONE_NEWUSER | CLONE_NEWNET);
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
#ifndef VV_SANITIZER_RUNTIME
    if (memoryBound > 0) {
        const rlimit bound{rlim_t(memoryBound), rlim_t(memoryBound)};
        if (::setrlimit(RLIMIT_AS, &bound) != 0)
            return false;
    }
#else
    (void)memoryBound;
#endif
    forbidFileAccess();
    return filterSystemCalls();
}

void tryOpeningFile()
{
    ::open("/etc/passwd", O_RDONLY | O_CLOEXEC);
}

void tryOpeningSocket()
{
    ::socket(AF_INET, SOCK_STREAM, 0);
}

void tryStartingProgram()
{
    char program[] = "/bin/true";
    char *const arguments[] = {program, nullptr};
    char *const environment[] = {nullptr};
    ::execve(program, arguments, environment);
}

} // namespace vv
