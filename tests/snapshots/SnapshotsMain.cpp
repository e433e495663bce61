/*
 * Runs every registered snapshot scene, and each scene writes PNG images of components into one
 * output folder. Registration objects, built during static initialisation, add scenes to a single
 * name-ordered map. main then runs each scene whose name contains the filter twice, once with
 * extra font height 0 and once with 20. Each run gets a fresh Context, which names its files by
 * that height. The exit code is 0 only when no run failed and at least one was drawn.
 */
#include "snapshots/KRSnapshots.h"
#include "support/KRMessageLoop.h"
#include "support/KRScratchHome.h"
#include "ui/toolkit/KRGlobalSettingsManager.h"

#include <iostream>
#include <map>
#include <stdexcept>
#include <string>

namespace
{
std::map<std::string, KRSnapshots::Scene>& scenes()
{
    // A function-local static is built on first call, so Registration objects in other files can
    // fill it whatever their initialisation order.
    static std::map<std::string, KRSnapshots::Scene> all;
    return all;
}
} // namespace

namespace KRSnapshots
{
Registration::Registration(const char* name, Scene scene)
{
    // emplace leaves an existing entry alone, so a second scene under the same name is dropped.
    scenes().emplace(name, std::move(scene));
}

Context::Context(juce::File folderToUse, int extraFontHeightInUse)
    : extraFontHeight(extraFontHeightInUse), folder(std::move(folderToUse))
{
}

juce::Image Context::save(juce::Component& component, const juce::String& name, int width, int height,
                          float scale)
{
    component.setSize(width, height);
    const auto image = component.createComponentSnapshot(component.getLocalBounds(), true, scale);
    // For example, name "toolkit-demo" at extra height 20 gives "toolkit-demo_text+20.png".
    const auto file = folder.getChildFile(name + "_text+" + juce::String(extraFontHeight) + ".png");

    // FileOutputStream appends to an existing file, so the old image is removed first.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;

    if (!out.openedOk() || !png.writeImageToStream(image, out))
        throw std::runtime_error("cannot write " + file.getFullPathName().toStdString());

    return image;
}

void Context::closeMenus()
{
    juce::PopupMenu::dismissAllActiveMenus();
    // Lets the dismissal messages run before the scene goes on or destroys the menu's parent.
    KRMessageLoop::runUntilIdle();
}
} // namespace KRSnapshots

/** Usage: ostinel_snapshots <output folder> [part of a scene name] */
int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: " << argv[0] << " <output folder> [scene filter]\n";
        return 2;
    }

    KRScratchHome home("ostinel-snapshots");
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    const juce::String filter = argc > 2 ? argv[2] : "";

    if (!folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    int failures = 0, written = 0;
    {
        // Scoped so the GUI system shuts down before DeletedAtShutdown objects are removed below.
        juce::ScopedJuceInitialiser_GUI juce;

        for (const auto extra : {0, 20})
        {
            KRGlobalSettingsManager::getInstance().extraFontHeight = extra;

            for (const auto& [name, scene] : scenes())
            {
                if (!juce::String(name).contains(filter))
                    continue;

                try
                {
                    KRSnapshots::Context context(folder, extra);
                    scene(context);
                    ++written;
                }
                catch (const std::exception& e)
                {
                    std::cerr << name << " at +" << extra << " %: " << e.what() << "\n";
                    ++failures;
                }
            }
        }
    }
    juce::DeletedAtShutdown::deleteAll();

    std::cout << written << " scene runs drawn into " << folder.getFullPathName() << ", " << failures
              << " failed\n";
    // A run of zero scenes, such as from a filter matching nothing, also fails.
    return failures == 0 && written > 0 ? 0 : 1;
}
