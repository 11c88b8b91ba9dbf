#!/usr/bin/env python3
"""Generates the writer's constant font tables as C++ sources.

    scripts/gen_font_tables.py           writes every table below writer/fonts/
    scripts/gen_font_tables.py --check   exits 1 when a committed table differs

The data comes from Debian packages, never from the network:
  - glyph names: the Adobe Glyph List 2.0 and the Adobe Glyph List For New
    Fonts 1.7 as python3-fonttools ships them inside fontTools/agl.py
    (read as text, nothing is imported; made with python3-fonttools
    4.38.0-1+deb12u1);
  - code pages: glibc's iconv (CP1252, MACINTOSH, IBM1047; made with
    libc-bin 2.36);
  - the metrics of the 14 standard fonts: Adobe's core 14 AFM files as
    libpdfbox2-java ships them inside its jar (read with zipfile; made with
    libpdfbox2-java 2.0.27-2).
Install them with:
    apt-get install --no-install-recommends python3-fonttools libpdfbox2-java

Each output is one entry of OUTPUTS: a path and a function that returns the
file's text from the shared inputs (class Inputs, which reads each source once
on first use). A new table is a new function and a new entry.
"""

import argparse
import os
import re
import subprocess
import sys
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
AGL_PY = "/usr/lib/python3/dist-packages/fontTools/agl.py"
GENERATOR = "scripts/gen_font_tables.py"
CORE_JAR = "/usr/share/java/pdfbox2.jar"
CORE_FOLDER = "org/apache/pdfbox/resources/afm/"

# Names that the writer keeps with two Unicode values, and the value that a
# name lookup gives; a value lookup gives the name for both values.
DUAL_NAMES = {
    "space": (0x0020, 0x00A0),
    "hyphen": (0x002D, 0x00AD),
    "mu": (0x03BC, 0x00B5),
    "Tcommaaccent": (0x0162, 0x021A),
    "tcommaaccent": (0x0163, 0x021B),
    "macron": (0x00AF, 0x02C9),
    "Omega": (0x03A9, 0x2126),
    "Delta": (0x0394, 0x2206),
    "fraction": (0x2044, 0x2215),
    "periodcentered": (0x00B7, 0x2219),
    "Scedilla": (0x015E, 0xF6C1),
    "scedilla": (0x015F, 0xF6C2),
}

# The built-in encodings: slot name, PDF encoding name, iconv code page,
# codes left without a value, values replaced, and how many codes must end up
# with a glyph name.
BUILTIN_ENCODINGS = [
    {
        "name": "WinAnsi",
        "pdf_name": "WinAnsiEncoding",
        "charset": "CP1252",
        "empty": list(range(0, 32)),
        "replace": {127: 0x2022, 129: 0x2022, 141: 0x2022, 143: 0x2022, 144: 0x2022,
                    157: 0x2022, 160: 0x0020, 173: 0x002D, 181: 0x03BC},
        "named": 224,
    },
    {
        "name": "MacRoman",
        "pdf_name": "MacRomanEncoding",
        "charset": "MACINTOSH",
        # Control codes, and the codes that PDF's Mac Roman encoding leaves empty.
        "empty": list(range(0, 32)) + [127, 173, 176, 178, 179, 182, 183, 184, 185, 186,
                                       189, 195, 197, 198, 215, 240],
        "replace": {202: 0x0020, 219: 0x00A4, 181: 0x03BC},
        "named": 208,
    },
    {
        "name": "EBCDIC",
        "pdf_name": None,
        "charset": "IBM1047",
        "empty": [],
        "replace": {0x41: 0x0020, 0x60: 0x2212, 0xA0: 0x03BC, 0xB3: 0x02D9, 0xCA: 0x002D},
        "named": 191,
    },
]


# The 14 standard fonts in the order of the core metric rows: the fixed-pitch
# family, the sans-serif family, the symbol font, the serif family, the
# dingbat font. Each: name, descriptor flags, and whether the font keeps its
# own encoding (the others are measured through built-in encoding slot 0).
CORE_FONTS = [
    ("Courier-Bold", 0x40021, False),
    ("Courier-BoldOblique", 0x40061, False),
    ("Courier-Oblique", 0x61, False),
    ("Courier", 0x21, False),
    ("Helvetica-Bold", 0x40020, False),
    ("Helvetica-BoldOblique", 0x40060, False),
    ("Helvetica-Oblique", 0x60, False),
    ("Helvetica", 0x20, False),
    ("Symbol", 0x4, True),
    ("Times-Bold", 0x40020, False),
    ("Times-BoldItalic", 0x40060, False),
    ("Times-Italic", 0x60, False),
    ("Times-Roman", 0x20, False),
    ("ZapfDingbats", 0x4, True),
]

# The names written in short form, in their own order.
SHORT_FORM_NAMES = [
    "Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique",
    "Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Symbol", "Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic",
    "ZapfDingbats",
]

# Values a core row takes when its AFM has none (the symbol and dingbat fonts).
AFM_DEFAULTS = {"CapHeight": 700, "XHeight": 0, "Ascender": 800, "Descender": -200,
                "StdVW": 0, "StdHW": 0}

# CID-keyed fonts: name, collection, flags, bounding box, cap height,
# x height, ascent, descent, vertical and horizontal stem.
_CHINESE_SIMPLIFIED = (0, 4, (-250, -143, 600, 857), 857, 599, 857, -143, 91, 91)
CID_FONTS = [
    ("HeiseiKakuGo-W5", 2, 4, (-92, -250, 1010, 922), 737, 553, 752, -221, 114, 0),
    ("HeiseiMin-W3", 2, 6, (-123, -257, 1001, 910), 709, 450, 723, -241, 69, 0),
    ("HYGoThic-Medium", 3, 6, (-6, -145, 1003, 880), 737, 553, 752, -271, 58, 0),
    ("HYSMyeongJo-Medium", 3, 6, (0, -148, 1001, 880), 737, 553, 752, -271, 58, 0),
    ("MHei-Medium", 1, 6, (-45, -250, 1015, 887), 737, 553, 752, -271, 58, 0),
    ("MSung-Light", 1, 6, (-160, -259, 1015, 888), 737, 553, 752, -271, 58, 0),
] + [(name,) + _CHINESE_SIMPLIFIED for name in (
    "STSong-Light", "STSongStd-Light", "AdobeSongStd-Light", "AdobeHeitiStd-Regular",
    "AdobeKaitiStd-Regular", "AdobeFangsongStd-Regular", "STHeiti-Regular")]

# The predefined CMaps of the PDF standard, in its order, with the PDF
# version (times ten) that introduced each; per character collection.
CMAPS = [
    (0, [("GB-EUC-H", 12), ("GB-EUC-V", 12), ("GBpc-EUC-H", 12), ("GBpc-EUC-V", 13),
         ("GBK-EUC-H", 13), ("GBK-EUC-V", 13), ("GBKp-EUC-H", 14), ("GBKp-EUC-V", 14),
         ("GBK2K-H", 14), ("GBK2K-V", 14), ("UniGB-UCS2-H", 13), ("UniGB-UCS2-V", 13)]),
    (1, [("B5pc-H", 12), ("B5pc-V", 12), ("HKscs-B5-H", 14), ("HKscs-B5-V", 14),
         ("ETen-B5-H", 12), ("ETen-B5-V", 12), ("ETenms-B5-H", 13), ("ETenms-B5-V", 13),
         ("CNS-EUC-H", 12), ("CNS-EUC-V", 12), ("UniCNS-UCS2-H", 13), ("UniCNS-UCS2-V", 13)]),
    (2, [("83pv-RKSJ-H", 12), ("90ms-RKSJ-H", 12), ("90ms-RKSJ-V", 12), ("90msp-RKSJ-H", 13),
         ("90msp-RKSJ-V", 13), ("90pv-RKSJ-H", 12), ("Add-RKSJ-H", 12), ("Add-RKSJ-V", 12),
         ("EUC-H", 13), ("EUC-V", 13), ("Ext-RKSJ-H", 12), ("Ext-RKSJ-V", 12), ("H", 12),
         ("V", 12), ("UniJIS-UCS2-H", 13), ("UniJIS-UCS2-V", 13), ("UniJIS-UCS2-HW-H", 13),
         ("UniJIS-UCS2-HW-V", 13)]),
    (3, [("KSC-EUC-H", 12), ("KSC-EUC-V", 12), ("KSCms-UHC-H", 12), ("KSCms-UHC-V", 12),
         ("KSCms-UHC-HW-H", 13), ("KSCms-UHC-HW-V", 13), ("KSCpc-EUC-H", 12),
         ("UniKS-UCS2-H", 13), ("UniKS-UCS2-V", 13)]),
    (4, [("Identity-H", 12), ("Identity-V", 12)]),
]

# Character collections by index: ordering and supplement (registry Adobe).
COLLECTIONS = [("GB1", 0), ("CNS1", 1), ("Japan1", 2), ("Korea1", 1), ("Identity", 0)]


class Inputs:
    """The source data, each read once when first asked for."""

    def __init__(self):
        self._agl = None
        self._charsets = {}
        self._afms = None

    def glyph_lists(self):
        """(pairs of the glyph list, {value: name} of the list for new fonts)."""
        if self._agl is None:
            with open(AGL_PY, encoding="utf-8") as f:
                source = f.read()
            self._agl = (parse_glyph_list(quoted_text(source, "_aglText")),
                         parse_new_font_list(quoted_text(source, "_aglfnText")))
        return self._agl

    def code_page(self, charset):
        """256 Unicode values of a code page through iconv (None: undefined)."""
        if charset not in self._charsets:
            values = []
            for code in range(256):
                run = subprocess.run(["iconv", "-f", charset, "-t", "UTF-16BE"],
                                     input=bytes([code]), capture_output=True)
                out = run.stdout
                values.append(int.from_bytes(out, "big")
                              if run.returncode == 0 and len(out) == 2 else None)
            self._charsets[charset] = values
        return self._charsets[charset]


    def core_afms(self):
        """{font name: (header values, [(code, width, glyph name)])} of the
        14 AFM files in the jar."""
        if self._afms is None:
            self._afms = {}
            with zipfile.ZipFile(CORE_JAR) as jar:
                for name, _, _ in CORE_FONTS:
                    text = jar.read(CORE_FOLDER + name + ".afm").decode("latin-1")
                    self._afms[name] = parse_afm(name, text)
        return self._afms


def parse_afm(font, text):
    """The header values and the character metrics of an AFM file."""
    header, metrics, in_metrics = {}, [], False
    for line in text.splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] == "StartCharMetrics":
            in_metrics = True
        elif words[0] == "EndCharMetrics":
            in_metrics = False
        elif in_metrics:
            fields = dict(f.split(None, 1) for f in (p.strip() for p in line.split(";")) if f)
            metrics.append((int(fields["C"]), int(fields["WX"]), fields["N"].strip()))
        elif words[0] in ("ItalicAngle", "CapHeight", "XHeight", "Ascender", "Descender",
                          "StdHW", "StdVW", "FontName"):
            header[words[0]] = words[1]
        elif words[0] == "FontBBox":
            header["FontBBox"] = [int(w) for w in words[1:5]]
    if header.get("FontName") != font or not metrics:
        sys.exit("%s: not the AFM of %s" % (CORE_JAR, font))
    return header, metrics


def quoted_text(source, variable):
    match = re.search(variable + r' = """\\\n(.*?)"""', source, re.S)
    if not match:
        sys.exit("%s: %s not found" % (AGL_PY, variable))
    return match.group(1)


def is_control(value):
    return value < 0x20 or 0x7F <= value <= 0x9F


def parse_glyph_list(text):
    """(name, value) pairs in file order. Left out: names mapped to a sequence
    of several values (a table row holds one 16-bit value) and the names of
    control characters, which no font draws."""
    pairs = []
    for line in text.splitlines():
        if not line or line.startswith("#"):
            continue
        name, values = line.split(";")
        values = values.split()
        if len(values) == 1 and not is_control(int(values[0], 16)):
            pairs.append((name, int(values[0], 16)))
    return pairs


def parse_new_font_list(text):
    table = {}
    for line in text.splitlines():
        if not line or line.startswith("#"):
            continue
        value, name = line.split(";")[:2]
        table[int(value, 16)] = name
    return table


def glyph_tables(inputs):
    """(rows sorted by name, rows sorted by value), rows being (value, name)."""
    pairs, new_font_names = inputs.glyph_lists()
    by_name = {}
    names_of_value = {}
    for name, value in pairs:
        if name in by_name:
            sys.exit("glyph list: %s listed twice" % name)
        by_name[name] = value
        names_of_value.setdefault(value, []).append(name)
    for name, (kept, other) in DUAL_NAMES.items():
        by_name[name] = kept
    by_value = {}
    for value, names in names_of_value.items():
        by_value[value] = choose_name(value, names, new_font_names)
    for name, values in DUAL_NAMES.items():
        for value in values:
            by_value[value] = name
    name_rows = sorted(((v, n) for n, v in by_name.items()), key=lambda r: r[1].encode())
    value_rows = sorted((v, n) for v, n in by_value.items())
    return name_rows, value_rows


def choose_name(value, names, new_font_names):
    """The one name a value lookup gives when the list has several: the
    name for new fonts, else a legacy afii name, else a comma-accent name,
    else the first in byte order."""
    if value in new_font_names and new_font_names[value] in names:
        return new_font_names[value]
    for preferred in (lambda n: n.startswith("afii"), lambda n: "commaaccent" in n):
        chosen = [n for n in names if preferred(n)]
        if chosen:
            return sorted(chosen)[0]
    return sorted(names, key=lambda n: n.encode())[0]


def builtin_encoding(inputs, spec, value_names):
    """(256 Unicode values, 256 glyph names or None) of one built-in encoding."""
    values = [v if v is not None else 0 for v in inputs.code_page(spec["charset"])]
    for code in spec["empty"]:
        values[code] = 0
    for code, value in spec["replace"].items():
        values[code] = value
    names = [value_names.get(v) if v else None for v in values]
    named = sum(1 for n in names if n)
    if named != spec["named"]:
        sys.exit("%s: %d named codes, expected %d" % (spec["name"], named, spec["named"]))
    return values, names


def header(what):
    return ("// %s\n"
            "// Generated by %s; do not edit. Sources: the Adobe Glyph List 2.0 and\n"
            "// the glyph list for new fonts 1.7 (Debian python3-fonttools 4.38.0) and\n"
            "// glibc iconv 2.36 (CP1252, MACINTOSH, IBM1047).\n" % (what, GENERATOR))


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def packed(items, indent="    ", width=100):
    """Comma-separated items, as many on a line as fit in the width."""
    lines, line = [], indent
    for item in items:
        piece = item + ","
        if len(line) + len(piece) + 1 > width and line.strip():
            lines.append(line.rstrip())
            line = indent
        line += piece + " "
    if line.strip():
        lines.append(line.rstrip())
    return "\n".join(lines) + "\n"


def emit_glyph_tables(inputs):
    name_rows, value_rows = glyph_tables(inputs)

    def rows(table):
        return packed("{0x%04X, %s}" % (v, c_string(n)) for v, n in table)

    return (header("Glyph-name tables: glyph names and Unicode values, both ways.") +
            '#include "writer/fonts/glyph_names.h"\n\n'
            "// clang-format off\n"
            "// One row per name, sorted by name in byte order.\n"
            "const PdwGlyphName pdw_glyph_names_by_name[] = {\n" + rows(name_rows) + "};\n"
            "const size_t pdw_glyph_name_count = %d;\n\n" % len(name_rows) +
            "// One row per value, sorted by value.\n"
            "const PdwGlyphName pdw_glyph_names_by_value[] = {\n" + rows(value_rows) + "};\n"
            "const size_t pdw_glyph_value_count = %d;\n"
            "// clang-format on\n" % len(value_rows))


def emit_builtin_encodings(inputs):
    value_names = {v: n for v, n in glyph_tables(inputs)[1]}
    out = [header("The three built-in encodings of every context (slots 0, 1 and 2)."),
           '#include "writer/fonts/encodings.h"\n\n', "// clang-format off\n"]
    slots = []
    for spec in BUILTIN_ENCODINGS:
        values, names = builtin_encoding(inputs, spec, value_names)
        ident = spec["name"].lower()
        out.append("static const uint16_t %s_unicode[256] = {\n" % ident)
        out.append(packed("0x%04X" % v for v in values))
        out.append("};\n\n")
        slots.append("    {%s, %s, %s_unicode,\n     {\n%s     }, 0},\n" % (
            c_string(spec["name"]),
            c_string(spec["pdf_name"]) if spec["pdf_name"] else "NULL", ident,
            packed((c_string(n) if n else "NULL" for n in names), indent="      ")))
    out.append("PdwEncoding pdw_builtin_encodings[PDW_BUILTIN_ENCODINGS] = {\n")
    out.extend(slots)
    out.append("};\n// clang-format on\n")
    return "".join(out)


def core_widths(inputs, name, own_encoding, winansi_names):
    """The 256 widths of a standard font: by glyph name through WinAnsi (slot
    0) for the text fonts, by the AFM's own codes for the other two; codes
    without a glyph take the width of the space."""
    _, metrics = inputs.core_afms()[name]
    by_name = {}
    for code, width, glyph in metrics:
        by_name.setdefault(glyph, width)
    space = by_name.get("space", 250)
    if own_encoding:
        widths = [space] * 256
        for code, width, _ in metrics:
            if 0 <= code <= 255:
                widths[code] = width
        return widths
    return [by_name.get(glyph, space) if glyph else space for glyph in winansi_names]


def core_glyph_widths(inputs):
    """The glyph names of the 12 text fonts (one set, sorted in byte order),
    their distinct rows of widths of each name (-1 where the font has none;
    fonts that differ only in slant share a row), and each core row's row of
    widths (-1 for the fonts with their own encoding)."""
    afms = inputs.core_afms()
    names = set()
    for name, _, own in CORE_FONTS:
        if not own:
            names |= {glyph for _, _, glyph in afms[name][1]}
    names = sorted(names, key=lambda n: n.encode())
    if len(names) != 315:
        sys.exit("core glyphs: %d names, expected 315" % len(names))
    rows, row_of = [], []
    for name, _, own in CORE_FONTS:
        if own:
            row_of.append(-1)
            continue
        by_name = {}
        for _, width, glyph in afms[name][1]:
            by_name.setdefault(glyph, width)
        row = [by_name.get(n, -1) for n in names]
        if row not in rows:
            rows.append(row)
        row_of.append(rows.index(row))
    if len(rows) != 7:
        sys.exit("core glyph widths: %d distinct rows, expected 7" % len(rows))
    out = ["// The glyphs of the text fonts by name, the distinct rows of widths of\n"
           "// each, and each core row's row of widths.\n",
           "const char* const pdw_core_glyph_names[PDW_CORE_GLYPH_COUNT] = {\n",
           packed(c_string(n) for n in names), "};\n\n",
           "const int16_t pdw_core_glyph_widths[PDW_CORE_GLYPH_ROWS][PDW_CORE_GLYPH_COUNT] = {\n"]
    for row in rows:
        out.append("    {\n" + packed((str(w) for w in row), indent="      ") + "    },\n")
    out.append("};\n\n")
    out.append("const int8_t pdw_core_glyph_row[PDW_CORE_FONT_COUNT] = {\n")
    out.append(packed(str(r) for r in row_of))
    out.append("};\n\n")
    return out


def emit_core_font_tables(inputs):
    value_names = {v: n for v, n in glyph_tables(inputs)[1]}
    _, winansi_names = builtin_encoding(inputs, BUILTIN_ENCODINGS[0], value_names)
    out = ["// The built-in font tables: metrics of the 14 standard fonts, the CID-keyed\n"
           "// CJK fonts, the predefined CMaps and the character collections.\n"
           "// Generated by %s; do not edit. Sources: Adobe's core 14 AFM files\n"
           "// (Debian libpdfbox2-java 2.0.27, inside its jar), measured through the\n"
           "// built-in WinAnsi encoding; the CID rows, CMaps and collections are\n"
           "// the generator's own lists.\n" % GENERATOR,
           '#include "writer/fonts/core_fonts.h"\n\n', "// clang-format off\n",
           "const PdwCoreFontRow pdw_core_fonts[PDW_CORE_FONT_COUNT] = {\n"]
    for name, flags, own in CORE_FONTS:
        header, _ = inputs.core_afms()[name]

        def value(key):
            return int(header[key]) if key in header else AFM_DEFAULTS[key]

        angle = float(header.get("ItalicAngle", "0"))
        out.append("    {%s, %s, %s, 0x%X, %d, %sf,\n     {{%s}, %d, %d, %d, %d, %d, %d},\n     {\n" % (
            c_string(name), "PDW_FONT_ENCODING_BUILTIN" if own else "0",
            "PDW_SCHEME_FONT_SPECIFIC" if own else "PDW_SCHEME_STANDARD", flags,
            1 if name.startswith("Courier") else 0, repr(angle),
            ", ".join(str(v) for v in header["FontBBox"]),
            value("CapHeight"), value("XHeight"), value("Ascender"), value("Descender"),
            value("StdVW"), value("StdHW")))
        out.append(packed((str(w) for w in core_widths(inputs, name, own, winansi_names)),
                          indent="      "))
        out.append("     }},\n")
    out.append("};\n\n")
    out.extend(core_glyph_widths(inputs))
    out.append("const char* const pdw_short_form_fonts[PDW_CORE_FONT_COUNT + 1] = {\n")
    out.append(packed([c_string(n) for n in SHORT_FORM_NAMES] + ["NULL"]))
    out.append("};\n\n")
    out.append("const PdwCidFontRow pdw_cid_fonts[PDW_CID_FONT_COUNT] = {\n")
    for name, collection, flags, bbox, cap, xh, asc, desc, sv, sh in CID_FONTS:
        out.append("    {%s, %d, %d, {{%s}, %d, %d, %d, %d, %d, %d}},\n" % (
            c_string(name), collection, flags, ", ".join(str(v) for v in bbox), cap, xh, asc,
            desc, sv, sh))
    out.append("};\n\n")
    out.append("const PdwCMapRow pdw_cmaps[PDW_CMAP_COUNT] = {\n")
    rows = []
    for collection, cmaps in CMAPS:
        rows.extend("{%s, %d, %d}" % (c_string(n), collection, v) for n, v in cmaps)
    out.append(packed(rows))
    out.append("};\n\n")
    out.append("const PdwCollection pdw_collections[PDW_COLLECTION_COUNT] = {\n")
    out.append(packed("{%s, %d}" % (c_string(o), s) for o, s in COLLECTIONS))
    out.append("};\n// clang-format on\n")
    counts = (len(CORE_FONTS), len(CID_FONTS), len(rows), len(COLLECTIONS))
    if counts != (14, 13, 53, 5):
        sys.exit("core tables: %d fonts, %d CID fonts, %d CMaps, %d collections" % counts)
    return "".join(out)


OUTPUTS = [
    ("writer/fonts/glyph_tables.cpp", emit_glyph_tables),
    ("writer/fonts/builtin_encodings.cpp", emit_builtin_encodings),
    ("writer/fonts/core_font_tables.cpp", emit_core_font_tables),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with the committed files instead of writing them")
    args = parser.parse_args()
    inputs = Inputs()
    stale = []
    for path, emit in OUTPUTS:
        text = emit(inputs)
        full = os.path.join(ROOT, path)
        if args.check:
            try:
                with open(full, encoding="utf-8") as f:
                    same = f.read() == text
            except OSError:
                same = False
            if not same:
                stale.append(path)
        else:
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
            print("wrote", path)
    if stale:
        print("out of date:", " ".join(stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
