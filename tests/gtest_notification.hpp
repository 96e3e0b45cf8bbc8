// GoogleTest's Notification, for a C++ runtime without std::mutex (GCC 12's
// win32 thread model, which the Windows build uses): GoogleTest 1.12 builds
// it on std::mutex and std::condition_variable. Included ahead of every unit
// of GoogleTest and of the suites, with GTEST_HAS_NOTIFICATION_ set. Only
// GoogleTest's own thread helper waits on it, and none of the suites use
// that helper, so a wait that spins is enough.
#pragma once

#include <atomic>

namespace testing {
namespace internal {

class Notification {
public:
    Notification() = default;
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify() { notified_.store(true, std::memory_order_release); }
    void WaitForNotification() {
        while (!notified_.load(std::memory_order_acquire)) {
        }
    }

private:
    std::atomic<bool> notified_{false};
};

}  // namespace internal
}  // namespace testing
