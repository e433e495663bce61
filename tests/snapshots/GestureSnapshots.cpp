#include "engine/KRMidiMappingsManager.h"
#include "snapshots/KRShownEditor.h"
#include "ui/panels/KRMidiOutPanel.h"
#include "ui/panels/KRSequencerPanel.h"
#include "ui/panels/KRSettingsPanel.h"

namespace
{
/** A part of a picture, drawn larger, so that single pixels can be seen. */
class Magnified : public juce::Component
{
public:
    Magnified(const juce::Image& source, juce::Rectangle<int> area, int factor)
        : part(source.getClippedImage(area)), scale(factor)
    {
    }

    void paint(juce::Graphics& g) override
    {
        g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed(part, juce::AffineTransform::scale((float)scale));
    }

    juce::Image part;
    int scale;
};

/** The menu window JUCE shows inside the editor, or nullptr. */
juce::Component* menuWindowIn(juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (child->getName() == "menu" && child->isVisible())
            return child;
    return nullptr;
}

/** Saves a menu open in the editor, and its top left corner with what lies around it, enlarged. */
void saveMenu(KRSnapshots::Context& context, KRShownEditor& shown, const juce::String& name)
{
    shown.snap(context, name);

    auto& editor = *shown.editor;
    if (auto* menu = menuWindowIn(editor))
    {
        const auto picture = editor.createComponentSnapshot(editor.getLocalBounds());
        Magnified corner(picture, {menu->getX() - 6, menu->getY() - 6, 24, 24}, 12);
        context.save(corner, name + "-corner-x12", 24 * 12, 24 * 12);
    }
    context.closeMenus();
}

// The smallest editor of monitors from 768 to 2160 pixels high, with the pages whose captions are
// longest; at +20 % text no caption may show cut.
void drawSmallest(KRSnapshots::Context& context)
{
    for (const auto monitor : {768, 924, 1200, 1460, 2160})
    {
        const auto height = KREditor::minimumSizeFor(monitor).getHeight();
        for (const auto page : {KRExtraPanel::midiOut, KRExtraPanel::settings})
        {
            const bool midiOut = page == KRExtraPanel::midiOut;
            const auto name =
                "editor-smallest-of-" + juce::String(monitor) + (midiOut ? "-midi-out" : "-settings");
            KRShownEditor shown(height, page);
            shown.save(context, name);

            // The captions, enlarged pixel by pixel.
            auto& editor = *shown.editor;
            const auto pageArea =
                midiOut ? editor.midiOutPanel->getBounds() : editor.settingsPanel->getBounds();
            const auto area = midiOut ? pageArea.withTrimmedTop(pageArea.getHeight() / 3)
                                      : pageArea.withWidth(pageArea.getWidth() / 2);
            Magnified captions(editor.createComponentSnapshot(editor.getLocalBounds()), area, 3);
            context.save(captions, name + "-x3", area.getWidth() * 3, area.getHeight() * 3);
        }
    }
}

const KRSnapshots::Registration smallestScene("editor-smallest", drawSmallest);

const KRSnapshots::Registration typingScene(
    "editor-typing",
    [](KRSnapshots::Context& context)
    {
        // A MIDI range value being typed: only the typed text shows, not the old value around it.
        KRShownEditor shown(800, KRExtraPanel::midiOut);
        auto& out = shown.instance.manager.midiOut;
        out.setActive(0, true);
        out.setMinRange(0, 20);
        out.setMaxRange(0, 100);
        KRMessageLoop::runUntilIdle();
        auto& slider = *shown.editor->midiOutPanel->rows[0].minSlider;
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(child))
            {
                // Opened, drawn, then typed into, as the user does.
                label->showEditor();
                KRMessageLoop::runUntilIdle();
                if (auto* editor = label->getCurrentTextEditor())
                    editor->insertTextAtCaret("5");
            }
        shown.save(context, "editor-typing-midi-range");
        Magnified range(
            shown.editor->createComponentSnapshot(shown.editor->getLocalBounds()),
            shown.editor->getLocalArea(&slider, slider.getLocalBounds().expanded(slider.getWidth(), 10)), 4);
        context.save(range, "editor-typing-midi-range-x4", range.part.getWidth() * 4,
                     range.part.getHeight() * 4);
    });

const KRSnapshots::Registration
    menusScene("editor-menus",
               [](KRSnapshots::Context& context)
               {
                   // The learn menu, a settings list and a list of the default look, on a desktop without a
                   // compositing manager (the virtual display): the menu windows are opaque there.
                   {
                       KRShownEditor shown(800);
                       KRMessageLoop::runUntilIdle();
                       auto& link = *shown.editor->sequencerPanel->linkButton;
                       const auto centre = link.getLocalBounds().getCentre().toFloat();
                       juce::Desktop::setMousePosition(link.localPointToGlobal(centre).roundToInt());
                       KRX11::dispatchPendingEvents(*shown.editor);
                       shown.editor->globalMouseListener.showPopupForComponent(
                           KRUiTest::mouseAt(link, centre, KRUiTest::rightButton));
                       saveMenu(context, shown, "editor-menus-learn");
                   }
                   {
                       KRShownEditor shown(800, KRExtraPanel::settings);
                       KRMessageLoop::runUntilIdle();
                       shown.editor->settingsPanel->mapChannelBox->showPopup();
                       saveMenu(context, shown, "editor-menus-settings-list");
                   }
                   {
                       KRShownEditor shown(800);
                       juce::ComboBox plainBox;
                       plainBox.addItemList({"First", "Second", "Third"}, 1);
                       shown.editor->addAndMakeVisible(plainBox);
                       plainBox.setBounds(420, 330, 180, 30);
                       KRMessageLoop::runUntilIdle();
                       plainBox.showPopup();
                       saveMenu(context, shown, "editor-menus-default-look-list");
                   }
               });

const KRSnapshots::Registration beforeAudioScene("editor-before-audio",
                                                 [](KRSnapshots::Context& context)
                                                 {
                                                     // No block has run: no step is drawn playing.
                                                     KRShownEditor shown(800);
                                                     shown.save(context, "editor-before-audio");
                                                 });
} // namespace
