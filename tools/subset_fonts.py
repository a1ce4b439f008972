#!/usr/bin/env python3
"""Cuts the panel's Inter weights down to the characters a calculator panel
shows, renames them "Orvanta Text" and writes them as one OpenType
collection.

The full Inter faces carry some 2,500 glyphs and their layout tables; every
face the panel touches is read nearly whole into memory, and HarfBuzz copies
its layout tables per face. The cut keeps every glyph of Latin (with the
Spanish letters), Greek, punctuation, currency, arrows, mathematical and
technical signs and geometric shapes, with the default layout features, so
that what the panel draws is unchanged. Any other character falls back to
the next family of the theme, Inter itself.

The new name keeps the cut from standing in for Inter in other programs and
from clashing with the installed faces in the program's own font database.
Inter is under the SIL Open Font License 1.1, which allows modified
versions under the same licence and with no reserved name.

Usage: subset_fonts.py OUTPUT.otc INTER-FACE.otf [INTER-FACE.otf ...]
"""

import sys

from fontTools import subset
from fontTools.ttLib import TTFont
from fontTools.ttLib.ttCollection import TTCollection

FAMILY = "Orvanta Text"
POSTSCRIPT_FAMILY = "OrvantaText"

UNICODES = [
    (0x0020, 0x007E),  # Basic Latin
    (0x00A0, 0x017F),  # Latin-1 Supplement, Latin Extended-A
    (0x0391, 0x03C9),  # Greek (Ξ marks the ether)
    (0x2000, 0x206F),  # General Punctuation
    (0x20A0, 0x20CF),  # Currency Symbols
    (0x2190, 0x21FF),  # Arrows
    (0x2200, 0x22FF),  # Mathematical Operators
    (0x2300, 0x23FF),  # Miscellaneous Technical (⏎)
    (0x25A0, 0x25FF),  # Geometric Shapes
]


def renamed(font: TTFont) -> None:
    """Puts FAMILY in place of Inter in every name that carries it."""
    name = font["name"]
    for record in name.names:
        text = record.toUnicode()
        if record.nameID in (1, 3, 4, 16) and text.startswith("Inter"):
            record.string = FAMILY + text[len("Inter"):]
        elif record.nameID == 6 and text.startswith("Inter"):
            record.string = POSTSCRIPT_FAMILY + text[len("Inter"):]
    if "CFF " in font:
        cff = font["CFF "].cff
        cff.fontNames = [POSTSCRIPT_FAMILY + n[len("Inter"):] if n.startswith("Inter") else n
                         for n in cff.fontNames]
        top = cff.topDictIndex[0]
        for key in ("FullName", "FamilyName"):
            value = getattr(top, key, None)
            if value and value.startswith("Inter"):
                setattr(top, key, FAMILY + value[len("Inter"):])


def cut(path: str) -> TTFont:
    options = subset.Options()
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.recalc_bounds = True
    font = TTFont(path)
    subsetter = subset.Subsetter(options=options)
    subsetter.populate(unicodes=[c for first, last in UNICODES for c in range(first, last + 1)])
    subsetter.subset(font)
    renamed(font)
    return font


def main(argv: list[str]) -> int:
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    collection = TTCollection()
    collection.fonts = [cut(path) for path in argv[2:]]
    collection.save(argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
