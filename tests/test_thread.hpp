// A thread of a test program, on the platform's own threads: std::thread,
// or on Windows CreateThread (ondrivo.dll and the tests are built with GCC's
// win32 thread model, whose C++ runtime has no std::thread before GCC 13).
#pragma once

#include <functional>
#include <memory>

class TestThread {
public:
    // Starts `body` on a new thread.
    explicit TestThread(std::function<void()> body);
    TestThread(TestThread&&) noexcept;
    TestThread& operator=(TestThread&&) = delete;
    ~TestThread();  // joins the thread if join() was not called

    void join();

private:
    struct Native;
    std::unique_ptr<Native> native_;
};
