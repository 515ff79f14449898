/*
 * Loads NSS by name and initialises it without a database, unless it already is; the library stays
 * loaded.
 */
#include "TEngineCrypto.h"

#include <dlfcn.h>

void InitialiseEngineCryptoOnce()
{
    // The static runs the lambda once, even with concurrent callers; a failure is kept too, never
    // retried.
    static const bool bDone = [] {
        void *pNss = ::dlopen("libnss3.so", RTLD_NOW | RTLD_GLOBAL);
        if (pNss == nullptr)
            return false;
        using TIsInitialized = int (*)();
        using TNoDbInit = int (*)(const char *);
        auto pIsInitialized = reinterpret_cast<TIsInitialized>(::dlsym(pNss, "NSS_IsInitialized"));
        auto pNoDbInit = reinterpret_cast<TNoDbInit>(::dlsym(pNss, "NSS_NoDB_Init"));
        if (pIsInitialized == nullptr || pNoDbInit == nullptr)
            return false;
        return pIsInitialized() != 0 || pNoDbInit(nullptr) == 0;  // SECSuccess
    }();
    (void)bDone;
}
