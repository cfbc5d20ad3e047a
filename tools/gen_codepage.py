#!/usr/bin/env python3
"""Writes src/platform/codepage_table.cpp: the engine's Shift_JIS (CP932) tables.

The mapping comes from the C library's iconv converter "CP932", asked one code
at a time. Only the codes below are kept: every CP932 code except the
user-defined area (leads 0xF0-0xF9), the NEC-selected IBM extensions (leads
0xED, 0xEE) and the second codes of characters that CP932 encodes twice, so
that each character has exactly one code and the reverse pages are the exact
inverse of the forward table.

Usage: tools/gen_codepage.py [output file]
"""

import ctypes
import ctypes.util
import os
import sys

EXPECTED_CODES = 7484

# Characters the table has no code for that Linux input methods and desktop
# text produce where a Shift_JIS system has one: the JIS X 0208 forms of the
# symbols CP932 maps to full-width forms, the JIS X 0212 broken bar and the
# JIS X 0201 yen sign and overline. Typed or pasted text takes them one way
# to the code a player means; the code still reads back as its CP932 form.
TYPED_EXTRAS = [
    (0x00A2, 0x8191),  # cent sign
    (0x00A3, 0x8192),  # pound sign
    (0x00A5, 0x005C),  # yen sign
    (0x00A6, 0xFA55),  # broken bar
    (0x00AC, 0x81CA),  # not sign
    (0x2014, 0x815C),  # em dash
    (0x2016, 0x8161),  # double vertical line
    (0x203E, 0x007E),  # overline
    (0x2212, 0x817C),  # minus sign
    (0x301C, 0x8160),  # wave dash
]


def code_ranges():
    r = [(0x20, 0x7E), (0xA1, 0xDF)]
    r += [(0x8140, 0x817E), (0x8180, 0x81AC), (0x81B8, 0x81BF), (0x81C8, 0x81CE), (0x81DA, 0x81E8),
          (0x81F0, 0x81F7), (0x81FC, 0x81FC)]
    r += [(0x824F, 0x8258), (0x8260, 0x8279), (0x8281, 0x829A), (0x829F, 0x82F1)]
    r += [(0x8340, 0x837E), (0x8380, 0x8396), (0x839F, 0x83B6), (0x83BF, 0x83D6)]
    r += [(0x8440, 0x8460), (0x8470, 0x847E), (0x8480, 0x8491), (0x849F, 0x84BE)]
    r += [(0x8740, 0x875D), (0x875F, 0x8775), (0x877E, 0x877E), (0x8780, 0x878F), (0x8793, 0x8794),
          (0x8798, 0x8799)]
    r += [(0x889F, 0x88FC)]
    for lead in list(range(0x89, 0x98)) + [0x98] + list(range(0x99, 0xA0)) + list(range(0xE0, 0xEA)):
        if lead == 0x98:
            r += [(0x9840, 0x9872), (0x989F, 0x98FC)]
        else:
            r += [(lead * 256 + 0x40, lead * 256 + 0x7E), (lead * 256 + 0x80, lead * 256 + 0xFC)]
    r += [(0xEA40, 0xEA7E), (0xEA80, 0xEAA4)]
    r += [(0xFA40, 0xFA49), (0xFA55, 0xFA57), (0xFA5C, 0xFA7E), (0xFA80, 0xFAFC), (0xFB40, 0xFB7E),
          (0xFB80, 0xFBFC), (0xFC40, 0xFC4B)]
    merged = []
    for first, last in r:
        if merged and merged[-1][1] + 1 == first:
            merged[-1] = (merged[-1][0], last)
        else:
            merged.append((first, last))
    return merged


class Iconv:
    def __init__(self, to_code, from_code):
        libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.open = libc.iconv_open
        self.open.restype = ctypes.c_void_p
        self.open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        self.conv = libc.iconv
        self.conv.restype = ctypes.c_size_t
        self.conv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t),
                              ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]
        self.handle = self.open(to_code.encode(), from_code.encode())
        if self.handle in (None, ctypes.c_void_p(-1).value):
            sys.exit("iconv cannot convert %s to %s" % (from_code, to_code))

    def __call__(self, data):
        self.conv(self.handle, None, None, None, None)
        src = ctypes.create_string_buffer(data, len(data))
        dst = ctypes.create_string_buffer(16)
        src_ptr = ctypes.c_char_p(ctypes.addressof(src))
        dst_ptr = ctypes.c_char_p(ctypes.addressof(dst))
        src_left = ctypes.c_size_t(len(data))
        dst_left = ctypes.c_size_t(16)
        result = self.conv(self.handle, ctypes.byref(src_ptr), ctypes.byref(src_left), ctypes.byref(dst_ptr),
                           ctypes.byref(dst_left))
        if result == ctypes.c_size_t(-1).value or src_left.value != 0:
            return None
        return dst.raw[:16 - dst_left.value]


def code_bytes(code):
    return bytes([code]) if code < 256 else bytes([code >> 8, code & 0xFF])


def main():
    out_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "src", "platform", "codepage_table.cpp")
    to_utf8 = Iconv("UTF-8", "CP932")
    to_sjis = Iconv("CP932", "UTF-8")
    ranges = code_ranges()

    forward = []
    for first, last in ranges:
        for code in range(first, last + 1):
            utf8 = to_utf8(code_bytes(code))
            if utf8 is None or not 1 <= len(utf8) <= 3:
                sys.exit("CP932 code %04X has no character of 1 to 3 UTF-8 bytes" % code)
            if to_sjis(utf8) != code_bytes(code):
                sys.exit("CP932 code %04X does not come back from its character" % code)
            forward.append((code, utf8))
    if len(forward) != EXPECTED_CODES:
        sys.exit("%d codes instead of %d" % (len(forward), EXPECTED_CODES))
    if len({u for _, u in forward}) != len(forward):
        sys.exit("two codes share a character")

    known = {code for code, _ in forward}
    characters = {utf8.decode("utf-8") for _, utf8 in forward}
    for character, code in TYPED_EXTRAS:
        if code not in known:
            sys.exit("typed character U+%04X maps to %04X, which the table lacks" % (character, code))
        if chr(character) in characters:
            sys.exit("typed character U+%04X has a code of its own" % character)
    if [c for c, _ in TYPED_EXTRAS] != sorted({c for c, _ in TYPED_EXTRAS}):
        sys.exit("typed characters are not ascending and distinct")

    two_byte = {}    # lead -> 64 codes
    three_byte = {}  # (lead, second) -> 64 codes
    for code, utf8 in forward:
        if len(utf8) == 2:
            page = two_byte.setdefault(utf8[0], [0] * 64)
            page[utf8[1] & 0x3F] = code
        elif len(utf8) == 3:
            page = three_byte.setdefault((utf8[0], utf8[1]), [0] * 64)
            page[utf8[2] & 0x3F] = code
        elif utf8[0] != code:
            sys.exit("single byte %02X is not ASCII" % code)

    pages = []
    two_index = [-1] * 32
    for lead in sorted(two_byte):
        two_index[lead - 0xC0] = len(pages)
        pages.append(two_byte[lead])
    three_index = [[-1] * 64 for _ in range(16)]
    for lead, second in sorted(three_byte):
        three_index[lead - 0xE0][second - 0x80] = len(pages)
        pages.append(three_byte[(lead, second)])

    lines = []
    w = lines.append
    w("// Generated by tools/gen_codepage.py from the C library's CP932 converter; do not edit.")
    w("#include \"platform/codepage.h\"")
    w("")
    w("namespace platform::cp932 {")
    w("")
    w("// clang-format off")
    w("const CodeRange kRanges[kRangeCount] = {")
    for i in range(0, len(ranges), 4):
        w("    " + " ".join("{0x%04X, 0x%04X}," % r for r in ranges[i:i + 4]))
    w("};")
    w("")
    w("const uint8_t kForward[kCodeCount][3] = {")
    for i in range(0, len(forward), 6):
        cells = []
        for _, utf8 in forward[i:i + 6]:
            b = list(utf8) + [0] * (3 - len(utf8))
            cells.append("{0x%02X, 0x%02X, 0x%02X}," % tuple(b))
        w("    " + " ".join(cells))
    w("};")
    w("")
    w("const int16_t kTwoBytePage[32] = {")
    w("    " + " ".join("%d," % v for v in two_index))
    w("};")
    w("")
    w("const int16_t kThreeBytePage[16][64] = {")
    for row in three_index:
        w("    {")
        for i in range(0, 64, 16):
            w("        " + " ".join("%d," % v for v in row[i:i + 16]))
        w("    },")
    w("};")
    w("")
    w("const uint16_t kPages[kPageCount][64] = {")
    for page in pages:
        w("    {")
        for i in range(0, 64, 8):
            w("        " + " ".join("0x%04X," % v for v in page[i:i + 8]))
        w("    },")
    w("};")
    w("")
    w("const TypedExtra kTypedExtras[kTypedExtraCount] = {")
    for i in range(0, len(TYPED_EXTRAS), 4):
        w("    " + " ".join("{0x%04X, 0x%04X}," % e for e in TYPED_EXTRAS[i:i + 4]))
    w("};")
    w("")
    w("// clang-format on")
    w("")
    w("static_assert(kTypedExtraCount == %d);" % len(TYPED_EXTRAS))
    w("static_assert(sizeof(kRanges) / sizeof(kRanges[0]) == %d);" % len(ranges))
    w("static_assert(kPageCount == %d);" % len(pages))
    w("")
    w("}  // namespace platform::cp932")
    with open(out_path, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("%s: %d codes in %d ranges, %d reverse pages" % (out_path, len(forward), len(ranges), len(pages)))


if __name__ == "__main__":
    main()
