/*
 * Wraps a POSIX thread: create starts func through a static entry point, and stopAndJoin raises
 * exitFlag, wakes the thread and joins it, so func must watch that flag.
 */
#include "smp/thread.h"

#include "base/logger.h"

std::atomic<int> Thread::countThread{0};

Thread::Thread() : id(countThread++) {}

Thread::~Thread() {
    // Derived objects stop their thread before they are destroyed; this only
    // covers a thread that was never asked to end.
    stopAndJoin();
}

void* Thread::funcThread(void* self) {
    static_cast<Thread*>(self)->func();
    return nullptr;
}

bool Thread::create() {
    // Clears the flag a previous stopAndJoin left set, or a restarted thread would end at once.
    exitFlag = false;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    size_t stackSize = 0;
    if (pthread_attr_getstacksize(&attr, &stackSize) != 0) Logger::warning() << "unable to get thread stack limit";
    if (pthread_attr_setstacksize(&attr, 8388608) != 0) Logger::warning() << "unable to set thread stack limit";
    const int rc = pthread_create(&handle, &attr, &Thread::funcThread, this);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        Logger::error() << "Thread " << id << " creation error : " << rc;
        created = false;
        return false;
    }
    created = true;
    return true;
}

void Thread::stopAndJoin() {
    // Makes repeated calls harmless, as each destructor in the hierarchy calls this.
    if (!created) return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        exitFlag = true;
    }
    wakeUp.notify_all();
    pthread_join(handle, nullptr);
    created = false;
}
