#include "core/ocr/engine_thread_limit.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

void RestartWithEngineThreadLimit(char **argv)
{
    const char *limit = std::getenv("OMP_THREAD_LIMIT");
    if (limit && std::strcmp(limit, "1") == 0)
        return;
    if (::setenv("OMP_THREAD_LIMIT", "1", 1) != 0)
        return;
    // Not loaded yet (a program that loads the engine later, with a module): it will read the
    // variable when it is loaded.
    if (void *runtime = ::dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD)) {
        ::dlclose(runtime);
    } else {
        return;
    }
    ::execv("/proc/self/exe", argv);
    // No /proc: the program by the name it was started with.
    if (argv && argv[0])
        ::execvp(argv[0], argv);
}
