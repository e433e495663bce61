#include "engine/KRMidiMappingsManager.h"

#include "core/KRManager.h"
#include "core/KRXmlFile.h"
#include "engine/KRSequencer.h"
#include "library/KRLibraryManager.h"
#include "ui/toolkit/KRPopupController.h"

namespace
{
bool isValidIndex(int index)
{
    return juce::isPositiveAndBelow(index, KRMidiMappingsManager::numControllers);
}

/** Reads an integer the way atoi does: leading blanks, an optional sign, then digits; text without
    digits reads as 0. Saturates instead of overflowing. */
int readInteger(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    juce::int64 magnitude = 0;

    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
        magnitude = juce::jmin(magnitude * 10 + (c - '0'), (juce::int64)std::numeric_limits<int>::max() + 1);

    const auto value = negative ? -magnitude : magnitude;
    return (int)juce::jlimit((juce::int64)std::numeric_limits<int>::min(),
                             (juce::int64)std::numeric_limits<int>::max(), value);
}

/** A stored note or controller number: anything but 0..127 means none. */
int readMidiNumber(const juce::XmlElement& element, const char* attributeName)
{
    if (!element.hasAttribute(attributeName))
        return KRMidiMappingsManager::none;

    const auto number = readInteger(element.getStringAttribute(attributeName));
    return juce::isPositiveAndNotGreaterThan(number, 127) ? number : KRMidiMappingsManager::none;
}

} // namespace

//==============================================================================
KRMidiMappingsManager::KRMidiMappingsManager(KRManager& managerToUse)
    : krk::PolledUpdater(managerToUse.instanceUpdater()), manager(managerToUse)
{
    for (int i = 0; i < numControllers; ++i)
    {
        auto& controller = controllers[(size_t)i];
        controller.index = i;
        controller.parameterID = functions[(size_t)i].identifier;
        dispatchSequence[(size_t)i] = (juce::uint8)i;
    }

    std::sort(dispatchSequence.begin(), dispatchSequence.end(),
              [](int a, int b)
              { return functions[(size_t)a].dispatchOrder < functions[(size_t)b].dispatchOrder; });
}

KRMidiMappingsManager::~KRMidiMappingsManager()
{
    // Posted work is dropped with the instance.
    cancelUpdate();
    masterReference.clear();
}

//==============================================================================
void KRMidiMappingsManager::setMidiInputChannel(int channel)
{
    if (channel == midiInputChannel)
        return;

    const krk::DeferredNotifications deferred;
    const juce::ScopedLock sl(mappingsLock);
    midiInputChannel = channel;
    listeners.call([this](Listener& l) { l.midiInputChannelChanged(midiInputChannel); });
}

void KRMidiMappingsManager::processMidiBuffer(juce::MidiBuffer& midi)
{
    if (midi.isEmpty() && !manager.hasWaitingChanges())
        return;

    // What waits from earlier blocks runs first; then, holding the locks, the block's messages run
    // as they come. Without them they wait, in order after what waits already. A block the
    // message thread runs delivers what they raise once the locks are released.
    const krk::DeferredNotifications deferred;
    const KRManager::ChangeLocks locks(manager, false);
    const auto runNow = locks.isLocked() && manager.settleWithLocksHeld();

    for (const auto metadata : midi)
    {
        if (metadata.numBytes < 3)
            continue;

        const auto* data = metadata.data;
        const int status = data[0];

        // System messages have no channel: they count as channel 0 and pass only the "all" filter.
        const int channel = status < 0xf0 ? (status & 0x0f) + 1 : 0;
        const int filter = midiInputChannel;

        if (filter != 0 && channel != filter)
            continue;

        const int kind = status & 0xf0;
        const int number = data[1] & 0x7f;
        const int value = data[2] & 0x7f;

        QueuedMessage message;
        message.number = (juce::uint8)number;
        message.value = (juce::uint8)value;

        if (kind == 0x80 || (kind == 0x90 && value == 0))
            message.kind = QueuedMessage::release;
        else if (kind == 0x90)
            message.kind = QueuedMessage::press;
        else if (kind == 0xb0)
            message.kind = QueuedMessage::controller;
        else
            continue;

        // A message that no function answers to would do nothing when it runs, unless it
        // completes a learn (a release never does).
        const auto learns = learnArmed && message.kind != QueuedMessage::release;

        if (!learns && firstFunctionFor(number, message.kind == QueuedMessage::controller) < 0)
            continue;

        if (runNow)
            runMessage(message);
        else
            leaveWaiting(message);
    }
}

namespace
{
// A release or a continuous value in one word: bit 63 says one waits, bits 32 to 38 hold the value
// and the low 32 bits the stamp.
constexpr juce::uint64 waitingBit = juce::uint64(1) << 63;

juce::uint64 packMessage(juce::uint8 value, juce::uint32 stamp)
{
    return waitingBit | (juce::uint64)value << 32 | stamp;
}
} // namespace

void KRMidiMappingsManager::leaveWaiting(QueuedMessage message)
{
    {
        const KRManager::ChangePublication publication(manager);
        message.stamp = publication.stamp;

        // Only the newest release of a note matters: it lets go of what the note holds, whatever
        // came before it. So does the newest value of a continuous controller.
        const auto continuous = message.kind == QueuedMessage::controller && !learnArmed &&
                                [this, &message]
        {
            const auto function = firstFunctionFor(message.number, true);
            return function >= 0 && functions[(size_t)function].kind == Function::Kind::continuous;
        }();

        if (message.kind == QueuedMessage::release || continuous)
        {
            auto& place = (continuous ? waitingValues : waitingReleases)[message.number];
            place.store(packMessage(message.value, message.stamp), std::memory_order_release);
        }
        else
        {
            const auto written = queueWritten.load(std::memory_order_relaxed);

            if (written - queueRead.load(std::memory_order_acquire) >= (juce::uint32)queueCapacity)
            {
                // Another thread has kept a lock for a long time; the message thread says so once.
                numDropped.fetch_add(1, std::memory_order_relaxed);
                triggerUpdate();
                return;
            }

            queue[written % (juce::uint32)queueCapacity] = message;
            queueWritten.store(written + 1, std::memory_order_release);
        }

        // Still inside the publication: a thread that settles up to this stamp finds the flag.
        messagesWaiting.store(true, std::memory_order_release);
    }
}

void KRMidiMappingsManager::gatherWaitingMessages(juce::uint32 upTo)
{
    numGathered = nextGathered = 0;

    // Cleared first: a message left waiting from now on sets it again.
    if (!messagesWaiting.exchange(false, std::memory_order_acq_rel))
        return;

    auto anyLeft = false;

    // The ring holds its messages in stamp order.
    auto read = queueRead.load(std::memory_order_relaxed);
    const auto written = queueWritten.load(std::memory_order_acquire);

    for (; read != written; ++read)
    {
        const auto& message = queue[read % (juce::uint32)queueCapacity];

        if (KRManager::isEarlier(upTo, message.stamp))
        {
            anyLeft = true;
            break;
        }

        gathered[(size_t)numGathered++] = message;
    }

    queueRead.store(read, std::memory_order_release);

    const auto takeNewest =
        [&](std::array<std::atomic<juce::uint64>, numNumbers>& places, QueuedMessage::Kind kind)
    {
        for (int number = 0; number < numNumbers; ++number)
        {
            auto& place = places[(size_t)number];
            auto packed = place.load(std::memory_order_acquire);

            if (packed == 0)
                continue;

            const auto stamp = (juce::uint32)packed;

            // A newer one written meanwhile stays for the next run.
            if (KRManager::isEarlier(upTo, stamp) || !place.compare_exchange_strong(packed, 0))
            {
                anyLeft = true;
                continue;
            }

            gathered[(size_t)numGathered++] = {kind, (juce::uint8)number, (juce::uint8)(packed >> 32), stamp};
        }
    };

    takeNewest(waitingReleases, QueuedMessage::release);
    takeNewest(waitingValues, QueuedMessage::controller);

    if (anyLeft)
        messagesWaiting.store(true, std::memory_order_release);

    std::sort(gathered.begin(), gathered.begin() + numGathered,
              [](const QueuedMessage& a, const QueuedMessage& b)
              { return KRManager::isEarlier(a.stamp, b.stamp); });
}

bool KRMidiMappingsManager::getNextGatheredStamp(juce::uint32& stamp) const noexcept
{
    if (nextGathered >= numGathered)
        return false;

    stamp = gathered[(size_t)nextGathered].stamp;
    return true;
}

void KRMidiMappingsManager::runNextGatheredMessage()
{
    if (nextGathered < numGathered)
        runMessage(gathered[(size_t)nextGathered++]);
}

void KRMidiMappingsManager::runMessage(const QueuedMessage& message)
{
    switch (message.kind)
    {
        case QueuedMessage::release:
            // A release is dispatched even while a learn is armed: it must still let go of a held
            // function.
            controllerChanged(message.number, 0, false);
            break;

        case QueuedMessage::press:
            // Velocity plays no part: every press is full scale.
            if (learnArmed)
                addMappingToList(message.number, false);
            else
                controllerChanged(message.number, 127, false);
            break;

        case QueuedMessage::controller:
        default:
            if (learnArmed)
                addMappingToList(message.number, true);
            else
                controllerChanged(message.number, message.value, true);
            break;
    }
}

void KRMidiMappingsManager::addMappingToList(int number, bool isCC)
{
    if (learnIndex < 0 || !learnArmed)
        return;

    const krk::DeferredNotifications deferred;
    const juce::ScopedLock sl(mappingsLock);

    const int target = learnIndex;

    if (!isValidIndex(target))
    {
        learnArmed = false;
        return;
    }

    const Controller* conflict = nullptr;

    if (number != none)
    {
        for (auto& c : controllers)
        {
            if (c.index != target && c.ccMode == isCC && (isCC ? c.cc : c.note) == number)
            {
                conflict = &c;
                break;
            }
        }
    }

    if (conflict == nullptr)
        assign(target, number, isCC);
    else if (krk::isMessageThread())
        askAboutConflict(conflict->index, target, number, isCC);
    else
        post({Job::askAboutConflict, 0, (juce::uint8)conflict->index, (juce::uint8)target,
              (juce::uint8)number, isCC});

    learnArmed = false;
}

void KRMidiMappingsManager::assign(int index, int number, bool isCC)
{
    auto& c = controllers[(size_t)index];
    auto& field = isCC ? c.cc : c.note;

    if (field == number && c.ccMode == isCC)
        return;

    // The whole mapping first: a notification delivered on the message thread reads the number
    // and the mode together, and the settings page shows the mode.
    field = number;
    c.ccMode = isCC;
    listeners.call([](Listener& l) { l.midiMappingChanged(); });
}

void KRMidiMappingsManager::askAboutConflict(int conflictIndex, int target, int number, bool isCC)
{
    // Asked, and answered, on the message thread; by the time it is answered this learn is long
    // over, and the instance may be gone.
    juce::WeakReference<KRMidiMappingsManager> weakThis(this);

    manager.popupController.addPopupMessage(
        KRPopupType::controllerAlreadyMapped,
        controllers[(size_t)conflictIndex].parameterID.replaceCharacter('_', ' '),
        [weakThis, conflictIndex, number, isCC, target](int result)
        {
            auto* self = weakThis.get();

            if (self == nullptr || result != 1)
                return;

            const krk::DeferredNotifications answerNotifications;
            const juce::ScopedLock answerLock(self->mappingsLock);
            self->clearMidiAssignment(conflictIndex);
            self->assign(target, number, isCC);
        },
        nullptr);
}

//==============================================================================
bool KRMidiMappingsManager::answersTo(int index, int number, bool isCC) const
{
    const auto& c = controllers[(size_t)index];

    // A function learned on a note does not react to the controller with the same number, and
    // the other way round.
    if (c.ccMode != isCC)
        return false;

    const int active = c.ccMode ? c.cc : c.note;
    return active != none && active == number;
}

int KRMidiMappingsManager::firstFunctionFor(int number, bool isCC) const
{
    for (const int index : dispatchSequence)
        if (answersTo(index, number, isCC))
            return index;

    return -1;
}

void KRMidiMappingsManager::controllerChanged(int number, int value, bool isCC)
{
    for (const int index : dispatchSequence)
    {
        if (!answersTo(index, number, isCC))
            continue;

        const auto& function = functions[(size_t)index];

        // A trigger ignores a zero value as if it were not mapped, so the message goes on to the
        // functions after it.
        if (function.ignoresZero() && value == 0)
            continue;

        function.perform({*this, *manager.sequencer, manager.playhead, value, isCC});

        // Every quick preset on the number acts, lowest slot first; any other function ends the
        // dispatch.
        if (function.kind != Function::Kind::slot)
            return;
    }
}

bool KRMidiMappingsManager::Job::hasSameKeyAs(const Job& other) const noexcept
{
    return kind == other.kind && (kind != quickPreset || a == other.a);
}

void KRMidiMappingsManager::post(const Job& job)
{
    {
        // Learned messages run with the lock held already, so the audio thread never waits here.
        const juce::ScopedLock sl(mappingsLock);
        auto merged = job;
        auto end = jobs.begin() + numJobs;
        const auto same =
            std::find_if(jobs.begin(), end, [&job](const Job& j) { return j.hasSameKeyAs(job); });

        // A waiting job of the same key merges into the new one, which goes last: steps add up,
        // a slot pressed again is recalled once, a later question replaces the earlier one.
        if (same != end)
        {
            if (job.kind == Job::presetStep)
                merged.steps += same->steps;

            std::rotate(same, same + 1, end);
            --numJobs;
            end = jobs.begin() + numJobs;
        }

        // Steps that cancel out leave the loaded preset where it is.
        if (!(merged.kind == Job::presetStep && merged.steps == 0))
        {
            jassert(numJobs < jobCapacity); // one place per key: more keys than places cannot be
            jobs[(size_t)numJobs++] = merged;
        }
    }

    triggerUpdate();
}

void KRMidiMappingsManager::dropWaitingPresetJobs()
{
    const juce::ScopedLock sl(mappingsLock);
    const auto end = std::remove_if(jobs.begin(), jobs.begin() + numJobs,
                                    [](const Job& j) { return j.kind != Job::askAboutConflict; });
    numJobs = (int)(end - jobs.begin());
}

void KRMidiMappingsManager::handleUpdate()
{
    if (const auto dropped = numDropped.load(std::memory_order_relaxed); dropped != numDroppedReported)
    {
        manager.popupController.addPopupMessage(KRPopupType::midiMessagesDropped,
                                                juce::String(dropped - numDroppedReported), nullptr, nullptr);
        numDroppedReported = dropped;
    }

    for (int n = 0; n < maxJobsPerTurn; ++n)
    {
        Job job;
        {
            // Held for a copy: a block that finds it taken runs its learned messages a block later.
            const juce::ScopedLock sl(mappingsLock);

            if (numJobs == 0)
                return;

            job = jobs[0];
            std::rotate(jobs.begin(), jobs.begin() + 1, jobs.begin() + numJobs);
            --numJobs;
        }

        runJob(job);
    }

    // The rest on the next turn, after whatever else the message thread has to do.
    triggerUpdate();
}

void KRMidiMappingsManager::runJob(const Job& job)
{
    if (manager.libraryManager == nullptr)
        return;

    auto& library = *manager.libraryManager;

    switch (job.kind)
    {
        case Job::presetStep:
            library.loadPresetSteps(job.steps);
            break;
        case Job::clearAllQuickPresets:
            library.clearAllQuickPresets();
            break;
        case Job::quickPreset:
            library.quickPresetClicked(job.a);
            break;
        case Job::askAboutConflict:
        default:
            askAboutConflict(job.a, job.b, job.number, job.isCC);
            break;
    }
}

//==============================================================================
KRMidiMappingsManager::Controller*
KRMidiMappingsManager::getControllerWithName(const juce::String& parameterID)
{
    for (auto& c : controllers)
        if (c.parameterID == parameterID)
            return &c;

    return nullptr;
}

void KRMidiMappingsManager::clearMidiAssignment(int index)
{
    if (!isValidIndex(index))
        return;

    const krk::DeferredNotifications deferred;
    const juce::ScopedLock sl(mappingsLock);
    auto& c = controllers[(size_t)index];
    c.cc = none;
    c.note = none;
    learnArmed = false;
    listeners.call([](Listener& l) { l.midiMappingChanged(); });
}

void KRMidiMappingsManager::resetMappingsList()
{
    const krk::DeferredNotifications deferred;
    const juce::ScopedLock sl(mappingsLock);

    for (int i = 0; i < numControllers; ++i)
        clearMidiAssignment(i);

    listeners.call([](Listener& l) { l.midiMappingChanged(); });
}

template <typename Value>
void KRMidiMappingsManager::setControllerField(int index, std::atomic<Value> Controller::*field, Value value)
{
    if (!isValidIndex(index) || controllers[(size_t)index].*field == value)
        return;

    const krk::DeferredNotifications deferred;
    const juce::ScopedLock sl(mappingsLock);
    controllers[(size_t)index].*field = value;
    listeners.call([](Listener& l) { l.midiMappingChanged(); });
}

void KRMidiMappingsManager::setCCModeActiveWithIndex(int index, bool ccMode)
{
    setControllerField(index, &Controller::ccMode, ccMode);
}

void KRMidiMappingsManager::setControllerCC(int index, int cc)
{
    setControllerField(index, &Controller::cc, (juce::int32)cc);
}

void KRMidiMappingsManager::setControllerNote(int index, int note)
{
    setControllerField(index, &Controller::note, (juce::int32)note);
}

//==============================================================================
void KRMidiMappingsManager::saveToXml(juce::XmlElement* parent, bool isPreset)
{
    if (parent == nullptr || isPreset)
        return;

    auto* mappings = parent->createNewChildElement("MidiMappings");
    mappings->setAttribute("version", "1");

    for (const auto& c : controllers)
    {
        if (c.cc == none && c.note == none)
            continue;

        auto* mapping = mappings->createNewChildElement("Mapping");
        mapping->setAttribute("name", c.parameterID);
        mapping->setAttribute("cId", c.index);

        if (c.cc != none)
            mapping->setAttribute("cc", c.cc);

        if (c.note != none)
            mapping->setAttribute("note", c.note);

        mapping->setAttribute("ccMode", c.ccMode ? 1 : 0);
    }

    parent->setAttribute("midiInputChannel", midiInputChannel.load());
}

void KRMidiMappingsManager::loadFromXml(const juce::XmlElement* parent, bool isPreset)
{
    if (parent == nullptr)
        return;

    const krk::DeferredNotifications deferred;
    const juce::ScopedLock sl(mappingsLock);

    // Mappings belong to the setup, not to the sound: presets never carry them.
    if (isPreset)
        return;

    if (auto* mappings = KRXmlFile::firstChildIgnoringCase(*parent, "MidiMappings"))
    {
        const int version =
            mappings->hasAttribute("version") ? readInteger(mappings->getStringAttribute("version")) : 1;

        // A table from an unknown version is not guessed at: it starts empty.
        for (auto& c : controllers)
        {
            c.cc = none;
            c.note = none;
        }

        if (version == 1)
        {
            for (auto* mapping : mappings->getChildIterator())
            {
                // The identifier alone names the controller; "cId" is only informative.
                const auto name = mapping->getStringAttribute("name");

                if (name.isEmpty())
                    continue;

                auto* c = getControllerWithName(name);

                if (c == nullptr)
                    continue;

                c->cc = readMidiNumber(*mapping, "cc");
                c->note = readMidiNumber(*mapping, "note");
                c->ccMode = mapping->getBoolAttribute("ccMode", true);
            }
        }
    }

    const int channel = readInteger(parent->getStringAttribute("midiInputChannel"));
    setMidiInputChannel(juce::isPositiveAndNotGreaterThan(channel, 16) ? channel : 0);

    listeners.call([](Listener& l) { l.midiMappingChanged(); });
}
