#pragma once

#include <JuceHeader.h>

#include <algorithm>
#include <array>

/** One step of a sequence; always copied whole. */
struct KRStep
{
    bool lock = false;       // a locked step keeps its level and density through generation and edits
    double volume = 1.0;     // gate level, 0 silent .. 1 full
    juce::uint8 density = 1; // 1 plain; d > 1 cuts the step into d - 1 sub-pulses
};

/** A whole sequence: 64 steps, of which only the first numOfSteps belong to the pattern. */
using KRSteps = std::array<KRStep, 64>;

/** A list of step indices, at most one per step of a sequence, kept in place: generation and
    the cycle actions build these on the audio thread, where a std::vector would allocate. */
class KRStepList
{
public:
    using value_type = int;
    using iterator = int*;
    using const_iterator = const int*;

    static constexpr size_t capacity = 64;

    size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    void clear() noexcept { count = 0; }

    /** Indices beyond the capacity are dropped: no sequence has more steps. */
    void push_back(int index) noexcept
    {
        jassert(count < capacity);
        if (count < capacity)
            indices[count++] = index;
    }

    /** Keeps the first n (at most the capacity); new places hold 0. */
    void resize(size_t n) noexcept
    {
        n = std::min(n, capacity);
        if (n > count)
            std::fill(indices.begin() + (std::ptrdiff_t)count, indices.begin() + (std::ptrdiff_t)n, 0);
        count = n;
    }

    void erase(const_iterator position) noexcept
    {
        const auto i = (size_t)(position - begin());
        if (i < count)
        {
            std::copy(indices.begin() + (std::ptrdiff_t)i + 1, indices.begin() + (std::ptrdiff_t)count,
                      indices.begin() + (std::ptrdiff_t)i);
            --count;
        }
    }

    int& operator[](size_t i) noexcept { return indices[i]; }
    int operator[](size_t i) const noexcept { return indices[i]; }

    iterator begin() noexcept { return indices.data(); }
    iterator end() noexcept { return indices.data() + count; }
    const_iterator begin() const noexcept { return indices.data(); }
    const_iterator end() const noexcept { return indices.data() + count; }

    bool operator==(const KRStepList& other) const noexcept
    {
        return std::equal(begin(), end(), other.begin(), other.end());
    }
    bool operator!=(const KRStepList& other) const noexcept { return !(*this == other); }

private:
    std::array<int, capacity> indices{};
    size_t count = 0;
};

/** Play direction. */
enum class KRMotion : juce::uint8
{
    forward = 0,
    backward,
    pingPong
};

/** What generating a pattern does. */
enum class KRRandomMode : juce::uint8
{
    random = 0, // new levels
    remix       // unlocked steps moved around
};

/** The three outputs of the state-variable filter, in the order of juce::dsp::StateVariableTPTFilterType. */
enum class KRFilterType : juce::uint8
{
    lowPass = 0,
    bandPass,
    highPass
};
