#!/usr/bin/python3
"""Makes the "Benzin" display font files from League Spartan (SIL Open Font License 1.1,
Debian package fonts-league-spartan): weights 800 and 400, cut down to the Latin characters
the pages use, renamed to Benzin and written as WOFF, with the licence beside them."""
import pathlib
import re
from fontTools import subset
from fontTools.ttLib import TTFont

SOURCE = pathlib.Path('/usr/share/fonts/opentype/league-spartan')
COPYRIGHT = pathlib.Path('/usr/share/doc/fonts-league-spartan/copyright')
ASSETS = pathlib.Path(__file__).resolve().parent.parent
WEIGHTS = {800: ('LeagueSpartan-ExtraBold.otf', 'ExtraBold'), 400: ('LeagueSpartan-Regular.otf', 'Regular')}
# Basic Latin, Latin-1, dashes, quotes, ellipsis, euro and the left arrow.
UNICODES = [*range(0x20, 0x7F), *range(0xA0, 0x100), 0x2013, 0x2014, *range(0x2018, 0x201F),
            0x2026, 0x20AC, 0x2190]


def rename(font, style):
    """Gives the subset its own family name, as the licence asks of modified versions."""
    names = {1: 'Benzin', 2: 'Regular', 4: f'Benzin {style}', 6: f'Benzin-{style}',
             16: 'Benzin', 17: style}
    table = font['name']
    for rec in list(table.names):
        if rec.nameID in (3, 1, 2, 4, 6, 16, 17):
            table.removeNames(nameID=rec.nameID)
    for name_id, text in names.items():
        table.setName(text, name_id, 3, 1, 0x409)
    table.setName(f'Benzin {style}; derived from League Spartan', 3, 3, 1, 0x409)
    if 'CFF ' in font:
        cff = font['CFF '].cff
        cff.fontNames = [f'Benzin-{style}']
        top = cff.topDictIndex[0]
        top.FamilyName = 'Benzin'
        top.FullName = f'Benzin {style}'


def make(weight, file, style):
    options = subset.Options()
    options.flavor = 'woff'
    options.layout_features = ['kern', 'liga', 'calt']
    options.name_IDs = ['*']
    options.notdef_outline = True
    font = TTFont(SOURCE / file, recalcTimestamp=False)
    sub = subset.Subsetter(options)
    sub.populate(unicodes=UNICODES)
    sub.subset(font)
    rename(font, style)
    font.flavor = 'woff'
    out = ASSETS / f'benzin-{weight}.woff'
    font.save(out)
    print(f'{out.name}: {out.stat().st_size} bytes')


def licence():
    """The OFL text from the package's copyright file, with the font's copyright lines above it."""
    text = COPYRIGHT.read_text(encoding='utf-8')
    holders = re.search(r'^Files: \*\nCopyright: (.*?)\nLicense:', text, re.S | re.M).group(1)
    body = re.search(r'^License: OFL-1.1\n(.*?)(?:\n\S|\Z)', text, re.S | re.M).group(1)
    lines = [line[1:] if line.startswith(' ') else line for line in body.splitlines()]
    lines = ['' if line == '.' else line for line in lines]
    holders = '\n'.join(h.strip() for h in holders.splitlines())
    head = ('The "Benzin" font files (benzin-800.woff, benzin-400.woff) are subsets of League Spartan,\n'
            'renamed to Benzin and converted to WOFF. League Spartan:\n\n'
            f'Copyright {holders}\n\n')
    (ASSETS / 'benzin-LICENSE.txt').write_text(head + '\n'.join(lines).strip() + '\n', encoding='utf-8')


if __name__ == '__main__':
    for weight, (file, style) in WEIGHTS.items():
        make(weight, file, style)
    licence()
