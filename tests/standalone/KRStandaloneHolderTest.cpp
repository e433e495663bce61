#include "standalone/KRStandaloneHolderFixture.h"

#include "core/KRProcessor.h"
#include "engine/KRMidiMappingsManager.h"
#include "engine/KRSequencer.h"
#include "library/KRLibraryManager.h"
#include "standalone/KRDummyAudioType.h"
#include "standalone/KRStandaloneApp.h"
#include "standalone/KRStandaloneWindow.h"
#include "support/KRFileEntries.h"
#include "support/KRFileModesHold.h"
#include "support/KRX11.h"
#include "support/KRWait.h"
#include "ui/panels/KRHeaderPanel.h"
#include "ui/toolkit/KREditor.h"

#include <functional>
#include <optional>
#include <tuple>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

TEST_F(KRStandaloneHolderTest, BuildsAStandaloneProcessorAt44k1With512AndAnEditor)
{
    KRStandaloneHolder holder;

    ASSERT_NE(holder.processor, nullptr);
    EXPECT_EQ(holder.manager, &holder.processor->manager);
    EXPECT_EQ(holder.processor->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    ASSERT_NE(holder.editor, nullptr);
    EXPECT_EQ(holder.processor->getActiveEditor(), holder.editor.get());
    EXPECT_EQ(holder.stateFile, stateFile);

    // The device is opened for output only.
    if (auto* device = holder.deviceManager.getCurrentAudioDevice())
    {
        EXPECT_EQ(device->getActiveInputChannels().countNumberOfSetBits(), 0);
        EXPECT_EQ(device->getActiveOutputChannels().countNumberOfSetBits(), 2);
    }
}

TEST_F(KRStandaloneHolderTest, TheStoredAudioDeviceOpensAgainAndPlays)
{
    writeSettings(KRDummyAudioType::deviceName(2));
    {
        KRStandaloneHolder holder;
        EXPECT_EQ(openDeviceName(holder), KRDummyAudioType::deviceName(2));
        EXPECT_EQ(holder.deviceManager.getCurrentAudioDeviceType(), "Dummy");
        EXPECT_TRUE(playsBlocks(holder));
        EXPECT_EQ(holder.processor->getSampleRate(), KRDummyAudioType::sampleRate);

        // Chosen while running, kept for the next start.
        auto setup = holder.deviceManager.getAudioDeviceSetup();
        setup.outputDeviceName = KRDummyAudioType::deviceName(1);
        EXPECT_TRUE(holder.deviceManager.setAudioDeviceSetup(setup, true).isEmpty());
        holder.saveState();
    }

    KRStandaloneHolder next;
    EXPECT_EQ(openDeviceName(next), KRDummyAudioType::deviceName(1));
}

TEST_F(KRStandaloneHolderTest, AStoredDeviceThatIsGoneOpensTheDefaultOne)
{
    writeSettings("Dummy Output 99");
    KRStandaloneHolder holder;

    // Nothing else offers devices here: the default is the dummy type's first one.
    if (holder.deviceManager.getCurrentAudioDeviceType() == "Dummy")
    {
        EXPECT_EQ(openDeviceName(holder), KRDummyAudioType::deviceName(1));
    }
    EXPECT_NE(openDeviceName(holder), "Dummy Output 99");
}

TEST_F(KRStandaloneHolderTest, WritesTheWholeStateWithSettingsLast)
{
    KRStandaloneHolder holder;
    holder.setMidiOutputDevice({});
    holder.saveState();

    const auto root = juce::parseXML(stateFile);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getTagName(), "kerrowan.ostinel2_State");
    EXPECT_EQ(root->getStringAttribute("pv"), "2.0.2");
    EXPECT_TRUE(root->hasAttribute("editor-h"));
    EXPECT_TRUE(root->hasAttribute("toolTipActive"));
    EXPECT_FALSE(root->hasAttribute("isSync"));
    ASSERT_NE(root->getChildByName("sequencer"), nullptr);
    ASSERT_NE(root->getChildByName("quickPresetsStatus"), nullptr);

    // The mappings and MIDI-output settings live in "Settings" only.
    int mappingsAtTop = 0;
    for (auto* child : root->getChildIterator())
        mappingsAtTop += child->hasTagName("midiMappings") || child->hasTagName("midiOut") ? 1 : 0;
    EXPECT_EQ(mappingsAtTop, 0);

    auto* settings = root->getChildElement(root->getNumChildElements() - 1);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getTagName(), "Settings");
    EXPECT_EQ(settings->getStringAttribute("audio-device"),
              openDeviceName(holder).isEmpty() ? juce::String("DeviceDefault") : openDeviceName(holder));
    juce::StringArray tags;
    for (auto* child : settings->getChildIterator())
    {
        tags.add(child->getTagName());
    }
    EXPECT_EQ(tags, (juce::StringArray{"MIDI-Inputs", "MIDI-Output", "midiMappings", "midiOut"}));
    EXPECT_EQ(settings->getChildByName("MIDI-Output")->getStringAttribute("identifier"), "");
    EXPECT_NE(settings->getChildByName("midiMappings")->getChildByName("MidiMappings"), nullptr);
    EXPECT_TRUE(settings->getChildByName("midiOut")->hasAttribute("ccOut1"));
}

TEST_F(KRStandaloneHolderTest, ANewStartTakesTheSettingsButNotThePatternPresetOrSlots)
{
    juce::String savedSequencer;
    {
        KRStandaloneHolder holder;
        auto& manager = *holder.manager;
        manager.midiMappingsManager->setMidiInputChannel(5);
        manager.midiOut.setCC(0, 9);
        manager.midiOut.setActive(1, true);
        manager.sequencer->setDryWet(0.25, false);
        manager.libraryManager->savePreset("Mine", false);
        manager.libraryManager->quickPresetClicked(3);
        manager.setEditorHeight(600, false);
        holder.saveState();

        ASSERT_EQ(manager.libraryManager->getCurrentPresetName(), "Mine");
        ASSERT_TRUE(manager.libraryManager->getQuickPresetsState()[3].occupied);
        savedSequencer = juce::parseXML(stateFile)->getChildByName("sequencer")->toString();
    }

    KRStandaloneHolder next;
    auto& manager = *next.manager;
    EXPECT_EQ(manager.midiMappingsManager->midiInputChannel, 5);
    EXPECT_EQ(manager.midiOut.outputs[0].cc, 9);
    EXPECT_TRUE(manager.midiOut.outputs[1].active);

    EXPECT_EQ(manager.sequencer->dryWet, 1.0);
    EXPECT_EQ(manager.libraryManager->getCurrentPresetName(), "INIT");
    EXPECT_FALSE(manager.libraryManager->getQuickPresetsState()[3].occupied);
    EXPECT_EQ(manager.editorHeight, 800);

    juce::XmlElement now("now");
    manager.sequencer->saveStateToXml(now.createNewChildElement("sequencer"));
    EXPECT_NE(now.getChildByName("sequencer")->toString(), savedSequencer);
}

TEST_F(KRStandaloneHolderTest, StoredMidiOutputNumbersAreHeldToTheirRange)
{
    // Hand-edited: cut to 8 bits, these would be 159, 252, 251 and 160, saved again at quit.
    writeSettings("DeviceDefault", R"(<midiOut midiOutChannel1="99999" midiOutChannel2="-4" ccOut1="-5"
                                                ccOut2="100000" maxRange2="4294967297"/>)");
    KRStandaloneHolder holder;
    auto& midiOut = holder.manager->midiOut;

    EXPECT_EQ(midiOut.outputs[0].channel.load(), 16);
    EXPECT_EQ(midiOut.outputs[1].channel.load(), 0);
    EXPECT_EQ(midiOut.outputs[0].cc.load(), 0);
    EXPECT_EQ(midiOut.outputs[1].cc.load(), 127);
    EXPECT_EQ(midiOut.outputs[1].maxRange.load(), 127);
}

TEST_F(KRStandaloneHolderTest, NoMidiOutputIsAChoiceThatIsKept)
{
    writeSettings("DeviceDefault", "<MIDI-Output identifier=\"\"/>");
    {
        KRStandaloneHolder holder;
        EXPECT_EQ(holder.midiOutputIdentifier, "");
        EXPECT_EQ(holder.deviceManager.getDefaultMidiOutput(), nullptr);
        holder.saveState();
    }

    const auto root = juce::parseXML(stateFile);
    ASSERT_NE(root, nullptr);
    auto* output = root->getChildByName("Settings")->getChildByName("MIDI-Output");
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->getStringAttribute("identifier"), "");
}

using namespace KRFileEntries;

namespace
{
/** A state file as the program writes it, its MIDI input channel 5. */
juce::String stateWithInputChannel5()
{
    KRStandaloneHolder holder;
    holder.manager->midiMappingsManager->setMidiInputChannel(5);
    holder.saveState();
    return holder.stateFile.loadFileAsString();
}
} // namespace

TEST_F(KRStandaloneHolderTest, AStateFileThatDoesNotReadIsKeptAsideAndToldOfOnce)
{
    const auto written = stateWithInputChannel5();
    ASSERT_TRUE(written.contains("midiInputChannel=\"5\""));
    const auto beside = stateFile.getParentDirectory();

    struct Case
    {
        const char* what;
        std::function<bool()> make;
        bool needsModes = false;
    };
    const Case cases[] = {
        {"no permissions",
         [&] {
             return stateFile.replaceWithText(written) &&
                    ::chmod(stateFile.getFullPathName().toRawUTF8(), 0) == 0;
         },
         true},
        {"5 MB, past the reader's bound",
         [&] {
             return stateFile.replaceWithText(written + "<!--" + juce::String::repeatedString(" ", 5 << 20) +
                                              "-->");
         }},
        {"damaged", [&] { return stateFile.replaceWithText(written.substring(0, written.length() / 2)); }},
        {"another program's", [&] { return stateFile.replaceWithText("<Other midiInputChannel=\"5\"/>"); }},
        {"a link that leads nowhere",
         [&] { return ::symlink("../elsewhere/state.krx", stateFile.getFullPathName().toRawUTF8()) == 0; }},
        {"a FIFO", [&] { return ::mkfifo(stateFile.getFullPathName().toRawUTF8(), 0600) == 0; }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        stateFile.deleteFile();
        ASSERT_TRUE(c.make());
        const auto entry = entryAt(stateFile);
        const auto bytes = bytesOf(stateFile);

        {
            std::optional<KRFileModesHold> modes;
            if (c.needsModes)
            {
                modes.emplace();
                if (!modes->holds(beside))
                {
                    ADD_FAILURE() << "root's capabilities to ignore file modes could not be taken";
                    continue;
                }
            }

            KRStandaloneHolder holder;
            EXPECT_EQ(holder.manager->midiMappingsManager->midiInputChannel, 0) << "the defaults";

            const auto& popups = holder.manager->popupController.popups;
            ASSERT_EQ(popups.size(), 1u);
            EXPECT_EQ(popups[0]->type, KRPopupType::settingsFileUnreadable);
            ASSERT_EQ(keptAside(stateFile).size(), 1);
            EXPECT_EQ(popups[0]->message->getText(),
                      "A settings file could not be read:\r\n\r\n" + stateFile.getFullPathName() +
                          "\r\n\r\nIt is kept as " + keptAside(stateFile)[0].getFileName() +
                          ". The defaults are used instead.");

            holder.saveState();
        }

        // The very entry, with its bytes, under its new name; a new file in its place.
        const auto aside = keptAside(stateFile);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(entryAt(aside[0]), entry);
        EXPECT_EQ(bytesOf(aside[0]), bytes);
        EXPECT_TRUE(stateFile.existsAsFile() && !stateFile.isSymbolicLink());

        // Which the next start reads, saying nothing.
        {
            KRStandaloneHolder next;
            EXPECT_TRUE(next.manager->popupController.popups.empty());
        }
        aside[0].deleteFile();
    }
}

TEST_F(KRStandaloneHolderTest, AStateFileThatCanNeitherBeReadNorRenamedIsLeftAlone)
{
    const auto written = stateWithInputChannel5();
    const auto folder = stateFile.getParentDirectory();
    ASSERT_EQ(::chmod(stateFile.getFullPathName().toRawUTF8(), 0), 0);
    ASSERT_EQ(::chmod(folder.getFullPathName().toRawUTF8(), 0555), 0);
    {
        KRFileModesHold modes;
        if (modes.holds(stateFile.getParentDirectory().getParentDirectory()))
        {
            KRStandaloneHolder holder;
            const auto& popups = holder.manager->popupController.popups;
            ASSERT_EQ(popups.size(), 1u);
            EXPECT_EQ(popups[0]->message->getText(),
                      "A settings file could not be read:\r\n\r\n" + stateFile.getFullPathName() +
                          "\r\n\r\nIt is left as it is and not written over. The defaults are used instead.");
            holder.saveState();
        }
        else
        {
            ADD_FAILURE() << "root's capabilities to ignore file modes could not be taken";
        }
    }
    ASSERT_EQ(::chmod(folder.getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_EQ(::chmod(stateFile.getFullPathName().toRawUTF8(), 0644), 0);

    EXPECT_EQ(stateFile.loadFileAsString(), written);
    EXPECT_TRUE(keptAside(stateFile).isEmpty());
}

TEST_F(KRStandaloneHolderTest, AStateFileThatIsALinkIsWrittenThroughAndStaysALink)
{
    // Kept in a dotfiles folder, linked from where the program looks, relative to the link's folder.
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    const auto kept = home.getChildFile("dotfiles").getChildFile("ostinel-state.krx");
    ASSERT_TRUE(kept.getParentDirectory().createDirectory());
    ASSERT_TRUE(kept.replaceWithText(stateWithInputChannel5()));
    const auto linkText = kept.getRelativePathFrom(stateFile.getParentDirectory());
    ASSERT_TRUE(stateFile.deleteFile());
    ASSERT_EQ(::symlink(linkText.toRawUTF8(), stateFile.getFullPathName().toRawUTF8()), 0);

    {
        KRStandaloneHolder holder;
        EXPECT_EQ(holder.manager->midiMappingsManager->midiInputChannel, 5);
        holder.manager->midiMappingsManager->setMidiInputChannel(7);
        holder.saveState();
    }

    EXPECT_TRUE(stateFile.isSymbolicLink());
    EXPECT_EQ(stateFile.getNativeLinkedTarget(), linkText);
    EXPECT_TRUE(kept.loadFileAsString().contains("midiInputChannel=\"7\""));
    EXPECT_EQ(kept.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles), 1);

    KRStandaloneHolder next;
    EXPECT_EQ(next.manager->midiMappingsManager->midiInputChannel, 7);
    EXPECT_TRUE(next.manager->popupController.popups.empty());
    stateFile.deleteFile();
    kept.getParentDirectory().deleteRecursively();
}

TEST_F(KRStandaloneHolderTest, AStateFileKeepsItsBitsAlsoWhereALinkLeads)
{
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    const auto kept = home.getChildFile("dotfiles").getChildFile("ostinel-state.krx");
    const auto written = stateWithInputChannel5();

    for (const auto throughALink : {false, true})
    {
        for (const mode_t bits : {mode_t(0600), mode_t(0444)})
        {
            SCOPED_TRACE(juce::String(throughALink ? "through a link, " : "") + "bits " +
                         juce::String::formatted("%04o", (unsigned)bits));
            stateFile.deleteFile();
            kept.deleteFile();
            const auto real = throughALink ? kept : stateFile;
            ASSERT_TRUE(real.getParentDirectory().createDirectory());
            ASSERT_TRUE(real.replaceWithText(written));
            if (throughALink)
            {
                ASSERT_EQ(
                    ::symlink(kept.getFullPathName().toRawUTF8(), stateFile.getFullPathName().toRawUTF8()),
                    0);
            }
            ASSERT_EQ(::chmod(real.getFullPathName().toRawUTF8(), bits), 0);

            {
                KRStandaloneHolder holder;
                EXPECT_EQ(holder.manager->midiMappingsManager->midiInputChannel, 5);
                holder.manager->midiMappingsManager->setMidiInputChannel(7);
                holder.saveState();
            }

            EXPECT_TRUE(real.loadFileAsString().contains("midiInputChannel=\"7\""));
            struct stat info = {};
            ASSERT_EQ(::stat(stateFile.getFullPathName().toRawUTF8(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, bits);
            EXPECT_EQ(stateFile.isSymbolicLink(), throughALink);
        }
    }

    stateFile.deleteFile();
    kept.getParentDirectory().deleteRecursively();
}

TEST_F(KRStandaloneHolderTest, IsDeletedCleanWhileTheDevicePlays)
{
    writeSettings(KRDummyAudioType::deviceName(1));
    auto holder = std::make_unique<KRStandaloneHolder>();
    ASSERT_TRUE(playsBlocks(*holder));

    holder.reset();

    // The device was let go whole: the next program opens the same device and it plays.
    KRStandaloneHolder next;
    EXPECT_EQ(openDeviceName(next), KRDummyAudioType::deviceName(1));
    EXPECT_TRUE(playsBlocks(next));
}

namespace
{
/** Runs the message loop, with the window's X events, until the condition holds: for what the X
    server or a window manager does in its own time. */
bool waitFor(KRStandaloneWindow& window, const std::function<bool()>& condition)
{
    return KRWait::until(
        [&]
        {
            KRX11::dispatchPendingEvents(window);
            return condition();
        });
}

/** Shows the program's window and waits for its first paint, until which JUCE sets the window's
    bounds of its own accord; the real pointer and focus, wherever they stand, are kept from it. */
std::unique_ptr<KRStandaloneWindow> showWindow()
{
    auto window = KRStandaloneApp::createWindow("Ostinel 2");
    window->setVisible(true);
    EXPECT_TRUE(waitFor(*window, [&window] { return window->hasBeenPainted(); }))
        << "the window never painted";
    KRX11::keepPointerFromOtherProcesses(*window);
    KRX11::keepFocusFromOtherProcesses(*window);
    KRX11::parkPointerOutside(*window);
    return window;
}

/** The window's content area at the origin: the size it gives the editor. */
juce::Rectangle<int> contentOf(KRStandaloneWindow& window)
{
    return window.getContentComponentBorder().subtractedFrom(window.getLocalBounds()).withZeroOrigin();
}

/** Whether the window gives the editor this size, the editor has it, and the X server has the
    window's size too: by then a window manager has placed the window. */
bool hasSize(KRStandaloneWindow& window, juce::Rectangle<int> size)
{
    const auto onServer = KRX11::screenBoundsOf(window);
    return contentOf(window) == size && window.holder->editor->getLocalBounds() == size &&
           onServer.getWidth() == window.getWidth() && onServer.getHeight() == window.getHeight();
}

/** Waits for a window manager's frame where one runs: the runs under one (twm,
    tests/standalone/under-window-manager.sh) say so in OSTINEL_WINDOW_MANAGER. Without one, the
    window is where JUCE puts it. */
bool framedWhereManaged(KRStandaloneWindow& window)
{
    return std::getenv("OSTINEL_WINDOW_MANAGER") == nullptr ||
           waitFor(window, [&window] { return KRX11::isFramed(window); });
}
} // namespace

TEST_F(KRStandaloneHolderTest, TheWindowShowsTheEditorCentredAndFollowsItsSize)
{
    auto window = showWindow();
    auto* editor = window->holder->editor.get();

    EXPECT_EQ(window->getName(), "Ostinel 2");
    EXPECT_TRUE(window->isOnDesktop());
    EXPECT_TRUE(window->isUsingNativeTitleBar());
    EXPECT_FALSE(window->isResizable());
    EXPECT_EQ(window->getContentComponent(), editor);
    EXPECT_EQ(window->getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasMaximiseButton, 0);
    EXPECT_NE(window->getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasMinimiseButton, 0);
    EXPECT_NE(window->getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasCloseButton, 0);

    const auto content = window->getContentComponentBorder().subtractedFrom(window->getLocalBounds());
    EXPECT_EQ(content.getWidth(), editor->getWidth());
    EXPECT_EQ(content.getHeight(), editor->getHeight());

    const auto centre = window->getBounds().getCentre();
    const auto area =
        juce::Desktop::getInstance().getDisplays().getDisplayForRect(window->getBounds())->userArea;
    EXPECT_NEAR(centre.x, area.getCentreX(), 1);
    EXPECT_NEAR(centre.y, area.getCentreY(), 1);

    // The window follows the editor, once the window system has given it the size, and stays
    // where it is.
    const auto topLeft = window->getPosition();
    editor->setSize(800, 600);
    EXPECT_TRUE(waitFor(*window, [&window] { return contentOf(*window).getWidth() == 800; }));
    EXPECT_EQ(window->getPosition(), topLeft);

    // Deleting the window deletes the holder and with it the editor; the content goes with it.
    juce::Component::SafePointer<juce::Component> shown(editor);
    window.reset();
    EXPECT_EQ(shown.getComponent(), nullptr);
}

// A window manager takes a window in as it shows, at the size and place it has then; what JUCE
// asks for after that races with what the window manager reports back. So the window shows only
// once it has its title bar, size and place, and has painted, since JUCE's first paint of a
// window sets its bounds once more.
TEST_F(KRStandaloneHolderTest, TheWindowShowsOnlyOnceItHasItsSizeAndPlaceAndHasPainted)
{
    auto window = KRStandaloneApp::createWindow("Ostinel 2");

    ASSERT_TRUE(window->isOnDesktop());
    EXPECT_TRUE(window->isUsingNativeTitleBar());
    EXPECT_FALSE(KRX11::isMapped(*window)) << "shown before it was made visible";
    EXPECT_EQ(KRX11::screenBoundsOf(*window), window->getBounds());
    EXPECT_EQ(contentOf(*window), window->holder->editor->getLocalBounds());

    window->setVisible(true);
    EXPECT_TRUE(KRX11::isMapped(*window));
    EXPECT_TRUE(window->hasBeenPainted()) << "not painted before it showed";
    EXPECT_EQ(KRX11::screenBoundsOf(*window), window->getBounds());
}

TEST_F(KRStandaloneHolderTest, TheWindowKeepsTheEditorsLimitsAndShapeAgainstSizesFromOutside)
{
    auto window = showWindow();
    auto& editor = *window->holder->editor;
    auto& limits = *editor.getConstrainer();

    // The window manager is told the editor's limits and 4:3, give or take a pixel.
    const auto hints = KRX11::sizeHintsOf(*window);
    EXPECT_EQ(hints.flags & (16 | 32 | 128), 16 | 32 | 128);
    EXPECT_EQ(hints.minHeight, limits.getMinimumHeight());
    EXPECT_EQ(hints.maxHeight, limits.getMaximumHeight());
    EXPECT_EQ(hints.minWidth, limits.getMinimumWidth());
    EXPECT_EQ(hints.maxWidth, limits.getMaximumWidth());
    EXPECT_LE(hints.minAspectX * 3, hints.minAspectY * 4);
    EXPECT_GE(hints.maxAspectX * 3, hints.maxAspectY * 4);
    EXPECT_LT((double)hints.maxAspectX / hints.maxAspectY - (double)hints.minAspectX / hints.minAspectY,
              0.01);

    struct Case
    {
        int width, height;
        juce::Rectangle<int> size;
    };
    // The screen of 1024 allows 409 x 307 to 1296 x 972.
    const Case cases[] = {
        {900, 500, {900, 675}},   // squashed: the height follows the width
        {600, 900, {1200, 900}},  // stretched: the width follows the height
        {100, 80, {409, 307}},    // below the limits
        {3000, 2000, {1296, 972}} // above them
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        KRX11::resizeFromOutside(*window, c.width, c.height);

        // The X server's answer and the window's correction arrive in their own time.
        EXPECT_TRUE(waitFor(*window, [&]
                            { return contentOf(*window) == c.size && editor.getLocalBounds() == c.size; }));
        EXPECT_EQ(contentOf(*window), c.size);
        EXPECT_EQ(editor.getLocalBounds(), c.size) << "the editor is never laid out at the size from outside";
        EXPECT_EQ(window->holder->manager->editorHeight.load(), c.size.getHeight());
        EXPECT_EQ(KRX11::sizeHintsOf(*window).minHeight, limits.getMinimumHeight())
            << "still told after the resize";
    }
}

TEST_F(KRStandaloneHolderTest, ACorrectedOrFollowedSizeKeepsTheWindowWhereItIs)
{
    auto window = showWindow();
    auto& editor = *window->holder->editor;

    // The second run of this test has a window manager that frames windows with a title bar but
    // tells no frame sizes.
    ASSERT_TRUE(framedWhereManaged(*window)) << "no frame";
    // Painted, as a window is long before anyone resizes it: JUCE sets the native bounds again at
    // the first paint.
    window->repaint();
    window->getPeer()->performAnyPendingRepaintsNow();
    KRX11::dispatchPendingEvents(*window);
    const auto where = KRX11::screenBoundsOf(*window).getPosition();

    struct Case
    {
        const char* what;
        std::function<void()> resize;
        juce::Rectangle<int> size;
    };
    const Case cases[] = {
        {"squashed from outside", [&window] { KRX11::resizeFromOutside(*window, 900, 500); }, {900, 675}},
        {"stretched from outside", [&window] { KRX11::resizeFromOutside(*window, 600, 900); }, {1200, 900}},
        {"below the limits", [&window] { KRX11::resizeFromOutside(*window, 100, 80); }, {409, 307}},
        {"the editor's corner", [&editor] { editor.setSize(800, 600); }, {800, 600}},
        {"squashed again", [&window] { KRX11::resizeFromOutside(*window, 900, 500); }, {900, 675}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.resize();

        EXPECT_TRUE(waitFor(*window, [&] { return hasSize(*window, c.size); }))
            << contentOf(*window).toString();
        EXPECT_EQ(KRX11::screenBoundsOf(*window).getPosition(), where);
    }
}

// JUCE drops the image a window paints into after 3 s without a paint, and the next paint sets
// the native window's bounds once more. Under a window manager that tells no frame sizes (the
// second run of this test, under twm) that moved the window down by its title bar each time and
// undid a size asked for. Every step here comes after more than 3 s without a paint; the window
// stays where it is and keeps the editor's shape.
TEST_F(KRStandaloneHolderTest, TheWindowKeepsItsPlaceAndSizeAcrossIdlePeriods)
{
    auto window = showWindow();
    auto& editor = *window->holder->editor;
    const auto idle = [&window]
    {
        // Longer than JUCE keeps an image not painted into.
        KRWait::quietFor(3500);
        KRX11::dispatchPendingEvents(*window);
    };

    ASSERT_TRUE(framedWhereManaged(*window)) << "no frame";
    idle();
    const auto where = KRX11::screenBoundsOf(*window).getPosition();

    auto& settingsButton = *editor.headerPanel->settingsButton;
    const auto onButton = window->getLocalPoint(&settingsButton, settingsButton.getLocalBounds().getCentre());
    const auto sizeNow = contentOf(*window);

    struct Case
    {
        const char* what;
        std::function<void()> act;
        juce::Rectangle<int> size;
    };
    const Case cases[] = {
        {"a repaint", [&window] { window->repaint(); }, sizeNow},
        {"the pointer over a button", [&] { KRX11::movePointer(*window, onButton); }, sizeNow},
        {"a resize from outside", [&window] { KRX11::resizeFromOutside(*window, 800, 600); }, {800, 600}},
        {"a squashed one", [&window] { KRX11::resizeFromOutside(*window, 900, 500); }, {900, 675}},
        {"the editor's corner", [&editor] { editor.setSize(1000, 750); }, {1000, 750}},
        {"the editor's corner again", [&editor] { editor.setSize(640, 480); }, {640, 480}},
        {"another repaint", [&window] { window->repaint(); }, {640, 480}},
    };

    const char* before = "showing";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        idle();
        const auto at = KRX11::screenBoundsOf(*window).getPosition();
        EXPECT_EQ(at, where) << "after " << before << ": at " << at.toString() << ", not "
                             << where.toString();

        c.act();
        // Whatever is to be painted is painted now, the first paint after the idle period.
        window->getPeer()->performAnyPendingRepaintsNow();

        EXPECT_TRUE(waitFor(*window, [&] { return hasSize(*window, c.size); }))
            << contentOf(*window).toString();
        before = c.what;
    }
    idle();
    const auto atEnd = KRX11::screenBoundsOf(*window).getPosition();
    EXPECT_EQ(atEnd, where) << "after " << before << ": at " << atEnd.toString() << ", not "
                            << where.toString();

    // A move JUCE asks for itself lands where it says, frame or none.
    const auto target = where + juce::Point<int>(-40, -30);
    window->setTopLeftPosition(target);
    EXPECT_TRUE(waitFor(*window, [&] { return KRX11::screenBoundsOf(*window).getPosition() == target; }))
        << KRX11::screenBoundsOf(*window).toString();
    idle();
    window->repaint();
    window->getPeer()->performAnyPendingRepaintsNow();
    idle();
    const auto afterIdle = KRX11::screenBoundsOf(*window).getPosition();
    EXPECT_EQ(afterIdle, target) << "at " << afterIdle.toString() << ", not " << target.toString();
}
