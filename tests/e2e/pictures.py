#!/usr/bin/env python3
"""Pictures for the end-to-end tests that the usual tools cannot make.

    pictures.py scans OUT WIDTH HEIGHT BITS
        A valid progressive grey JPEG with many scans: a flat grey picture whose every AC
        coefficient has a scan of its own, refined bit by bit. Each scan costs a decoder a pass
        over the whole picture, so a large one takes long to decode, though it takes no time to
        write: the scans hold nothing but runs of empty blocks. BITS (1..13) is how many
        refinement scans follow each coefficient's first: 1 + 63 * (BITS + 1) scans in all
        (442 for 6, 694 for 10).
    pictures.py png OUT WIDTH HEIGHT grey|palette
        An 8-bit grey or palette PNG of any proportions (ImageMagick refuses extreme ones).
    pictures.py turn IN OUT ORIENTATION
        The JPEG IN with an EXIF segment holding only the orientation tag, written to OUT.
"""
import struct
import sys
import zlib


def segment(code, payload):
    return bytes([0xFF, code]) + struct.pack(">H", len(payload) + 2) + payload


class Bits:
    """Entropy-coded bits, most significant first, with 0xFF bytes stuffed."""

    def __init__(self):
        self.out = bytearray()
        self.value = 0
        self.count = 0

    def put(self, value, count):
        for i in range(count - 1, -1, -1):
            self.value = (self.value << 1) | ((value >> i) & 1)
            self.count += 1
            if self.count == 8:
                self.out.append(self.value)
                if self.value == 0xFF:
                    self.out.append(0)
                self.value = self.count = 0

    def finish(self):
        if self.count:
            self.put(0xFF, 8 - self.count)  # pad with ones
        return bytes(self.out)


def scans(out, width, height, bits):
    blocks = ((width + 7) // 8) * ((height + 7) // 8)
    data = bytearray(b"\xFF\xD8")
    data += segment(0xDB, bytes([0]) + bytes([1] * 64))  # quantisation: all ones
    data += segment(0xC2, struct.pack(">BHHB", 8, height, width, 1) + bytes([1, 0x11, 0]))
    # DC table: the difference category 0, one bit "0"; AC table: the end-of-band runs
    # EOB0..EOB14, four bits each (code i for EOBi).
    data += segment(0xC4, bytes([0x00, 1] + [0] * 15 + [0x00]))
    data += segment(0xC4, bytes([0x10, 0, 0, 0, 15] + [0] * 12 + [i << 4 for i in range(15)]))

    def scan(ss, se, ah, al, coded):
        return segment(0xDA, bytes([1, 1, 0x00, ss, se, (ah << 4) | al])) + coded

    # DC: every block's difference is 0.
    dc = Bits()
    for _ in range(blocks // 8):
        dc.put(0, 8)
    dc.put(0, blocks % 8)
    data += scan(0, 0, 0, 0, dc.finish())
    # AC: all blocks in runs of empty blocks, for the first scan and each refinement alike.
    runs = Bits()
    left = blocks
    while left:
        run = min(left, 32767)
        n = run.bit_length() - 1
        runs.put(n, 4)
        runs.put(run - (1 << n), n)
        left -= run
    ac = runs.finish()
    for k in range(1, 64):
        data += scan(k, k, 0, bits, ac)
        for ah in range(bits, 0, -1):
            data += scan(k, k, ah, ah - 1, ac)
    data += b"\xFF\xD9"
    with open(out, "wb") as f:
        f.write(data)



def png(out, width, height, kind):
    def chunk(kind, payload):
        return (struct.pack(">I", len(payload)) + kind + payload +
                struct.pack(">I", zlib.crc32(kind + payload) & 0xFFFFFFFF))

    extra = b""
    if kind == "grey":
        colour = 0
        row = lambda y: bytes((x * 7 + y * 3) & 0xFF for x in range(width))
    else:
        colour = 3
        extra = chunk(b"PLTE", bytes(v for i in range(16) for v in (i * 16, 255 - i * 16, 128)))
        row = lambda y: bytes((x + y) % 16 for x in range(width))
    raw = b"".join(b"\0" + row(y) for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, colour, 0, 0, 0)
    with open(out, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def turn(source, out, orientation):
    with open(source, "rb") as f:
        jpeg = f.read()
    tiff = (b"MM" + struct.pack(">HI", 42, 8) + struct.pack(">H", 1) +
            struct.pack(">HHIHH", 0x0112, 3, 1, orientation, 0) + struct.pack(">I", 0))
    with open(out, "wb") as f:
        f.write(jpeg[:2] + segment(0xE1, b"Exif\0\0" + tiff) + jpeg[2:])


command, args = sys.argv[1], sys.argv[2:]
if command == "scans":
    scans(args[0], int(args[1]), int(args[2]), int(args[3]))
elif command == "png":
    png(args[0], int(args[1]), int(args[2]), args[3])
elif command == "turn":
    turn(args[0], args[1], int(args[2]))
else:
    sys.exit("unknown command " + command)
