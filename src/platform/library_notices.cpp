#include "platform/library_notices.h"

#include <dlfcn.h>

namespace {

// ALSA's error handler type: file, line, function, error code, printf format.
typedef void (*AlsaErrorHandler)(const char*, int, const char*, int, const char*, ...);
typedef int (*SetAlsaErrorHandler)(AlsaErrorHandler);

void drop_alsa_notice(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void quiet_alsa_notices() {
    // The sound drivers load the library themselves (Allegro's ALSA module,
    // SDL at run time); it is one library per process, so the handler set
    // here serves them too. The handle stays open: the library must not be
    // unloaded with our handler in it. Without ALSA there is nothing to quiet.
    void* alsa = dlopen("libasound.so.2", RTLD_NOW);
    if (!alsa) return;
    auto set_handler = reinterpret_cast<SetAlsaErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set_handler) set_handler(drop_alsa_notice);
}
