// Loading a preset by name from a file holding the input, as the library and a learned step do.

#include "core/KRProcessor.h"
#include "fuzz/KRFuzzSupport.h"
#include "library/KRLibraryManager.h"
#include "ui/toolkit/KRPopupController.h"

namespace
{
bool loadFailed(KRPopupController& popups)
{
    bool failed = false;

    for (const auto& p : popups.popups)
        failed = failed || p->type == KRPopupType::presetLoadFailed;

    while (!popups.popups.empty())
        popups.removeWithType(popups.popups.back()->type, 0);

    return failed;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto& processor = KRFuzz::keep<KRProcessor>();
    auto& library = *processor.manager.libraryManager;
    auto& popups = processor.manager.popupController;

    const auto file = library.getPresetFile("Fuzz");

    if (!file.getParentDirectory().createDirectory() || !file.replaceWithData(data, size))
        KRFuzz::fail("could not write the input");

    library.loadPresetWithName("Fuzz");
    const auto loaded = !loadFailed(popups);

    // Marking it a favourite reads the file and writes it again: a preset that loaded must still
    // load afterwards, its mark turned over.
    const auto wasFavourite = library.isPresetFavorite("Fuzz");
    library.setPresetFavorite("Fuzz");
    const auto isFavourite = library.isPresetFavorite("Fuzz");
    library.loadPresetWithName("Fuzz");

    if (loaded && (loadFailed(popups) || isFavourite == wasFavourite))
        KRFuzz::fail("a preset that loaded no longer loads, or keeps its mark, once marked a favourite");

    loadFailed(popups);

    // What the library posts for later is delivered now and then, so that nothing piles up.
    static int runs = 0;

    if (++runs % 256 == 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);

    return 0;
}
