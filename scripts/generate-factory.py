#!/usr/bin/env python3
"""Generates the factory collection of Harmel: 49 scale records as one JSON document.

Every pitch is computed here from a formula or written out from an explicit table, so the
document can be rebuilt and checked at any time:

    python3 scripts/generate-factory.py [--output plugins/harmel/resources/factory/factory.json]

Formulas (i runs from 1 to n):
  n EDO / n ED3 / n ED4 / n ED8:  i * 1200 * log2(P) / n  with P = 2, 3, 4, 8   (cents)
  7 steps, golden ratio:          i * 1200 * log2(phi) / 7, phi = (1 + sqrt 5) / 2
  7 steps, 5:4 period:            i * 1200 * log2(5/4) / 7
  quarter-comma meantone:         fifth f = 1200 * log2(5) / 4; k * f mod 1200 for k = -5..6
                                  without 0, ascending, then 1200
  Carlos Alpha, Beta, Gamma:      i * s with s = 78.0, 63.8, 35.1 cents
Ratio, harmonic and detuned scales are explicit tables below.
Cents are written with exactly 12 decimals (%.12f); ratios as numerator/denominator.
Standard library only.
"""

import argparse
import json
import math
import os
import sys

COMMENT = "! Velto Harmel independently generated mathematical data. CC0-1.0."
SOURCE_MATH = "Independent mathematical construction; formula documented in scripts/generate-factory"
SOURCE_DETUNED = ("Original Velto Harmel pitch-class offsets, specified in scripts/electronic-detunings.json; "
                  "not a transcription of any artist or recording.")
SOURCE_CARLOS = ("Independent construction from the rounded step sizes published by Wendy Carlos; "
                 "see Wendy Carlos, \"Tuning: At the Crossroads\", Computer Music Journal 11(1), 1987.")
ATTRIBUTION = "Velto Harmel factory data; CC0-1.0."

FAVORITES = {"7edo", "19edo", "22edo", "31edo", "13ed3", "quarter-comma", "detune-soft-circuit"}
LESSONS = ["12edo", "detune-soft-circuit", "quarter-comma", "19edo", "31edo", "22edo", "7edo", "13ed3"]


def cents(value):
    return "%.12f" % value


def equal_division(n, period):
    return [cents(i * 1200.0 * math.log2(period) / n) for i in range(1, n + 1)]


def step_scale(n, step):
    return [cents(i * step) for i in range(1, n + 1)]


def quarter_comma():
    fifth = 1200.0 * math.log2(5.0) / 4.0
    values = sorted((k * fifth) % 1200.0 for k in range(-5, 7) if k != 0)
    return [cents(v) for v in values] + [cents(1200.0)]


def whole_cents(text):
    return [cents(float(v)) for v in text.split()]


def ratios(text):
    return text.split()


DESCRIPTIONS = {
    "ji-major": "Pure major thirds and fifths in a diatonic palette.",
    "ji-minor": "A minor palette built from small whole-number ratios.",
    "ji-pentatonic": "Pure major third and perfect fifth.",
    "septimal": "Includes the 7:4 harmonic seventh.",
    "harmonics8": "Successive harmonics folded into the repeating octave.",
    "harmonics16": "Closely spaced harmonic-series intervals.",
    "subharmonics": "Descending harmonic numbers give an ascending subharmonic palette.",
    "tritave-ji": "Small whole-number ratios across a tritave.",
    "pythagorean": "Built from pure 3:2 fifths.",
    "quarter-comma": "Pure major thirds; the chain includes an uneven closing fifth.",
    "detune-soft-circuit": "Subtle fixed offsets for soft pads and restrained synth chords. "
                           "Fixed per-note detuning up to 6 cents.",
    "detune-loose-clock": "Small irregular offsets for bass sequences and dry plucks. "
                          "Fixed per-note detuning up to 11 cents.",
    "detune-glass-steps": "Lowered thirds with raised neighboring notes for glassy arpeggios and synth chords. "
                          "Fixed per-note detuning up to 18 cents.",
    "detune-bent-fifths": "A narrowed C-G fifth introduces tension into otherwise familiar shapes. "
                          "Fixed per-note detuning up to 18 cents.",
    "detune-split-neon": "Alternating offsets make neighboring steps expand and contract. "
                         "C and A stay fixed as tonal anchors. Fixed per-note detuning up to 18 cents.",
    "detune-oxide": "Stronger irregular offsets for tense pads, rough-edged stabs, and sparse melodies. "
                    "Fixed per-note detuning up to 31 cents.",
    "detune-ripple": "Groups of rising offsets followed by a reset give scalar lines an uneven contour. "
                     "Fixed per-note detuning up to 30 cents.",
    "detune-warped-grid": "Pronounced opposing offsets for angular leads and dissonant chord fragments. "
                          "Octaves remain exact even as the intervals inside them pull apart. "
                          "Fixed per-note detuning up to 38 cents.",
    "detune-frayed-thirds": "A nearly pure C\u2013G fifth frames a widened C\u2013E third and narrowed C\u2013Eb third. "
                            "Fixed per-note detuning up to 9 cents.",
    "detune-restless-fifths": "A nearly pure C\u2013E major third meets a narrowed C\u2013G fifth. "
                              "Fixed per-note detuning up to 14 cents.",
    "carlos-alpha": "Wendy Carlos published the Alpha scale with a rounded step size of 78 cents. "
                    "The repeating span is close to a fifth; there is no exact octave.",
    "carlos-beta": "Wendy Carlos published the Beta scale with a rounded step size of 63.8 cents. "
                   "The repeating span is close to a fifth; there is no exact octave.",
    "carlos-gamma": "Wendy Carlos published the Gamma scale with a rounded step size of 35.1 cents. "
                    "The repeating span is close to a fifth; there is no exact octave.",
}

BEYOND_OCTAVE = "Explore repeating shapes beyond the octave."
HINTS = {
    "7edo": "Play a short melody over a drone. Repeat it seven keys higher and listen for the octave.",
    "12edo": "Hold a plain major chord. Compare Soft Circuit and listen for changes in its pulse.",
    "19edo": "Hold a root and a fifth, 11 keys apart. Move a middle note from 5 to 6 keys above the root; "
             "listen to the third widen.",
    "22edo": "Hold a root and a fifth, 13 keys apart. Move a middle note through 5, 6, 7, then 8 keys above "
             "the root. Compare the four chord colours.",
    "31edo": "Hold a root and a fifth, 18 keys apart. Add a note 10 keys above the root, then lower it one key. "
             "Listen to the change in tension.",
    "13ed3": "Hold a drone and explore one neighbouring key at a time. Repeat a phrase 13 keys higher: "
             "it returns above the octave.",
    "9ed3": BEYOND_OCTAVE, "19ed3": BEYOND_OCTAVE, "13ed8": BEYOND_OCTAVE, "17ed4": BEYOND_OCTAVE,
    "12ed4": BEYOND_OCTAVE, "7ed3": BEYOND_OCTAVE, "11ed3": BEYOND_OCTAVE,
    "quarter-comma": "Sustain a major third, then move the chord up one key. Does it settle as easily?",
    "detune-soft-circuit": "Try a simple C minor or A minor chord; compare with 12 EDO using a sustained sound. "
                           "Listen for a gentle shimmer between the notes.",
    "detune-loose-clock": "Try a repeating C, Eb, G, Bb pattern.",
    "detune-glass-steps": "Try C, E, G, Bb with a bright, harmonically rich patch.",
    "detune-bent-fifths": "Try sustained C-G dyads or a two-note bass ostinato.",
    "detune-split-neon": "Try chromatic plucks or a short repeating sequence.",
    "detune-oxide": "Try C, Eb, F, G, Bb with long releases to expose the changing intervals.",
    "detune-ripple": "Try ascending semitones on a clean pluck before moving to a longer sequence.",
    "detune-warped-grid": "Start with two or three notes.",
    "detune-frayed-thirds": "Hold C\u2013G, then add E or Eb to hear the extra beating.",
    "detune-restless-fifths": "Hold C\u2013E, then add G. Try a sustained saw or pulse sound.",
}

DETUNED = [
    ("detune-soft-circuit", "Soft Circuit", "96 203 294 397 502 595 701 796 900 1004 1098 1200"),
    ("detune-loose-clock", "Loose Clock", "108 194 289 393 505 591 702 810 900 992 1106 1200"),
    ("detune-glass-steps", "Glass Steps", "88 209 284 386 507 589 702 815 900 982 1110 1200"),
    ("detune-bent-fifths", "Bent Fifths", "107 190 312 392 515 586 682 809 900 989 1106 1200"),
    ("detune-split-neon", "Split Neon", "118 182 318 382 518 582 718 782 900 982 1118 1200"),
    ("detune-oxide", "Oxide", "76 214 269 382 521 573 704 829 900 978 1117 1200"),
    ("detune-ripple", "Ripple", "114 228 280 394 508 622 674 788 900 1016 1130 1200"),
    ("detune-warped-grid", "Warped Grid", "131 173 338 378 526 565 712 771 900 1034 1082 1200"),
    ("detune-frayed-thirds", "Frayed Thirds", "95 204 292 408 498 607 702 794 900 1009 1096 1200"),
    ("detune-restless-fifths", "Restless Fifths", "106 202 291 386 510 596 691 807 900 989 1097 1200"),
]

JUST = [
    ("ji-major", "5-limit major", "9/8 5/4 4/3 3/2 5/3 15/8 2/1"),
    ("ji-minor", "5-limit minor", "9/8 6/5 4/3 3/2 8/5 9/5 2/1"),
    ("ji-pentatonic", "Pure major pentatonic", "9/8 5/4 3/2 5/3 2/1"),
    ("septimal", "7-limit color", "8/7 7/6 4/3 3/2 12/7 7/4 2/1"),
    ("harmonics8", "Harmonics 8\u201316", "9/8 10/8 11/8 12/8 13/8 14/8 15/8 16/8"),
    ("harmonics16", "Harmonics 16\u201332", " ".join("%d/16" % h for h in range(17, 33))),
    ("subharmonics", "Subharmonics 16\u20138", "16/15 16/14 16/13 16/12 16/11 16/10 16/9 16/8"),
    ("tritave-ji", "Just tritave", "9/7 7/5 5/3 9/5 15/7 7/3 3/1"),
]


def rows():
    """(slug, display name, category, tags, aliases, pitch lines, source) in document order."""
    out = []
    for n in (5, 7, 9, 10, 12, 15, 17, 19, 22, 24, 26, 28, 31, 41, 53, 72):
        out.append(("%dedo" % n, "%d EDO" % n, "Equal Divisions/Octave", ["equal divisions", "octave", "edo"],
                    [], equal_division(n, 2.0), SOURCE_MATH))
    for slug, name, n, period in [("13ed3", "Bohlen-Pierce \u00b7 13 ED3", 13, 3), ("9ed3", "9 ED3", 9, 3),
                                  ("19ed3", "19 ED3", 19, 3), ("13ed8", "13 ED8", 13, 8),
                                  ("17ed4", "17 ED4", 17, 4), ("12ed4", "12 ED4", 12, 4),
                                  ("7ed3", "7 ED3", 7, 3), ("11ed3", "11 ED3", 11, 3)]:
        kind = "tritave" if period == 3 else "wide period"
        aliases = ["bohlen", "pierce", "bp"] if slug == "13ed3" else []
        out.append((slug, name, "Equal Divisions/Non-octave", ["equal divisions", "non-octave", kind], aliases,
                    equal_division(n, float(period)), SOURCE_MATH))
    for slug, name, pitches in JUST:
        out.append((slug, name, "Just Intonation", ["just", "ratio", "harmonic"], [], ratios(pitches), SOURCE_MATH))
    out.append(("pythagorean", "Pythagorean chromatic", "Historical / Temperaments",
                ["historical", "pythagorean", "fifths"], [],
                ratios("256/243 9/8 32/27 81/64 4/3 729/512 3/2 128/81 27/16 16/9 243/128 2/1"), SOURCE_MATH))
    out.append(("quarter-comma", "Quarter-comma meantone", "Historical / Temperaments",
                ["historical", "meantone", "major thirds"], [], quarter_comma(), SOURCE_MATH))
    phi = (1.0 + math.sqrt(5.0)) / 2.0
    out.append(("seven-golden", "7 steps \u00b7 golden ratio", "Experimental", ["experimental", "arbitrary period"],
                [], equal_division(7, phi), SOURCE_MATH))
    out.append(("seven-five-four", "7 steps \u00b7 5:4 period", "Experimental", ["experimental", "arbitrary period"],
                [], equal_division(7, 5.0 / 4.0), SOURCE_MATH))
    detuned_tags = ["electronic", "techno", "synth", "detuned", "12-note", "octave", "original"]
    for slug, name, pitches in DETUNED:
        out.append((slug, name, "Electronic/Detuned 12-note", list(detuned_tags), [], whole_cents(pitches),
                    SOURCE_DETUNED))
    for slug, name, n, step, word in [("carlos-alpha", "Carlos Alpha \u00b7 78-cent steps", 9, 78.0, "alpha"),
                                      ("carlos-beta", "Carlos Beta \u00b7 63.8-cent steps", 11, 63.8, "beta"),
                                      ("carlos-gamma", "Carlos Gamma \u00b7 35.1-cent steps", 20, 35.1, "gamma")]:
        out.append((slug, name, "Equal Divisions/Non-octave", ["carlos", word, "non-octave", "equal steps"], [],
                    step_scale(n, step), SOURCE_CARLOS))
    return out


def records():
    result = []
    for slug, name, category, tags, aliases, pitches, source in rows():
        scl = "".join(line + "\n" for line in [COMMENT, name, str(len(pitches))] + pitches)
        if slug in LESSONS:
            tags = tags + ["listening-guide", "lesson:%02d" % (LESSONS.index(slug) + 1)]
        resource = "../core/resources/tunings/12edo.scl" if slug == "12edo" else "tunings/%s.scl" % slug
        result.append({
            "source_id": "factory:" + slug,
            "display_name": name,
            "scl_text": scl,
            "kbm_text": None,
            "category": category,
            "description": DESCRIPTIONS.get(slug, ""),
            "listening_hint": HINTS.get(slug, ""),
            "source": source,
            "attribution": ATTRIBUTION,
            "tags": tags,
            "aliases": aliases,
            "favorite": slug in FAVORITES,
            "scl_resource": resource,
        })
    return result


def main():
    default = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "plugins", "harmel", "resources",
                           "factory", "factory.json")
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", default=default, help="where to write the document ('-' for standard output)")
    args = parser.parse_args()
    text = json.dumps(records(), indent=2, ensure_ascii=False) + "\n"
    if args.output == "-":
        sys.stdout.write(text)
    else:
        with open(args.output, "w", encoding="utf-8", newline="\n") as out:
            out.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
