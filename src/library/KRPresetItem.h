#pragma once

#include <JuceHeader.h>

#include "ui/toolkit/KRDrawableButton.h"

#include <memory>

/** One row of the preset list: the preset's name, which is also its rename field, and the
    favourite, rename and delete buttons (factory rows show only the name and the favourite).

    The row takes no clicks itself, so clicks on the name reach the list box (selection, double
    click). The list fills it in and gives it its callbacks at every refresh. [message thread]
*/
class KRPresetItem : public juce::Component
{
public:
    KRPresetItem();
    ~KRPresetItem() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** Sets the highlight, repainting only when it changes. */
    void setHighlighted(bool shouldBeHighlighted);

    std::unique_ptr<juce::Label> nameLabel;
    std::unique_ptr<KRDrawableButton> editButton;
    std::unique_ptr<KRDrawableButton> deleteButton;
    std::unique_ptr<KRDrawableButton> favoriteButton;
    bool highlighted = false;
    bool isFactory = false;

    /** The preset the row stands for since its last refresh, and the one it stood for when its
        rename field opened: a refresh while the field is open leaves the field alone. */
    juce::String presetName;
    juce::String renamingFrom;

    /** Set while a press on the rename button has just closed the open field. */
    bool closedByButtonPress = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRPresetItem)
};
