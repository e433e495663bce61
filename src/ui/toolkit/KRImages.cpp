/*
 * Turns every embedded image resource into a drawable, once per process: images() builds a single
 * function-local instance on first call. The constructor fills the map from the whole resource
 * list, then fills each named member through a second table, decoding that member's resource
 * again. get() only reads the map. Because the member drawables come from separate decoding calls,
 * none of them is shared with the map or with another member.
 */
#include "ui/toolkit/KRImages.h"

#include "KRBinaryDataImages.h"

namespace
{
// Asks the generated resource table for the bytes behind a name; the lookup fills size. A name
// with no resource gives an empty pointer instead of a decode attempt.
std::unique_ptr<juce::Drawable> createDrawable(const juce::String& resourceName)
{
    int size = 0;
    auto* data = KRBinaryDataImages::getNamedResource(resourceName.toRawUTF8(), size);
    if (data == nullptr)
        return {};
    return juce::Drawable::createFromImageData(data, (size_t)size);
}
} // namespace

KRImages& KRImages::images()
{
    static KRImages instance;
    return instance;
}

KRImages::KRImages()
{
    // Only names ending in "_svg" or "_png", in any letter case, get a map entry. For example,
    // "logo_PNG" passes the check and is stored under "logo".
    for (int i = 0; i < KRBinaryDataImages::namedResourceListSize; ++i)
    {
        const juce::String name(KRBinaryDataImages::namedResourceList[i]);
        const auto suffix = name.getLastCharacters(4);
        if (!suffix.equalsIgnoreCase("_svg") && !suffix.equalsIgnoreCase("_png"))
            continue;

        // A later image with the same key replaces the earlier one.
        map[name.dropLastCharacters(4)] = createDrawable(name);
    }

    // Each entry binds a reference to one member slot together with its resource name. One loop
    // can then assign through the reference and fill the member itself.
    struct Fixed
    {
        std::unique_ptr<juce::Drawable>& slot;
        const char* resource;
    };
    // Several slots name the same resource, such as dicedef and dicedef2, or resetdef through
    // resetdef5. Each slot still gets a drawable of its own, because each entry makes its own
    // createDrawable call.
    const Fixed fixed[] = {
        {backdef, "backdef_svg"},
        {backon, "backon_svg"},
        {bypassdef, "bypassdef_svg"},
        {bypassclicked, "bypassclicked_svg"},
        {close, "close_svg"},
        {closeDown, "closeDown_svg"},
        {Ostinel_complexity_slider_background_off, "Ostinel_complexity_slider_background_off_svg"},
        {Ostinel_complexity_slider_background_on, "Ostinel_complexity_slider_background_on_svg"},
        {geardef, "geardef_svg"},
        {gearon, "gearon_svg"},
        {densityonoffoff, "densityonoffoff_svg"},
        {densityonoffoff2, "densityonoffoff_svg"},
        {densityonoffon, "densityonoffon_svg"},
        {densityrandomizeon, "densityrandomizeon_svg"},
        {filteronoffon, "filteronoffon_svg"},
        {dicedef, "dicedef_svg"},
        {dicedef2, "dicedef_svg"},
        {diceon, "diceon_svg"},
        {emailoff, "emailoff_svg"},
        {emailon, "emailon_svg"},
        {forumoff, "forumoff_svg"},
        {forumon, "forumon_svg"},
        {pdfoff, "pdfoff_svg"},
        {pdfon, "pdfon_svg"},
        {support__off, "support__off_svg"},
        {support_on, "support_on_svg"},
        {weboff, "weboff_svg"},
        {webon, "webon_svg"},
        {youtubeoff, "youtubeoff_svg"},
        {youtube__on, "youtube__on_svg"},
        {favoritedefault51422188F99A6, "favoritedefault51422188F99A6_svg"},
        {favoriteon5142218FF7D84, "favoriteon5142218FF7D84_svg"},
        {SINEOFF, "SINEOFF_svg"},
        {SINEON, "SINEON_svg"},
        {SQUAREOFF, "SQUAREOFF_svg"},
        {SQUAREON, "SQUAREON_svg"},
        {flowSwitchOFF, "flowSwitchOFF_svg"},
        {flowSwitchON, "flowSwitchON_svg"},
        {forwarddef, "forwarddef_svg"},
        {forwardon, "forwardon_svg"},
        {pingpongdef, "pingpongdef_svg"},
        {pingpongon, "pingpongon_svg"},
        {infinityoff, "infinityoff_svg"},
        {infinityon, "infinityon_svg"},
        {LeftArrow_OFF, "LeftArrow_OFF_svg"},
        {LeftArrow_ON, "LeftArrow_ON_svg"},
        {RightArrow_OFF, "RightArrow_OFF_svg"},
        {RightArrow_ON, "RightArrow_ON_svg"},
        {infodef, "infodef_svg"},
        {infoon, "infoon_svg"},
        {mididefault, "mididefault_svg"},
        {midiclicked, "midiclicked_svg"},
        {menudotsdefault23037048F99A6, "menudotsdefault23037048F99A6_svg"},
        {menu_on, "menu_on_svg"},
        {save_default, "save_default_svg"},
        {save_on, "save_on_svg"},
        {undodefault, "undodefault_svg"},
        {redodef, "redodef_svg"},
        {logo, "logo_svg"},
        {lockdef, "lockdef_svg"},
        {lockon, "lockon_svg"},
        {nounback15486778F99A6, "nounback15486778F99A6_svg"},
        {nounback15486778F99A61, "nounback15486778F99A61_svg"},
        {instantdef, "instantdef_svg"},
        {instantclicked, "instantclicked_svg"},
        {remixdef, "remixdef_svg"},
        {remixon, "remixon_svg"},
        {resetdef, "resetdef_svg"},
        {resetdef2, "resetdef_svg"},
        {resetdef3, "resetdef_svg"},
        {resetdef4, "resetdef_svg"},
        {resetdef5, "resetdef_svg"},
        {reset_on, "reset_on_svg"},
        {playSYNC4286312BE07D, "playSYNC4286312BE07D_svg"},
        {nounstop4286312BE07D, "nounstop4286312BE07D_svg"},
        {Kerrowan_Logo_8f99a6_, "Kerrowan_Logo_8f99a6__svg"},
    };
    // Each slot is decoded afresh here. A resource that is missing leaves that slot null.
    for (const auto& f : fixed)
        f.slot = createDrawable(f.resource);
}

// Returns a borrowed pointer, or nullptr for an unknown key.
juce::Drawable* KRImages::get(const juce::String& key) const
{
    auto found = map.find(key);
    return found != map.end() ? found->second.get() : nullptr;
}
