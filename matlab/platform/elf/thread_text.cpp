// The last-error store of libondrivo.so (and of the Python module, which
// links the C interface in).
//
// The two pointers are in static thread-local storage of the initial-exec
// model, which the loader sets aside for every thread when the library is
// loaded: no allocation and no destructor registration at a thread's first
// call. The owned string is released at thread exit by a pthread key's
// destructor; the library is linked with -z nodelete, so that destructor is
// never unmapped while a thread that outlives a dlclose still needs it.
#include "matlab/thread_text.hpp"

#include <pthread.h>

#include <new>

namespace ondrivo::c_text {

__attribute__((tls_model("initial-exec"))) constinit thread_local Slot slot = {"", nullptr};

namespace {

pthread_key_t owned_key;
pthread_once_t owned_key_once = PTHREAD_ONCE_INIT;
bool owned_key_ready = false;

void release_owned(void* text) noexcept { delete static_cast<std::string*>(text); }

void create_owned_key() noexcept { owned_key_ready = pthread_key_create(&owned_key, release_owned) == 0; }

}  // namespace

const char* fixed_text() noexcept { return slot.fixed; }

std::string* owned_text() noexcept {
    Slot& mine = slot;
    if (mine.owned) return mine.owned;
    pthread_once(&owned_key_once, create_owned_key);
    if (!owned_key_ready) return nullptr;
    auto* text = new (std::nothrow) std::string();
    if (!text) return nullptr;
    if (pthread_setspecific(owned_key, text) != 0) {
        delete text;
        return nullptr;
    }
    mine.owned = text;
    return text;
}

}  // namespace ondrivo::c_text
