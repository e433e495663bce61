#!/usr/bin/env python3
"""Writes resources/wordlist/5000_random_phrases.txt, the phrases the library page offers as
random preset names.

Each phrase is an adjective and a noun from the two vocabularies below, chosen for the sound and
mood of a rhythmic gate. Every word (each half of a hyphenated one too) must be in SCOWL's
American English list, which Debian ships as /usr/share/dict/american-english (package
wamerican; licence in resources/wordlist/LICENSE-SCOWL.txt), so a typo cannot slip in.

The output is deterministic: the same vocabularies and seed always give the same file.

    apt-get install wamerican
    python3 resources/tools/make_word_list.py
"""

import pathlib
import random
import re
import sys

PHRASE_COUNT = 5000
SEED = 20240602
DICTIONARY = pathlib.Path("/usr/share/dict/american-english")
OUTPUT = pathlib.Path(__file__).resolve().parent.parent / "wordlist" / "5000_random_phrases.txt"

ADJECTIVES = """
amber ancient arctic ashen autumn azure blazing blurred bold brassy bright brittle bronze calm
cheerful chrome circular clever cloudy coastal cobalt copper cosmic crimson crystal curious
dancing dark deep distant dizzy dreamy drifting dusky dusty eager early echoing electric elegant
emerald endless fading faint fearless feathered fiery floating flowing fluid foggy frosty frozen
gentle ghostly giant gilded glassy gleaming glowing golden graceful granite hazy hidden hollow
humble humming icy idle indigo iron ivory jade jagged jolly kinetic lazy liquid little lofty
lone lucid lucky lunar magnetic marble mellow merry midnight mighty misty modern molten mossy
muted mystic narrow neon nimble noble nocturnal northern obsidian ochre pale pastel patient
pearly phantom polar polished pulsing purple quiet radiant rapid rare restless rolling rosy
rough round royal rustic rusty saffron scarlet secret shadowy sharp shimmering silent silken
silver simple sleepy slow smoky smooth soft solar solid sonic southern sparkling spinning steady
stellar stormy strange sudden sunny swift tangled tidal tiny tranquil twilight twin urban velvet
vintage violet vivid wandering warm wild windy wintry wired wooden young
half-lit low-slung ice-cold red-hot two-tone deep-sea far-off slow-motion free-form sun-baked
"""

NOUNS = """
anchor anthem arcade arrow atlas avenue halo ballad beacon beat bell breeze bridge cable
cadence canyon cascade castle cavern chord chorus circuit cloud comet compass coral corridor
crater current cymbal dawn delta desert drift drum dune dusk echo eclipse ember engine falcon
feather fever field flame flare flicker forest fountain fractal galaxy garden gate glacier
gravity groove grove harbor harvest haze heartbeat horizon island jungle kernel lagoon lantern
lattice loop lullaby machine magnet meadow melody meteor metronome mirage mirror monsoon moon
mosaic motor mountain nebula needle night oasis ocean orbit orchard organ palace pendulum piano
pilot planet prism pulse quartz radar rain rhythm ribbon ripple river rocket runway satellite
sequence shadow shore shuffle signal skyline spark spiral spirit stone storm stream stutter
summit sunrise sunset swarm tempo temple thunder tide timber tower train tremolo tunnel valley
vapor violin voltage voyage waterfall wave whisper window wing zenith
"""


def load_dictionary():
    if not DICTIONARY.exists():
        sys.exit(f"{DICTIONARY} is missing: install Debian's wamerican package first")
    return set(DICTIONARY.read_text(encoding="utf-8").split("\n"))


def check_words(words, dictionary):
    unknown = [w for w in words if any(part not in dictionary for part in w.split("-"))]
    if unknown:
        sys.exit("not in the dictionary: " + ", ".join(unknown))
    duplicates = sorted({w for w in words if words.count(w) > 1})
    if duplicates:
        sys.exit("listed twice: " + ", ".join(duplicates))


def main():
    adjectives = ADJECTIVES.split()
    nouns = NOUNS.split()
    dictionary = load_dictionary()
    check_words(adjectives, dictionary)
    check_words(nouns, dictionary)

    pairs = [f"{a} {n}" for a in adjectives for n in nouns if a != n]
    shape = re.compile(r"^[a-z]+(-[a-z]+)? [a-z]+$")
    pairs = [p for p in pairs if 7 <= len(p) <= 25 and shape.match(p)]
    if len(pairs) < PHRASE_COUNT:
        sys.exit(f"only {len(pairs)} phrases possible, {PHRASE_COUNT} needed")

    random.Random(SEED).shuffle(pairs)
    phrases = pairs[:PHRASE_COUNT]

    # One LF between lines and none after the last: the reader splits on LF.
    OUTPUT.write_bytes("\n".join(phrases).encode("ascii"))
    print(f"wrote {len(phrases)} phrases to {OUTPUT}")


if __name__ == "__main__":
    main()
