#pragma once

#include "core/KRStorage.h"
#include "library/KRLibraryManager.h"
#include "core/KRDelivery.h"
#include "support/KRTestInstance.h"
#include "support/KRWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

inline juce::File presetsFolder()
{
    return KRStorage::getInstance().presetsFolder;
}

inline juce::File factoryFolder()
{
    return KRStorage::getInstance().factoryPresetsFolder;
}

inline void runMessageLoop(int milliseconds = 20)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

/** Writes text as a file, creating its folder. Written in place (File::replaceWithText goes
    through a temporary whose longer name a file name of 255 bytes leaves no room for). */
inline juce::File writeFile(const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out(file);
    EXPECT_TRUE(out.openedOk() && out.writeText(text, false, false, nullptr)) << file.getFullPathName();
    return file;
}

/** Every file below the scratch HOME, one relative path a line, sorted; the desktop's own hidden
    folders there are left out. */
inline juce::String filesBelowHome()
{
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    juce::StringArray paths;

    for (const auto& f :
         home.findChildFiles(juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        if (!f.getRelativePathFrom(home).startsWith("."))
            paths.add(f.getRelativePathFrom(home));

    paths.sort(false);
    return paths.joinIntoString("\n");
}

/** Records the library's notifications in order: "list", "loaded:<name>", "quick", "favorite". */
struct LibraryEvents : KRLibraryManager::Listener
{
    explicit LibraryEvents(KRLibraryManager& l) : library(l) { library.listeners.add(this); }
    ~LibraryEvents() override { library.listeners.remove(this); }

    void presetsListWasChanged() override { log.push_back("list"); }
    void loadedPresetChanged(juce::String name) override { log.push_back("loaded:" + name.toStdString()); }
    void quickPresetChanged() override { log.push_back("quick"); }
    void favoritePresetChanged() override { log.push_back("favorite"); }

    bool contains(const std::string& event) const
    {
        return std::find(log.begin(), log.end(), event) != log.end();
    }

    KRLibraryManager& library;
    std::vector<std::string> log;
};

/** Aborts the test program when a test is still running after the limit: a deadlocked test
    cannot fail any other way. */
class DeadlockWatchdog
{
public:
    explicit DeadlockWatchdog(std::chrono::seconds limit)
        : thread(
              [this, limit]
              {
                  std::unique_lock<std::mutex> lock(mutex);

                  if (!condition.wait_for(lock, limit, [this] { return finished; }))
                  {
                      std::fprintf(stderr, "Deadlock: the test did not finish within %d s\n",
                                   (int)limit.count());
                      std::abort();
                  }
              })
    {
    }

    ~DeadlockWatchdog()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            finished = true;
        }
        condition.notify_one();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    bool finished = false;
    std::thread thread;
};

/** Each test starts on an empty presets folder with a fresh instance, as at the first start. */
class LibraryFixture : public ::testing::Test
{
protected:
    LibraryFixture()
    {
        presetsFolder().deleteRecursively();
        instance = std::make_unique<KRTestInstance>();
    }

    ~LibraryFixture() override
    {
        instance.reset();

        // What the instance left waiting finds it gone now, not in the next test.
        KRDelivery::everythingWaiting();
    }

    KRLibraryManager& library() { return *instance->manager.libraryManager; }
    KRSequencer& sequencer() { return instance->sequencer; }
    KRPopupController& popups() { return instance->manager.popupController; }

    std::vector<KRPopupType> popupTypes()
    {
        std::vector<KRPopupType> types;
        for (const auto& p : popups().popups)
            types.push_back(p->type);
        return types;
    }

    /** What the newest popup of a type shows: its message, then the text of its text box when it
        has one; empty when there is no such popup. */
    juce::String popupText(KRPopupType type)
    {
        for (auto it = popups().popups.rbegin(); it != popups().popups.rend(); ++it)
            if ((*it)->type == type)
                return (*it)->message->getText() +
                       ((*it)->textBox != nullptr ? (*it)->textBox->getText() : juce::String());
        return {};
    }

    void clearPopups()
    {
        while (!popups().popups.empty())
            popups().removeWithType(popups().popups.back()->type, 0);
    }

    /** Waits until the thread pool has run every job, then delivers what the jobs posted (a job
        posts everything before it ends). */
    void finishJobs()
    {
        ASSERT_TRUE(KRWait::until([this] { return instance->manager.threadPool->getNumJobs() == 0; }))
            << "a job is still running";
        ASSERT_TRUE(KRDelivery::everythingWaiting());
    }

    /** A preset file as the library writes it, with the sequencer's dry/wet set to dryWet. */
    juce::File savePresetWithDryWet(const juce::String& name, double dryWet)
    {
        sequencer().setDryWet(dryWet, false);
        library().savePreset(name, false);
        return library().getPresetFile(name);
    }

    std::unique_ptr<KRTestInstance> instance;
};
