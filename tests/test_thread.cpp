// TestThread on std::thread.
#include "tests/test_thread.hpp"

#include <thread>

struct TestThread::Native {
    std::thread thread;
};

// The thread starts running body before the constructor returns.
TestThread::TestThread(std::function<void()> body) : native_(new Native{std::thread(std::move(body))}) {}

TestThread::TestThread(TestThread&&) noexcept = default;

TestThread::~TestThread() {
    // Skips a moved-from object, whose native_ is null, and a thread already joined by join().
    if (native_ && native_->thread.joinable()) native_->thread.join();
}

void TestThread::join() { native_->thread.join(); }
