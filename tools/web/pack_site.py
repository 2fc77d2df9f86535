#!/usr/bin/env python3
"""Packs the browser build into a site folder.

    pack_site.py --build BUILD_WEB --resources RESOURCE_DIR --texts ASSETS_DIR --out SITE

- The game's fonts are cut to the characters the shipped texts use; a text that needs a glyph
  the cut font lacks stops the build.
- The resources go into the packs of tools/web/packs.json, one file package each: the first
  is loaded before the game starts, the others when the game first asks for them. A resource
  in no pack or in two stops the build, and so does a first load over the phone budget.
- Every file but the page, the service worker and the manifest gets its content hash in its
  name, so it can be cached for good; each is also written precompressed (.gz).
"""
import argparse
import gzip
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
PACKAGER = '/usr/share/emscripten/tools/file_packager'
# The faces that draw every script; the display faces are small and kept whole.
SUBSET_FONTS = ('NotoSansCJKkr-',)
TEXT_SUFFIXES = {'.tsv', '.json', '.txt', '.csv', '.bms', '.lua'}
# Bytes a phone fetches (gzip) before the title: the page, its scripts, the wasm, the first pack.
FIRST_LOAD_BUDGET = 12_000_000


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
    packs = assign_packs(json.loads((HERE / 'packs.json').read_text(encoding='utf-8')), stage)
    for pack in packs:
        pack_dir = cache / 'packs' / pack['name']
        if pack_dir.exists():
            shutil.rmtree(pack_dir)
        for rel in pack['found']:
            (pack_dir / rel).parent.mkdir(parents=True, exist_ok=True)
            os.link(stage / rel, pack_dir / rel)
        base = f"pack-{pack['name']}"
        subprocess.run([sys.executable, PACKAGER + '.py', str(out / f'{base}.data'),
                        '--preload', f'{pack_dir}@/resources',
                        f'--js-output={out / f"{base}.js"}'], check=True,
                       stdout=subprocess.DEVNULL)
    for name in ('tenvra-loom.js', 'tenvra-loom.wasm'):
        shutil.copy2(build / name, out / name)
    make_icons(resources, out)

    # A package's loader names its data file; the game's script names its wasm.
    names = {}
    for name in ['tenvra-loom.wasm', 'icon-192.png', 'icon-512.png'] + \
            [f"pack-{p['name']}.data" for p in packs]:
        names[name] = hashed(out / name)
        (out / name).rename(out / names[name])
    refs = [('tenvra-loom.js', ['tenvra-loom.wasm'])] + \
        [(f"pack-{p['name']}.js", [f"pack-{p['name']}.data"]) for p in packs]
    for script, wanted in refs:
        text = (out / script).read_text(encoding='utf-8')
        for ref in wanted:
            text = text.replace(f"'{ref}'", f"'{names[ref]}'").replace(
                f'"{ref}"', f'"{names[ref]}"')
        (out / script).write_text(text, encoding='utf-8')
    for name in ['tenvra-loom.js'] + [f"pack-{p['name']}.js" for p in packs]:
        names[name] = hashed(out / name)
        (out / name).rename(out / names[name])
    # The page fetches the later packs itself, so it knows their files and sizes.
    later = {p['name']: {'script': names[f"pack-{p['name']}.js"],
                         'data': names[f"pack-{p['name']}.data"],
                         'bytes': (out / names[f"pack-{p['name']}.data"]).stat().st_size}
             for p in packs if not p.get('atStart')}
    loader = (HERE / 'site' / 'loader.js').read_text(encoding='utf-8')
    (out / 'loader.js').write_text(loader.replace('{{packs}}', json.dumps(later, sort_keys=True)),
                                   encoding='utf-8')
    names['loader.js'] = hashed(out / 'loader.js')
    (out / 'loader.js').rename(out / names['loader.js'])
    first = [p for p in packs if p.get('atStart')]
    page_scripts = '\n'.join(f'<script src="{names["pack-" + p["name"] + ".js"]}"></script>'
                              for p in first)

    page = (HERE / 'site' / 'index.html').read_text(encoding='utf-8')
    page = page.replace('{{first-packs}}', page_scripts)
    for name, real in names.items():
        page = page.replace('{{' + name + '}}', real)
    (out / 'index.html').write_text(page, encoding='utf-8')

    manifest = json.loads((HERE / 'site' / 'manifest.webmanifest').read_text(encoding='utf-8'))
    manifest['icons'] = [
        {'src': names['icon-192.png'], 'sizes': '192x192', 'type': 'image/png'},
        {'src': names['icon-512.png'], 'sizes': '512x512', 'type': 'image/png',
         'purpose': 'any maskable'}]
    (out / 'manifest.webmanifest').write_text(json.dumps(manifest, indent=1), encoding='utf-8')

    # The service worker keeps what starts the game; a later pack is kept once it was fetched.
    # A new build is a new cache, which takes over the files the old one had and still uses.
    later_files = sorted(f for p in later.values() for f in (p['script'], p['data']))
    shell = ['./', 'index.html', 'manifest.webmanifest'] + sorted(
        n for n in names.values() if n not in later_files)
    version = hashlib.sha256(''.join(shell + later_files).encode()).hexdigest()[:12]
    worker = (HERE / 'site' / 'sw.js').read_text(encoding='utf-8')
    worker = worker.replace('{{version}}', version).replace('{{files}}', json.dumps(shell)).replace(
        '{{later}}', json.dumps(later_files))
    (out / 'sw.js').write_text(worker, encoding='utf-8')

    for path in sorted(out.iterdir()):
        if path.suffix in ('.gz',) or path.is_dir():
            continue
        with open(path, 'rb') as src, gzip.open(str(path) + '.gz', 'wb', compresslevel=9) as dst:
            shutil.copyfileobj(src, dst)
        os.utime(str(path) + '.gz', (path.stat().st_atime, path.stat().st_mtime))
    sizes = {p.name: p.stat().st_size for p in out.iterdir()}
    first_load = ['index.html', 'manifest.webmanifest', 'sw.js', names['loader.js'],
                  names['tenvra-loom.js'], names['tenvra-loom.wasm']] + \
        [names[f"pack-{p['name']}.{kind}"] for p in first for kind in ('js', 'data')]
    first_bytes = sum(sizes[n + '.gz'] for n in first_load)
    sizes['firstLoadGzip'] = first_bytes
    for p in packs:
        sizes[f"pack {p['name']} gzip"] = sizes[names[f"pack-{p['name']}.data"] + '.gz']
    (out / 'sizes.json').write_text(json.dumps(sizes, indent=1, sort_keys=True), encoding='utf-8')
    print('pack_site: first load %.2f MB gzip (budget %.0f MB); later packs: %s' % (
        first_bytes / 1e6, FIRST_LOAD_BUDGET / 1e6, ', '.join(
            '%s %.2f MB' % (p['name'], sizes[f"pack {p['name']} gzip"] / 1e6)
            for p in packs if not p.get('atStart'))))
    if first_bytes > FIRST_LOAD_BUDGET:
        sys.exit(f'pack_site: the first load is {first_bytes} bytes, over {FIRST_LOAD_BUDGET}')
    print(f'site packed in {out}')


def pattern_matches(pattern, path):
    """The packs table's rule: a pattern ending in / holds that folder; * is any run of
    characters but /; the rest matches exactly (the game's staged packs read it alike)."""
    if pattern.endswith('/'):
        return path.startswith(pattern)
    regex = ''.join('[^/]*' if c == '*' else re.escape(c) for c in pattern)
    return re.fullmatch(regex, path) is not None


def assign_packs(table, stage):
    """The packs with the staged files each holds; every file in exactly one."""
    packs = table['packs']
    if sum(1 for p in packs if p.get('atStart')) < 1:
        sys.exit('pack_site: no pack is loaded at start')
    names = [p['name'] for p in packs]
    if len(set(names)) != len(names) or not all(re.fullmatch(r'[a-z][a-z0-9_]*', n) for n in names):
        sys.exit(f'pack_site: pack names must be distinct lowercase words: {names}')
    for p in packs:
        p['found'] = []
    faults = []
    for path in sorted(stage.rglob('*')):
        if not path.is_file():
            continue
        rel = path.relative_to(stage).as_posix()
        holders = [p for p in packs if any(pattern_matches(x, rel) for x in p['files'])]
        if len(holders) != 1:
            faults.append(f'{rel}: ' + ('in no pack' if not holders else
                                        'in ' + ' and '.join(p['name'] for p in holders)))
            continue
        holders[0]['found'].append(rel)
    if faults:
        sys.exit('pack_site: every resource must be in exactly one pack (tools/web/packs.json):\n  '
                 + '\n  '.join(faults))
    return packs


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
