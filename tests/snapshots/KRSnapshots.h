#pragma once

#include <JuceHeader.h>

#include <functional>

/** Scenes of the snapshot program: each draws components into PNG files to be looked at.

    A source file in this folder registers its scenes with a static Registration; the program runs
    every scene once per text size (+0 % and +20 %), with KRGlobalSettingsManager set accordingly,
    and writes the pictures into the folder given on its command line:

        static const KRSnapshots::Registration scene("toolkit-demo", [](KRSnapshots::Context& context) {
            Demo demo;
            context.save(demo, "toolkit-demo", 600, 400);
        });

    A scene reports a failure by throwing; the program then exits with an error.
*/
namespace KRSnapshots
{
class Context
{
public:
    Context(juce::File folderToUse, int extraFontHeightInUse);

    /** Sizes the component, draws it with its children at the given scale and writes
        "<name>_text+<extra>.png". Returns the picture as written. */
    juce::Image save(juce::Component& component, const juce::String& name, int width, int height,
                     float scale = 1.0f);

    /** Closes every open pop-up menu and lets the message loop delete it. */
    void closeMenus();

    /** The text enlargement in percent this run uses. */
    const int extraFontHeight;

private:
    const juce::File folder;
};

using Scene = std::function<void(Context&)>;

/** Adds a scene to the program; declare one as a static object per scene. Scenes run in name order. */
struct Registration
{
    Registration(const char* name, Scene scene);
};
} // namespace KRSnapshots
