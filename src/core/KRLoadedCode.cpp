#include "core/KRLoadedCode.h"

#include <JuceHeader.h>

#if !JUCE_WINDOWS
#include <dlfcn.h>
#endif

void KRLoadedCode::keepForTheRestOfTheProcess()
{
#if !JUCE_WINDOWS
    // Opening the file this function lives in once more, with RTLD_NODELETE, keeps it mapped when
    // the host closes it: the reference taken here is never given back.
    static const bool kept = []
    {
        Dl_info info;
        return dladdr(reinterpret_cast<void*>(&keepForTheRestOfTheProcess), &info) != 0 &&
               info.dli_fname != nullptr &&
               dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }();
    juce::ignoreUnused(kept);
#endif
}
