// Loading a preset by name from a file holding the input, as the library and a learned step do,
// then every rewrite of it: its favourite mark, a stored slot and a rename.

#include "core/KRProcessor.h"
#include "core/KRXmlFile.h"
#include "fuzz/KRFuzzSupport.h"
#include "library/KRLibraryManager.h"
#include "ui/toolkit/KRPopupController.h"

#include <string>

namespace
{
/** Whether a popup of the type was shown since the last call; every popup is closed. */
bool shown(KRPopupController& popups, KRPopupType type)
{
    bool found = false;

    for (const auto& p : popups.popups)
        found = found || p->type == type;

    while (!popups.popups.empty())
        popups.removeWithType(popups.popups.back()->type, 0);

    return found;
}

/** A file's bytes. (juce::MemoryBlock compares two empty blocks by passing null to memcmp.) */
std::string bytesOf(const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    return bytes.isEmpty() ? std::string()
                           : std::string(static_cast<const char*>(bytes.getData()), bytes.getSize());
}

/** After a rewrite: a preset that loaded still loads, from a file its reader takes; a rewrite that
    was refused (presetSaveFailed) left the file as it was. */
void checkRewrite(KRLibraryManager& library, KRPopupController& popups, const juce::String& name,
                  const std::string& before, const char* what)
{
    const auto file = library.getPresetFile(name);

    if (shown(popups, KRPopupType::presetSaveFailed))
    {
        if (bytesOf(file) != before)
            KRFuzz::fail(what);

        return;
    }

    library.loadPresetWithName(name);

    if (KRXmlFile::read(file) == nullptr || shown(popups, KRPopupType::presetLoadFailed))
        KRFuzz::fail(what);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto& processor = KRFuzz::keep<KRProcessor>();
    auto& library = *processor.manager.libraryManager;
    auto& popups = processor.manager.popupController;

    const auto file = library.getPresetFile("Fuzz");
    library.getPresetFile("Fuzz Moved").deleteFile();

    if (!file.getParentDirectory().createDirectory() || !file.replaceWithData(data, size))
        KRFuzz::fail("could not write the input");

    library.loadPresetWithName("Fuzz");

    if (shown(popups, KRPopupType::presetLoadFailed))
    {
        // Nothing rewrites a file it cannot read.
        library.setPresetFavorite("Fuzz");

        if (bytesOf(file) != std::string(reinterpret_cast<const char*>(data), size))
            KRFuzz::fail("a preset that did not load was rewritten");

        shown(popups, KRPopupType::presetSaveFailed);
        return 0;
    }

    // Marking it a favourite reads the file and writes it again: its mark turns over.
    const auto wasFavourite = library.isPresetFavorite("Fuzz");
    auto before = bytesOf(file);
    library.setPresetFavorite("Fuzz");
    checkRewrite(library, popups, "Fuzz", before, "a preset no longer loads once marked a favourite");

    if (bytesOf(file) != before && library.isPresetFavorite("Fuzz") == wasFavourite)
        KRFuzz::fail("a favourite mark did not turn over");

    // Storing a slot writes the slots into the loaded preset's file.
    before = bytesOf(file);
    library.quickPresetClicked((juce::uint8)(size % KRLibraryManager::numQuickPresets));
    checkRewrite(library, popups, "Fuzz", before, "a preset no longer loads once a slot is stored");

    // A rename rewrites the file under its new name.
    library.updatePresetList();
    before = bytesOf(file);
    library.renamePreset(library.presetNames.indexOf("Fuzz"), "Fuzz Moved");
    checkRewrite(library, popups, library.getPresetFile("Fuzz Moved").existsAsFile() ? "Fuzz Moved" : "Fuzz",
                 before, "a preset no longer loads once renamed");

    // What the library posts for later is delivered now and then, so that nothing piles up.
    static int runs = 0;

    if (++runs % 256 == 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);

    return 0;
}
