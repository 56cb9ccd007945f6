#include "Core/CThread.h"

#include "Core/CNeverDestroyed.h"
#include "Core/CSpinLock.h"
#include "Core/CSystem.h"
#include "Core/CTreeMap.h"
#include "Platform/CMemQuietThread.h"
#include "Platform/CPreparedStacks.h"
#include "Platform/MemoryMapCalls.h"

#include <algorithm>
#include <cerrno>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace zel {

namespace {

// The lowest priority a nice value names.
constexpr int kLowestPriority = 19;

struct CThreadNames {
    CSpinLock lock;
    CTreeMap<uint64_t, CString> map;
};

// Never destroyed: emptied by `clearNames` in the library's teardown.
CThreadNames& threadNames()
{
    static CNeverDestroyed<CThreadNames> names;
    return names.get();
}

void* threadEntry(void* argument)
{
    CError* error = static_cast<CThread*>(argument)->run();
    CSystem::showErrorAlert(&error);
    return nullptr;
}

} // namespace

CThread::CThread(const CString& name) : name_(name)
{
}

CThread::~CThread()
{
    stopThread();
}

void CThread::lowerOwnPriority(int32_t steps)
{
    // On Linux both name the calling thread alone (0 and its own id).
    const sched_param normal{};
    (void)::sched_setscheduler(0, SCHED_BATCH, &normal);
    // Below what it has now (a host run niced: the thread took its nice
    // value from the thread that made it), never above it.
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
    if (now == -1 && errno != 0)
        return;
    (void)::setpriority(PRIO_PROCESS, id_t(::gettid()), std::min(now + steps, kLowestPriority));
}

CError* CThread::runThread(bool highPriority)
{
    if (running_)
        return CError::add(nullptr, __FILE__, 38, CString::empty(),
                           "@zelstr_CThread_runThread_AlreadyRunning Thread is already running.");
    running_ = 1;
    stopping_.store(0, std::memory_order_release);
    if (::pthread_attr_init(&attributes_) != 0) {
        running_ = 0;
        return CError::add(nullptr, __FILE__, 70, CString::empty(),
                           "@zelstr_CThread_runThread_createThreadAttrsError Error creating thread attributes.");
    }
    ::pthread_attr_setdetachstate(&attributes_, PTHREAD_CREATE_JOINABLE);
    if (highPriority) {
        ::pthread_attr_setinheritsched(&attributes_, PTHREAD_EXPLICIT_SCHED);
        ::pthread_attr_setschedpolicy(&attributes_, SCHED_RR);
        struct sched_param param {};
        param.sched_priority = ::sched_get_priority_max(SCHED_RR);
        ::pthread_attr_setschedparam(&attributes_, &param);
        ::pthread_attr_setscope(&attributes_, PTHREAD_SCOPE_SYSTEM);
    }
    // Started from a quiet thread (the editor's, attaching or painting): on
    // a stack mapped ahead, so that this thread maps nothing. Else the
    // system maps the stack (unless it kept one of an ended thread).
    void* stack = nullptr;
    size_t stackBytes = 0;
    if (CMemQuietThread::isQuiet())
        stack = CPreparedStacks::take(stackBytes);
    if (stack != nullptr)
        ::pthread_attr_setstack(&attributes_, stack, stackBytes);
    else
        countMemoryMapCall();
    if (::pthread_create(&handle_, &attributes_, threadEntry, this) != 0) {
        running_ = 0;
        CPreparedStacks::give(stack);
        ::pthread_attr_destroy(&attributes_);
        return CError::add(nullptr, __FILE__, 92, CString::empty(),
                           "@zelstr_CThread_runThread_createThreadError Error creating thread.");
    }
    if (!name_.isEmpty()) {
        registerName(handle(), name_);
        // The system keeps at most 15 bytes; the name is for debuggers only.
        std::string shortName = name_.toStdString().substr(0, 15);
        ::pthread_setname_np(handle_, shortName.c_str());
    }
    return nullptr;
}

void CThread::stopThread()
{
    if (!running_)
        return;
    stopping_.store(1, std::memory_order_release);
    signal();
    ::pthread_join(handle_, nullptr);
    // A stack mapped ahead goes back once its thread has ended.
    void* stack = nullptr;
    size_t stackBytes = 0;
    if (::pthread_attr_getstack(&attributes_, &stack, &stackBytes) == 0)
        CPreparedStacks::give(stack);
    ::pthread_attr_destroy(&attributes_);
    if (!name_.isEmpty())
        unregisterName(handle());
    // A restarted thread begins without the stop's signal.
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = 0;
    running_ = 0;
}

bool CThread::waitSignal()
{
    std::unique_lock<std::mutex> lock(mutex_);
    condition_.wait(lock, [this] { return signalled_ != 0; });
    signalled_ = 0;
    return !isStopping();
}

void CThread::signal()
{
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = 1;
    condition_.notify_one();
}

bool CThread::withdrawSignal()
{
    std::lock_guard<std::mutex> lock(mutex_);
    const bool pending = signalled_ != 0;
    signalled_ = 0;
    return pending;
}

void CThread::registerName(uint64_t handle, const CString& name)
{
    CThreadNames& names = threadNames();
    std::lock_guard<CSpinLock> lock(names.lock);
    names.map[handle] = name;
}

void CThread::unregisterName(uint64_t handle)
{
    CThreadNames& names = threadNames();
    std::lock_guard<CSpinLock> lock(names.lock);
    names.map.remove(handle);
}

CString CThread::getThreadName(uint64_t handle)
{
    CThreadNames& names = threadNames();
    std::lock_guard<CSpinLock> lock(names.lock);
    const CString* name = names.map.lookup(handle);
    return name != nullptr ? *name : CString();
}

void CThread::clearNames()
{
    CThreadNames& names = threadNames();
    std::lock_guard<CSpinLock> lock(names.lock);
    names.map.clear();
}

void CThread::keepNamesAlive()
{
    threadNames();
}

} // namespace zel
