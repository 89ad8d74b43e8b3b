#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

// A platform thread with an 8 MB stack that runs the virtual func().
class Thread {
public:
    Thread();
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the platform thread; false (and an ERROR line) when it fails.
    bool create();
    // Asks the thread to end and joins it; nothing happens if it never started.
    void stopAndJoin();
    virtual void func() {}

    static std::atomic<int> countThread;

    pthread_t handle{};
    int id;
    bool created = false;
    std::condition_variable wakeUp;
    std::mutex mutex;
    std::atomic<bool> exitFlag{false};

private:
    static void* funcThread(void* self);
};
