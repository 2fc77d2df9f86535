#!/usr/bin/python3
"""Builds the game's font files from free sources.

  make_fonts.py cjk SRC.ttc LANGTAG OUT.otf   one face of a Noto CJK collection, cut down to
                                             Latin, punctuation, kana, Hangul and the JIS kanji
  make_fonts.py merge OUT.ttf SRC.woff...     joins the unicode-range slices of one web font

Output bytes do not depend on the time of the build (head.modified is left as the source has it).
"""
import sys
from fontTools.ttLib import TTCollection, TTFont
from fontTools import subset


def jis_kanji():
    # Every ideograph of JIS X 0208 (levels 1 and 2): rows 16 to 84 of the EUC-JP table.
    out = set()
    for row in range(16, 85):
        for cell in range(1, 95):
            try:
                ch = bytes([0xA0 + row, 0xA0 + cell]).decode("euc_jp")
            except UnicodeDecodeError:
                continue
            if len(ch) == 1 and ord(ch) >= 0x3400:
                out.add(ord(ch))
    return out


def wanted_codepoints():
    ranges = [
        (0x0020, 0x007E), (0x00A0, 0x017F),  # Latin and Latin-1 with accents
        (0x02B0, 0x02FF), (0x0370, 0x03FF),  # modifiers, Greek
        (0x2000, 0x206F), (0x20A0, 0x20CF),  # punctuation, currency
        (0x2100, 0x218F), (0x2190, 0x21FF),  # letterlike, number forms, arrows
        (0x2200, 0x22FF), (0x2460, 0x24FF),  # maths, enclosed numbers
        (0x2500, 0x27BF),                    # boxes, shapes, symbols (stars, notes, hearts)
        (0x3000, 0x30FF), (0x31F0, 0x31FF),  # CJK punctuation, kana
        (0x1100, 0x11FF), (0x3130, 0x318F),  # Hangul jamo
        (0xAC00, 0xD7A3),                    # every Hangul syllable
        (0xFF00, 0xFFEF),                    # full and half width forms
    ]
    cps = set()
    for a, b in ranges:
        cps.update(range(a, b + 1))
    return cps | jis_kanji()


def find_face(path, lang):
    coll = TTCollection(path, lazy=True)
    for i, font in enumerate(coll.fonts):
        family = font["name"].getDebugName(1) or ""
        if family.endswith(" " + lang) or (" " + lang + " ") in family + " ":
            return i
    raise SystemExit("no %s face in %s" % (lang, path))


def cjk(src, lang, out):
    index = find_face(src, lang)
    font = TTFont(src, fontNumber=index, recalcTimestamp=False, lazy=False)
    opts = subset.Options()
    opts.layout_features = ["*"]
    opts.name_IDs = ["*"]
    opts.name_languages = ["*"]
    opts.notdef_outline = True
    opts.recalc_timestamp = False
    opts.hinting = True
    sub = subset.Subsetter(options=opts)
    sub.populate(unicodes=wanted_codepoints())
    sub.subset(font)
    font.save(out, reorderTables=True)


def merge(out, sources):
    # The slices share one design; take the first as the base and add the glyphs the others bring.
    base = TTFont(sources[0], recalcTimestamp=False)
    base.flavor = None
    cmap = base.getBestCmap()
    glyf = base["glyf"]
    hmtx = base["hmtx"]
    order = list(base.getGlyphOrder())
    have = set(order)
    added = {}
    for path in sources[1:]:
        f = TTFont(path)
        fg = f["glyf"]
        for cp, name in f.getBestCmap().items():
            if cp in cmap:
                continue
            new = name if name not in have else "%s.s%d" % (name, len(order))
            if new in have:
                continue
            g = fg[name]
            if g.isComposite():
                continue  # composites would need their parts renamed too; the slices have none
            glyf.glyphs[new] = g
            hmtx.metrics[new] = f["hmtx"].metrics[name]
            order.append(new)
            have.add(new)
            added[cp] = new
    base.setGlyphOrder(order)
    glyf.glyphOrder = order
    for table in base["cmap"].tables:
        if table.isUnicode():
            if table.format == 4 and any(cp > 0xFFFF for cp in added):
                continue
            table.cmap.update({cp: n for cp, n in added.items() if table.format != 4 or cp <= 0xFFFF})
    base["maxp"].numGlyphs = len(order)
    if "post" in base:
        base["post"].formatType = 3.0
    base.save(out, reorderTables=True)


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "cjk":
        cjk(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) >= 4 and sys.argv[1] == "merge":
        merge(sys.argv[2], sys.argv[3:])
    else:
        raise SystemExit(__doc__)
