/*
 * Answers processor-count queries from a stored number by defining get_nprocs, get_nprocs_conf and
 * sysconf in place of the C library's. countProcessors fills in that number and the address of the
 * real sysconf, which serves every other name.
 */
#include "platform/confine/ProcessorCount.h"

#include <dlfcn.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<int> processors{1};
using Sysconf = long (*)(int);
std::atomic<Sysconf> realSysconf{nullptr};

} // namespace

namespace vv {

void countProcessors()
{
    realSysconf.store(reinterpret_cast<Sysconf>(::dlsym(RTLD_NEXT, "sysconf")));
    cpu_set_t set;
    CPU_ZERO(&set);
    int count = 0;
    // Counts the processors the calling thread may run on: pinned to 2 of 8, it gives 2. A failed
    // call leaves 0, stored as 1.
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        count = CPU_COUNT(&set);
    processors.store(count > 0 ? count : 1);
}

} // namespace vv

extern "C" {

int get_nprocs()
{
    return processors.load();
}

int get_nprocs_conf()
{
    return processors.load();
}

long sysconf(int name)
{
    if (name == _SC_NPROCESSORS_ONLN || name == _SC_NPROCESSORS_CONF)
        return processors.load();
    if (const Sysconf real = realSysconf.load())
        return real(name);
    // Before the count: the C library's own answer, by the next definition in line.
    const auto next = reinterpret_cast<Sysconf>(::dlsym(RTLD_NEXT, "sysconf"));
    return next ? next(name) : -1;
}

} // extern "C"
