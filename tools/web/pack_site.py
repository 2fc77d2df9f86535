#!/usr/bin/env python3
"""Packs the browser build into a site folder.

    pack_site.py --build BUILD_WEB --resources RESOURCE_DIR --texts ASSETS_DIR --out SITE

- The game's fonts are cut to the characters the shipped texts use; a text that needs a glyph
  the cut font lacks stops the build.
- The resources go into one file package the page loads before the game starts.
- Every file but the page, the service worker and the manifest gets its content hash in its
  name, so it can be cached for good; each is also written precompressed (.gz).
"""
import argparse
import gzip
import hashlib
import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
PACKAGER = '/usr/share/emscripten/tools/file_packager'
# The faces that draw every script; the display faces are small and kept whole.
SUBSET_FONTS = ('NotoSansCJKkr-',)
TEXT_SUFFIXES = {'.tsv', '.json', '.txt', '.csv', '.bms', '.lua'}


def shipped_characters(roots):
    chars = set(chr(c) for c in range(0x20, 0x7f))
    for root in roots:
        for path in sorted(Path(root).rglob('*')):
            if path.suffix.lower() not in TEXT_SUFFIXES or not path.is_file():
                continue
            try:
                chars.update(path.read_text(encoding='utf-8'))
            except UnicodeDecodeError:
                continue
    # Layout characters draw nothing.
    return {c for c in chars if c.isprintable() or c == '\u3000'}


def cmap_of(font_path):
    from fontTools.ttLib import TTFont
    font = TTFont(str(font_path), lazy=True)
    return set(chr(c) for c in font.getBestCmap())


def subset_fonts(font_dir, out_dir, chars, cache_dir):
    text = ''.join(sorted(chars))
    key = hashlib.sha256(text.encode('utf-8')).hexdigest()[:16]
    missing_report = []
    for font in sorted(Path(font_dir).iterdir()):
        target = out_dir / font.name
        if not font.name.startswith(SUBSET_FONTS):
            shutil.copy2(font, target)
            continue
        cached = cache_dir / f'{font.stem}-{key}{font.suffix}'
        if not cached.exists() or cached.stat().st_mtime < font.stat().st_mtime:
            text_file = cache_dir / f'chars-{key}.txt'
            text_file.write_text(text, encoding='utf-8')
            subprocess.run(['pyftsubset', str(font), f'--text-file={text_file}',
                            f'--output-file={cached}', '--layout-features=*',
                            '--no-hinting', '--desubroutinize'], check=True)
        have = cmap_of(cached)
        lacking = sorted(c for c in chars if c not in have and not c.isspace())
        if lacking:
            missing_report.append(f'{font.name}: ' + ' '.join(
                f'U+{ord(c):04X}({c})' for c in lacking[:40]) +
                (f' and {len(lacking) - 40} more' if len(lacking) > 40 else ''))
        shutil.copy2(cached, target)
    if missing_report:
        sys.exit('pack_site: shipped texts need glyphs the fonts lack:\n  ' +
                 '\n  '.join(missing_report))


def hashed(path):
    digest = hashlib.sha256(path.read_bytes()).hexdigest()[:12]
    return f'{path.stem}.{digest}{path.suffix}'


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', required=True)
    ap.add_argument('--resources', required=True)
    ap.add_argument('--texts', required=True, action='append')
    ap.add_argument('--out', required=True)
    ap.add_argument('--cache', required=True)
    args = ap.parse_args()

    build, resources, out = Path(args.build), Path(args.resources), Path(args.out)
    cache = Path(args.cache)
    cache.mkdir(parents=True, exist_ok=True)
    stage = cache / 'stage'
    if stage.exists():
        shutil.rmtree(stage)
    shutil.copytree(resources, stage, ignore=shutil.ignore_patterns('fonts'))
    fonts_out = stage / 'res' / 'fonts'
    fonts_out.mkdir(parents=True, exist_ok=True)
    chars = shipped_characters(args.texts + [str(resources)])
    subset_fonts(resources / 'res' / 'fonts', fonts_out, chars, cache)

    if out.exists():
        shutil.rmtree(out)
    out.mkdir(parents=True)
    subprocess.run([sys.executable, PACKAGER + '.py', str(out / 'resources.data'),
                    '--preload', f'{stage}@/resources',
                    f'--js-output={out / "resources.js"}'], check=True,
                   stdout=subprocess.DEVNULL)
    for name in ('tenvra-loom.js', 'tenvra-loom.wasm'):
        shutil.copy2(build / name, out / name)
    shutil.copy2(HERE / 'site' / 'loader.js', out / 'loader.js')
    make_icons(resources, out)

    # The package's loader names its data file; it and the game's script name their wasm.
    names = {}
    for name in ('resources.data', 'tenvra-loom.wasm', 'icon-192.png', 'icon-512.png'):
        names[name] = hashed(out / name)
        (out / name).rename(out / names[name])
    for script, refs in (('resources.js', ['resources.data']),
                         ('tenvra-loom.js', ['tenvra-loom.wasm'])):
        text = (out / script).read_text(encoding='utf-8')
        for ref in refs:
            text = text.replace(f"'{ref}'", f"'{names[ref]}'").replace(
                f'"{ref}"', f'"{names[ref]}"')
        (out / script).write_text(text, encoding='utf-8')
    for name in ('resources.js', 'tenvra-loom.js', 'loader.js'):
        names[name] = hashed(out / name)
        (out / name).rename(out / names[name])

    page = (HERE / 'site' / 'index.html').read_text(encoding='utf-8')
    for name, real in names.items():
        page = page.replace('{{' + name + '}}', real)
    (out / 'index.html').write_text(page, encoding='utf-8')

    manifest = json.loads((HERE / 'site' / 'manifest.webmanifest').read_text(encoding='utf-8'))
    manifest['icons'] = [
        {'src': names['icon-192.png'], 'sizes': '192x192', 'type': 'image/png'},
        {'src': names['icon-512.png'], 'sizes': '512x512', 'type': 'image/png',
         'purpose': 'any maskable'}]
    (out / 'manifest.webmanifest').write_text(json.dumps(manifest, indent=1), encoding='utf-8')

    # The service worker keeps exactly this build; a new build is a new list and a new cache.
    shell = ['./', 'index.html', 'manifest.webmanifest'] + sorted(names.values())
    version = hashlib.sha256(''.join(shell).encode()).hexdigest()[:12]
    worker = (HERE / 'site' / 'sw.js').read_text(encoding='utf-8')
    worker = worker.replace('{{version}}', version).replace('{{files}}', json.dumps(shell))
    (out / 'sw.js').write_text(worker, encoding='utf-8')

    for path in sorted(out.iterdir()):
        if path.suffix in ('.gz',) or path.is_dir():
            continue
        with open(path, 'rb') as src, gzip.open(str(path) + '.gz', 'wb', compresslevel=9) as dst:
            shutil.copyfileobj(src, dst)
        os.utime(str(path) + '.gz', (path.stat().st_atime, path.stat().st_mtime))
    sizes = {p.name: p.stat().st_size for p in out.iterdir()}
    (out / 'sizes.json').write_text(json.dumps(sizes, indent=1, sort_keys=True), encoding='utf-8')
    print(f'site packed in {out}')


def make_icons(resources, out):
    from PIL import Image
    source = Image.open(resources / 'res' / 'graphics' / 'logo' / 'studio.png').convert('RGBA')
    for size in (192, 512):
        canvas = Image.new('RGBA', (size, size), (8, 10, 24, 255))
        inner = source.resize((int(size * 0.8), int(size * 0.8)), Image.LANCZOS)
        canvas.alpha_composite(inner, ((size - inner.width) // 2, (size - inner.height) // 2))
        canvas.convert('RGB').save(out / f'icon-{size}.png', optimize=True)


if __name__ == '__main__':
    main()
