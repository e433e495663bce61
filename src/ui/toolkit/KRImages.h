#pragma once

#include <JuceHeader.h>

#include <memory>
#include <unordered_map>

/** Every embedded SVG and PNG image as a drawable, built once per process on first use.

    Images are found by key: the resource name without its four-character suffix ("warning_svg"
    is served as "warning"). The pages also read the fixed drawables below directly; each is an
    object of its own, separate from the map's drawable of the same key, so a page may hand one
    to a button without sharing it with another page. Nothing changes after construction, and
    no user modifies a drawable it reads (users copy or draw them).
*/
class KRImages
{
public:
    /** The process-wide instance, built on first use (thread-safe). */
    static KRImages& images();

    /** The drawable for a key, or nullptr when no image has that key. Not owned by the caller. */
    juce::Drawable* get(const juce::String& key) const;

    std::unordered_map<juce::String, std::unique_ptr<juce::Drawable>> map;

    //==============================================================================
    // Fixed drawables, named after their keys; a key several pages need has numbered copies.
    std::unique_ptr<juce::Drawable> backdef, backon;
    std::unique_ptr<juce::Drawable> bypassdef, bypassclicked;
    std::unique_ptr<juce::Drawable> close, closeDown;
    std::unique_ptr<juce::Drawable> Ostinel_complexity_slider_background_off,
        Ostinel_complexity_slider_background_on;
    std::unique_ptr<juce::Drawable> geardef, gearon;
    std::unique_ptr<juce::Drawable> densityonoffoff, densityonoffoff2;
    std::unique_ptr<juce::Drawable> densityonoffon, densityrandomizeon, filteronoffon;
    std::unique_ptr<juce::Drawable> dicedef, dicedef2;
    std::unique_ptr<juce::Drawable> diceon;
    std::unique_ptr<juce::Drawable> emailoff, emailon, forumoff, forumon, pdfoff, pdfon, support__off,
        support_on, weboff, webon, youtubeoff, youtube__on;
    std::unique_ptr<juce::Drawable> favoritedefault51422188F99A6, favoriteon5142218FF7D84;
    std::unique_ptr<juce::Drawable> SINEOFF, SINEON, SQUAREOFF, SQUAREON, flowSwitchOFF, flowSwitchON;
    std::unique_ptr<juce::Drawable> forwarddef, forwardon, pingpongdef, pingpongon;
    std::unique_ptr<juce::Drawable> infinityoff, infinityon, LeftArrow_OFF, LeftArrow_ON, RightArrow_OFF,
        RightArrow_ON;
    std::unique_ptr<juce::Drawable> infodef, infoon, mididefault, midiclicked, menudotsdefault23037048F99A6,
        menu_on, save_default, save_on, undodefault, redodef, logo;
    std::unique_ptr<juce::Drawable> lockdef, lockon;
    std::unique_ptr<juce::Drawable> nounback15486778F99A6, nounback15486778F99A61;
    std::unique_ptr<juce::Drawable> instantdef, instantclicked, remixdef, remixon;
    std::unique_ptr<juce::Drawable> resetdef, resetdef2, resetdef3, resetdef4, resetdef5;
    std::unique_ptr<juce::Drawable> reset_on;
    std::unique_ptr<juce::Drawable> playSYNC4286312BE07D, nounstop4286312BE07D;
    std::unique_ptr<juce::Drawable> Kerrowan_Logo_8f99a6_;

private:
    KRImages();

    JUCE_DECLARE_NON_COPYABLE(KRImages)
};
