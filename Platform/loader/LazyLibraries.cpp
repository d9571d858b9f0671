#include "loader/LazyLibraries.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

// The tables the plug-in's generated entries define; absent (null) in programs that link the
// libraries themselves.
extern "C"
{
extern void* q3_lazy_slots[] __attribute__((weak, visibility("hidden")));
extern const unsigned q3_lazy_symbol_count __attribute__((weak, visibility("hidden")));
extern const unsigned q3_lazy_symbol_library[] __attribute__((weak, visibility("hidden")));
extern const unsigned q3_lazy_library_count __attribute__((weak, visibility("hidden")));
extern const char* const q3_lazy_symbol_names[] __attribute__((weak, visibility("hidden")));
extern const char* const q3_lazy_library_names[] __attribute__((weak, visibility("hidden")));

// Called by a generated entry on its first call: the real address of symbol `index`.
void* q3_lazy_bind(unsigned index) __attribute__((visibility("hidden")));
}

namespace LazyLibraries
{

namespace
{

std::once_flag gOnce;
bool gLoaded = false;
std::string gFailure;

// Opens every library and points every entry's slot at its function. The slots are written before
// call_once returns, and an entry that still reads its first target comes here and waits for that.
void openAll()
{
    if (&q3_lazy_symbol_count == nullptr)
    {
        gLoaded = true;
        return;
    }
    void* handles[64] = {};
    if (q3_lazy_library_count > sizeof handles / sizeof handles[0])
    {
        gFailure = "too many lazily loaded libraries";
        return;
    }
    for (unsigned i = 0; i < q3_lazy_library_count; ++i)
    {
        // kept open for the life of the process: the editor may open again
        handles[i] = dlopen(q3_lazy_library_names[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i])
        {
            const char* why = dlerror();
            gFailure = std::string(q3_lazy_library_names[i]) + ": " + (why ? why : "cannot be opened");
            return;
        }
    }
    for (unsigned i = 0; i < q3_lazy_symbol_count; ++i)
    {
        void* address = dlsym(handles[q3_lazy_symbol_library[i]], q3_lazy_symbol_names[i]);
        if (!address)
        {
            gFailure = std::string(q3_lazy_library_names[q3_lazy_symbol_library[i]]) + " lacks " + q3_lazy_symbol_names[i];
            return;
        }
        __atomic_store_n(&q3_lazy_slots[i], address, __ATOMIC_RELEASE);
    }
    gLoaded = true;
}

} // namespace

bool load()
{
    std::call_once(gOnce, openAll);
    return gLoaded;
}

std::string failure()
{
    load();
    return gFailure;
}

} // namespace LazyLibraries

void* q3_lazy_bind(unsigned index)
{
    if (!LazyLibraries::load())
    {
        // a caller that did not check first: nothing sensible can run in the function's place
        std::fprintf(stderr, "a library loaded on first use could not be opened (%s)\n", LazyLibraries::failure().c_str());
        std::abort();
    }
    return __atomic_load_n(&q3_lazy_slots[index], __ATOMIC_ACQUIRE);
}
