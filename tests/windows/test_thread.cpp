// TestThread on CreateThread.
#include <windows.h>

#include <cstdlib>

#include "tests/test_thread.hpp"

// Heap-held so the body's address given to the new thread stays fixed.
struct TestThread::Native {
    std::function<void()> body;
    HANDLE handle = nullptr;
};

namespace {

DWORD WINAPI run(void* body) {
    (*static_cast<std::function<void()>*>(body))();
    return 0;
}

}  // namespace

TestThread::TestThread(std::function<void()> body) : native_(new Native{std::move(body)}) {
    native_->handle = CreateThread(nullptr, 0, run, &native_->body, 0, nullptr);
    // A thread that fails to start aborts the process.
    if (!native_->handle) std::abort();
}

TestThread::TestThread(TestThread&&) noexcept = default;

TestThread::~TestThread() {
    if (native_ && native_->handle) join();
}

void TestThread::join() {
    WaitForSingleObject(native_->handle, INFINITE);
    CloseHandle(native_->handle);
    // Cleared so the destructor won't wait on or close it again.
    native_->handle = nullptr;
}
