// The filter of every field where a preset is named, on typed or pasted text.

#include "fuzz/KRFuzzSupport.h"
#include "library/KRFileNameFilter.h"

// On any valid text, checks that every kept character is allowed, that filtering its own output
// changes nothing and that a typed name has no blanks at either end; couldBeTyped is only run,
// unchecked.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto text = KRFuzz::textOf(data, size);

    if (!text.has_value())
        return 0;

    // Built once and reused by every input.
    static const auto filter = KRFileNameFilter::forPresetNames();
    const auto kept = filter->filter(*text);

    for (auto c : kept)
        if (!filter->allows(c))
            KRFuzz::fail("a character kept that the filter does not allow");

    if (filter->filter(kept) != kept)
        KRFuzz::fail("filtering what was kept drops more");

    const auto name = KRFileNameFilter::typedPresetName(kept);

    if (name != name.trim())
        KRFuzz::fail("a typed name with blanks at an end");

    KRFileNameFilter::couldBeTyped(*text);
    return 0;
}
