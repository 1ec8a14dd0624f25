#!/usr/bin/python3
"""Renders the logos and icons from artwork.svg with rsvg-convert: the word and mark logos
light-on-dark and dark-on-light, the page's application icons, and the desktop shell's
icon sizes with an .ico that holds them all."""
import pathlib
import re
import subprocess
import tempfile
from PIL import Image

HERE = pathlib.Path(__file__).resolve().parent
ASSETS = HERE.parent
REPO = ASSETS.parent
SHELL_ICONS = REPO / 'shell' / 'resources' / 'icon'
WHITE, DARK = '#FFFFFF', '#1D1D1F'

OUTPUTS = [
    ('word-logo', 400, 81, WHITE, ASSETS / 'logo-word-white.png'),
    ('word-logo', 400, 81, DARK, ASSETS / 'logo-word-dark.png'),
    ('mark-logo', 291, 64, WHITE, ASSETS / 'logo-mark-white.png'),
    ('mark-logo', 291, 64, DARK, ASSETS / 'logo-mark-dark.png'),
    ('app-icon', 180, 180, WHITE, ASSETS / 'appicons' / 'lut-generator-180.png'),
    ('app-icon', 512, 512, WHITE, ASSETS / 'appicons' / 'lut-generator-512.png'),
]
SHELL_SIZES = [16, 24, 32, 48, 64, 256]


def render(symbol, width, height, color, out):
    source = (HERE / 'artwork.svg').read_text(encoding='utf-8')
    defs = re.search(r'<defs>.*</defs>', source, re.S).group(0)
    page = (f'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
            f'width="{width}" height="{height}" viewBox="0 0 {width} {height}">{defs}'
            f'<use xlink:href="#{symbol}" width="{width}" height="{height}" style="color:{color}"/></svg>')
    out.parent.mkdir(parents=True, exist_ok=True)
    with tempfile.NamedTemporaryFile('w', suffix='.svg', encoding='utf-8') as tmp:
        tmp.write(page)
        tmp.flush()
        subprocess.run(['rsvg-convert', '-w', str(width), '-h', str(height), '-o', str(out), tmp.name],
                       check=True)
    # Store without rendering metadata, so a run on the same tools gives the same bytes.
    Image.open(out).save(out, optimize=True)
    print(f'{out.relative_to(REPO)}: {width} x {height}')


def main():
    for job in OUTPUTS:
        render(*job)
    pngs = []
    for size in SHELL_SIZES:
        out = SHELL_ICONS / f'app-{size}.png'
        render('app-icon', size, size, WHITE, out)
        pngs.append(Image.open(out).convert('RGBA'))
    ico = SHELL_ICONS / 'app.ico'
    pngs[-1].save(ico, format='ICO', sizes=[(s, s) for s in SHELL_SIZES], append_images=pngs[:-1])
    print(f'{ico.relative_to(REPO)}: {", ".join(map(str, SHELL_SIZES))} px')


if __name__ == '__main__':
    main()
