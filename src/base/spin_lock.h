#pragma once

#include <atomic>
#include <thread>

// Tells the processor that the thread is spinning in a wait loop.
inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// A lock for critical sections of a few hundred instructions that several
// threads take at once: a waiter spins on a read of the flag instead of
// sleeping in the kernel, whose wake-up costs more than the section. After a
// burst of spins it yields the processor, for more threads than cores.
class SpinLock {
public:
    void lock() {
        while (locked.exchange(true, std::memory_order_acquire)) {
            for (int spins = 0; locked.load(std::memory_order_relaxed); spins++) {
                cpuRelax();
                if (spins >= 256) {
                    std::this_thread::yield();
                    spins = 0;
                }
            }
        }
    }
    bool try_lock() {
        return !locked.load(std::memory_order_relaxed) && !locked.exchange(true, std::memory_order_acquire);
    }
    void unlock() { locked.store(false, std::memory_order_release); }

private:
    std::atomic<bool> locked{false};
};
