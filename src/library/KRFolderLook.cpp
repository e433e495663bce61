#include "library/KRFolderLook.h"

#include "core/KRLoadedCode.h"

#include <atomic>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

namespace
{
/** The looks of the process, by folder. Never deleted: a thread may still be in a look when the
    process ends. */
struct Looks
{
    std::mutex lock;
    std::map<juce::String, std::shared_ptr<KRFolderLook>> byFolder;
};

Looks& looks()
{
    static auto& all = *new Looks();
    return all;
}
} // namespace

/** What the look found, shared by its thread and whoever waits for it. */
struct KRFolderLook::Answer
{
    juce::WaitableEvent returned{true};
    std::atomic<bool> isThere{false};
};

bool KRFolderLook::isThere(const juce::File& folder, const Look& look, int waitMs)
{
    letReturnedLooksGo();

    std::shared_ptr<KRFolderLook> current;
    {
        auto& all = looks();
        const std::lock_guard<std::mutex> sl(all.lock);
        auto& slot = all.byFolder[folder.getFullPathName()];

        // A look at the folder that has not returned tells of a share that does not answer
        // (or of one asked a moment ago): another one would only stall beside it.
        if (slot == nullptr)
        {
            try
            {
                slot = std::make_shared<KRFolderLook>(folder, look);
            }
            catch (const std::system_error&)
            {
                all.byFolder.erase(folder.getFullPathName());
                return false;
            }
        }

        current = slot;
    }

    return current->isThereWithin(waitMs);
}

void KRFolderLook::letReturnedLooksGo()
{
    std::vector<std::shared_ptr<KRFolderLook>> returned;
    auto stillLooking = false;
    {
        auto& all = looks();
        const std::lock_guard<std::mutex> sl(all.lock);

        for (auto it = all.byFolder.begin(); it != all.byFolder.end();)
        {
            if (it->second->hasReturned())
            {
                returned.push_back(std::move(it->second));
                it = all.byFolder.erase(it);
            }
            else
            {
                stillLooking = true;
                ++it;
            }
        }
    }

    if (stillLooking)
        KRLoadedCode::keepForTheRestOfTheProcess();

    // Joined outside the lock: each thread has only its last steps left, but they are its own.
    returned.clear();
}

KRFolderLook::KRFolderLook(const juce::File& folder, const Look& look)
    : answer(std::make_shared<Answer>()), startedAt(juce::Time::getMillisecondCounter()),
      thread(
          [folder, look, answer = answer]
          {
              // Linux keeps 15 characters of a thread's name.
              juce::Thread::setCurrentThreadName("Ostinel look");
              answer->isThere = look(folder);
              answer->returned.signal();
          })
{
}

KRFolderLook::~KRFolderLook()
{
    if (hasReturned())
    {
        thread.join();
        return;
    }

    KRLoadedCode::keepForTheRestOfTheProcess();
    thread.detach();
}

bool KRFolderLook::hasReturned() const
{
    return answer->returned.wait(0);
}

bool KRFolderLook::isThereWithin(int waitMs) const
{
    const auto elapsed = (int)(juce::Time::getMillisecondCounter() - startedAt);
    return answer->returned.wait(juce::jmax(0, waitMs - elapsed)) && answer->isThere;
}
