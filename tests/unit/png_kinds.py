#!/usr/bin/env python3
"""PNG files of every kind the picture tests compare decoders on.

    png_kinds.py OUT
    png_kinds.py OUT --large

Writes into the folder OUT: pictures PIL saves in each of its PNG modes, and pictures written
chunk by chunk, which the usual tools do not make: each row filter on every colour type, colour
chunks alone, image data split over many chunks, chunks a reader ignores, and damaged files.
With --large: pictures of a few megabytes whose pixels take gigabytes (a flat 16-bit RGBA
picture, an interlaced one) and a small one with a vast text, for the bound on a decode's
memory.
"""
import os
import random
import struct
import sys
import zlib

from PIL import Image

W, H = 61, 37


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def header(width, height, depth, colour, interlace=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace))


SIGNATURE = b"\x89PNG\r\n\x1a\n"
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def samples(colour, seed=1):
    """Rows of 8-bit samples: gradients with noise, so that every filter has work to do."""
    rng = random.Random(seed)
    rows = []
    n = CHANNELS[colour]
    for y in range(H):
        row = bytearray()
        for x in range(W):
            for c in range(n):
                if colour == 3:
                    row.append((x * 3 + y * 5 + rng.randrange(3)) % 200)
                else:
                    row.append((x * 4 + y * 7 * (c + 1) + rng.randrange(9)) & 0xFF)
        rows.append(bytes(row))
    return rows


def samples16(colour, seed=3):
    """Rows of 16-bit samples, big-endian: every high byte and low byte has work to do."""
    rng = random.Random(seed)
    rows = []
    n = CHANNELS[colour]
    for y in range(H):
        row = bytearray()
        for x in range(W):
            for c in range(n):
                row += struct.pack(">H", (x * 1031 + y * 517 * (c + 1) + rng.randrange(700)) & 0xFFFF)
        rows.append(bytes(row))
    return rows


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filtered(rows, bpp, choose):
    """The rows filtered, row y with filter choose(y)."""
    out = bytearray()
    prev = bytes(len(rows[0]))
    for y, row in enumerate(rows):
        f = choose(y)
        out.append(f)
        for i, v in enumerate(row):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            pred = [0, a, b, (a + b) // 2, paeth(a, b, c)][f]
            out.append((v - pred) & 0xFF)
        prev = row
    return bytes(out)


# Adam7: where each pass starts and how far apart its pixels are, across and down.
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]


def interlaced(rows, bpp):
    """The rows as the seven passes of an interlaced picture, each filtered on its own."""
    out = b""
    for x0, y0, dx, dy in ADAM7:
        sub = [b"".join(row[x * bpp:(x + 1) * bpp] for x in range(x0, len(row) // bpp, dx))
               for row in rows[y0::dy]]
        if sub and sub[0]:
            out += filtered(sub, bpp, lambda y: (y + x0 + y0) % 5)
    return out


def palette_chunks(count=200, transparent=0):
    plte = bytes(v for i in range(count) for v in ((i * 7) & 0xFF, (i * 13) & 0xFF, (255 - i) & 0xFF))
    out = chunk(b"PLTE", plte)
    if transparent:
        out += chunk(b"tRNS", bytes((i * 37) & 0xFF for i in range(transparent)))
    return out


def write(path, parts):
    with open(path, "wb") as f:
        f.write(SIGNATURE + b"".join(parts))


def by_hand(out):
    for colour in (0, 2, 3, 4, 6):
        rows = samples(colour)
        data = zlib.compress(filtered(rows, CHANNELS[colour], lambda y: y % 5), 6)
        extra = palette_chunks() if colour == 3 else b""
        write(os.path.join(out, f"filters_{colour}.png"),
              [header(W, H, 8, colour), extra, chunk(b"IDAT", data), chunk(b"IEND", b"")])

    # Pure noise through each of the filters that read the pixel to the left: every predictor
    # choice and every tie comes up, on three and on four bytes a pixel.
    for colour in (2, 6):
        rng = random.Random(7)
        rows = [bytes(rng.randrange(256) for _ in range(W * CHANNELS[colour])) for _ in range(H)]
        data = zlib.compress(filtered(rows, CHANNELS[colour], lambda y: (1, 3, 4)[y % 3]), 6)
        write(os.path.join(out, f"noise_{colour}.png"),
              [header(W, H, 8, colour), chunk(b"IDAT", data), chunk(b"IEND", b"")])

    rgb = samples(2)
    data = zlib.compress(filtered(rgb, 3, lambda y: (y * 3) % 5), 9)
    ihdr = header(W, H, 8, 2)
    idat = chunk(b"IDAT", data)
    iend = chunk(b"IEND", b"")
    gama_1 = chunk(b"gAMA", struct.pack(">I", 100000))
    gama_srgb = chunk(b"gAMA", struct.pack(">I", 45455))
    chrm_wide = chunk(b"cHRM", struct.pack(">8I", 31270, 32900, 73470, 26530, 11500, 82650,
                                           15670, 1770))
    kinds = {
        "gama_linear": [ihdr, gama_1, idat, iend],
        "gama_srgb": [ihdr, gama_srgb, idat, iend],
        "gama_chrm": [ihdr, gama_1, chrm_wide, idat, iend],
        "srgb_chunk": [ihdr, chunk(b"sRGB", b"\x00"), gama_srgb, idat, iend],
        "gama_after_data": [ihdr, idat, gama_1, iend],
        "split_data": [ihdr] + [chunk(b"IDAT", data[i:i + 97]) for i in range(0, len(data), 97)]
        + [chunk(b"IDAT", b""), iend],
        "ancillary": [ihdr, chunk(b"tEXt", b"Comment\x00hello"), chunk(b"prVt", b"\x01\x02"),
                      chunk(b"pHYs", struct.pack(">IIB", 2835, 2835, 1)), idat,
                      chunk(b"tIME", struct.pack(">HBBBBB", 2020, 1, 2, 3, 4, 5)), iend],
        "suggested_palette": [ihdr, palette_chunks(16), idat, iend],
        "rgb_trns": [ihdr, chunk(b"tRNS", struct.pack(">HHH", *rgb[5][30:33])), idat, iend],
        # damaged
        "bad_crc": [ihdr, idat[:-1] + bytes([idat[-1] ^ 1]), iend],
        "cut_short": [ihdr, idat[: len(idat) // 2]],
        "no_end": [ihdr, idat],
        "bad_filter": [ihdr, chunk(b"IDAT", zlib.compress(b"\x07" + filtered(rgb, 3, lambda y: 0)[1:])),
                       iend],
        "short_stream": [ihdr, chunk(b"IDAT", zlib.compress(filtered(rgb[:-3], 3, lambda y: 1))), iend],
        "long_stream": [ihdr, chunk(b"IDAT", zlib.compress(filtered(rgb + rgb[:4], 3, lambda y: 2))),
                        iend],
        "bytes_after_stream": [ihdr, chunk(b"IDAT", data + b"\x00\x01\x02\x03"), iend],
        "two_bytes_after_stream": [ihdr, chunk(b"IDAT", data + b"\x00\x01"), iend],
        "broken_stream": [ihdr, chunk(b"IDAT", data[:40] + bytes(b ^ 0x5A for b in data[40:80])
                                      + data[80:]), iend],
        "unknown_critical": [ihdr, chunk(b"QUUX", b"\x00"), idat, iend],
        "data_after_gap": [ihdr, chunk(b"IDAT", data[:50]), chunk(b"tEXt", b"a\x00b"),
                           chunk(b"IDAT", data[50:]), iend],
    }
    for name, parts in kinds.items():
        write(os.path.join(out, name + ".png"), parts)

    # 16 bits a sample: each row filter on every colour type that has them, a tRNS colour
    # matched in all 16 bits, and colour chunks.
    for colour in (0, 2, 4, 6):
        rows = samples16(colour)
        data = chunk(b"IDAT", zlib.compress(filtered(rows, 2 * CHANNELS[colour], lambda y: y % 5), 6))
        write(os.path.join(out, f"wide_filters_{colour}.png"), [header(W, H, 16, colour), data, iend])
        if colour in (0, 2):
            key = rows[4][6 * CHANNELS[colour]:8 * CHANNELS[colour]]
            near = bytes(key[:-1]) + bytes([key[-1] ^ 1])  # differs in the low byte alone
            for name, trns in (("wide_trns", key), ("wide_trns_low_byte", near)):
                write(os.path.join(out, f"{name}_{colour}.png"),
                      [header(W, H, 16, colour), chunk(b"tRNS", trns), data, iend])
    write(os.path.join(out, "wide_gamma.png"),
          [header(W, H, 16, 2), gama_1, chrm_wide,
           chunk(b"IDAT", zlib.compress(filtered(samples16(2), 6, lambda y: 4))), iend])

    # Interlaced: each colour type and depth, each pass filtered on its own, and sizes that
    # leave passes empty; then damage that only the pass that reads the stream to its end meets.
    for colour in (0, 2, 3, 4, 6):
        for depth in (8, 16):
            if depth == 16 and colour == 3:
                continue
            for width, height in ((W, H), (1, 1), (3, 2), (5, 9)):
                rows = samples(colour) if depth == 8 else samples16(colour)
                rows = [row[:width * CHANNELS[colour] * depth // 8] for row in rows[:height]]
                data = zlib.compress(interlaced(rows, CHANNELS[colour] * depth // 8), 6)
                extra = palette_chunks() if colour == 3 else b""
                write(os.path.join(out, f"adam7_{colour}_{depth}_{width}x{height}.png"),
                      [header(width, height, depth, colour, 1), extra]
                      + [chunk(b"IDAT", data[i:i + 301]) for i in range(0, len(data), 301)]
                      + [iend])
    passes = interlaced(samples(2), 3)
    adam7 = header(W, H, 8, 2, 1)
    wrong = bytearray(zlib.compress(passes))
    wrong[-5] ^= 1  # the last pass's last byte: its check fails, nothing else
    kinds = {
        "adam7_short_stream": zlib.compress(passes[:-7]),
        "adam7_long_stream": zlib.compress(passes + bytes(20)),
        "adam7_bytes_after_stream": zlib.compress(passes) + b"\x00\x01",
        "adam7_bad_adler": bytes(wrong),
    }
    for name, data in kinds.items():
        write(os.path.join(out, name + ".png"), [adam7, chunk(b"IDAT", data), iend])
    idat = chunk(b"IDAT", zlib.compress(passes))
    write(os.path.join(out, "adam7_bad_crc.png"), [adam7, idat[:-1] + bytes([idat[-1] ^ 1]), iend])

    grey = samples(0)
    gdata = chunk(b"IDAT", zlib.compress(filtered(grey, 1, lambda y: 4)))
    write(os.path.join(out, "grey_trns.png"),
          [header(W, H, 8, 0), chunk(b"tRNS", struct.pack(">H", grey[3][3])), gdata, iend])
    pal = [bytes(v % 256 for v in row) for row in samples(3)]
    pal[2] = bytes(250 for _ in pal[2])  # indices past a 200-colour palette
    pdata = chunk(b"IDAT", zlib.compress(filtered(pal, 1, lambda y: y % 5)))
    write(os.path.join(out, "palette_trns.png"), [header(W, H, 8, 3), palette_chunks(200, 90), pdata, iend])
    write(os.path.join(out, "palette_past_end.png"), [header(W, H, 8, 3), palette_chunks(200), pdata, iend])
    write(os.path.join(out, "palette_long_trns.png"),
          [header(W, H, 8, 3), chunk(b"PLTE", bytes(30)), chunk(b"tRNS", bytes(20)), pdata, iend])


def by_pil(out):
    rgba = Image.frombytes("RGBA", (W, H), b"".join(samples(6, seed=5)))
    rgb = rgba.convert("RGB")
    rgba.save(os.path.join(out, "pil_rgba.png"))
    rgb.save(os.path.join(out, "pil_rgb.png"))
    rgb.convert("L").save(os.path.join(out, "pil_grey.png"))
    rgba.convert("LA").save(os.path.join(out, "pil_grey_alpha.png"))
    rgb.convert("L").save(os.path.join(out, "pil_grey_trns.png"), transparency=77)
    rgb.save(os.path.join(out, "pil_rgb_trns.png"), transparency=rgb.getpixel((4, 4)))
    pal = rgb.convert("P", palette=Image.ADAPTIVE, colors=256)
    pal.save(os.path.join(out, "pil_palette.png"))
    pal.save(os.path.join(out, "pil_palette_trns.png"), transparency=bytes(range(0, 256, 2)))
    rgb.convert("P", palette=Image.ADAPTIVE, colors=12).save(os.path.join(out, "pil_palette_4bit.png"), bits=4)
    rgb.convert("1").save(os.path.join(out, "pil_mono.png"))
    Image.frombytes("I;16", (W, H), bytes(range(256)) * (W * H * 2 // 256) +
                    bytes(W * H * 2 % 256)).save(os.path.join(out, "pil_grey16.png"))
    rgb.save(os.path.join(out, "pil_rgb_best.png"), optimize=True, compress_level=9)
    rgb.save(os.path.join(out, "pil_rgb_stored.png"), compress_level=0)
    try:
        from PIL import ImageCms
        profile = ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()
        rgb.save(os.path.join(out, "pil_rgb_icc.png"), icc_profile=profile)
    except Exception:  # no colour management in this PIL: the kind is left out
        pass


def flat_stream(rows, compressor):
    """The compressed bytes of rows given as (count, filtered row) runs."""
    parts = []
    for count, row in rows:
        for _ in range(count):
            parts.append(compressor.compress(row))
    parts.append(compressor.flush())
    return b"".join(parts)


def idat_chunks(data, size=1 << 20):
    return [chunk(b"IDAT", data[i:i + size]) for i in range(0, len(data), size)]


def large(out):
    # 10000 x 10000, 16-bit RGBA, one colour half transparent: 800 MB of samples.
    side = 10000
    pixel = struct.pack(">HHHH", 0xC8C8, 0x1E1E, 0x1E1E, 0x8080)
    data = flat_stream([(side, b"\x00" + pixel * side)], zlib.compressobj(9))
    write(os.path.join(out, "large_flat_rgba64.png"),
          [header(side, side, 16, 6)] + idat_chunks(data) + [chunk(b"IEND", b"")])
    # 12000 x 12000, 8-bit RGB, interlaced: each pass's rows one colour.
    side = 12000
    runs = []
    for x0, y0, dx, dy in ADAM7:
        width = (side - x0 + dx - 1) // dx
        height = (side - y0 + dy - 1) // dy
        runs.append((height, b"\x00" + b"\xc8\x1e\x1e" * width))
    data = flat_stream(runs, zlib.compressobj(9))
    write(os.path.join(out, "large_interlaced.png"),
          [header(side, side, 8, 2, interlace=1)] + idat_chunks(data) + [chunk(b"IEND", b"")])
    # 64 x 64, one bit a pixel, white, after 64 MB of text.
    rows = b"".join(b"\x00" + b"\xff" * 8 for _ in range(64))
    write(os.path.join(out, "large_text_mono.png"),
          [header(64, 64, 1, 0), chunk(b"tEXt", b"Comment\x00" + b"x" * (64 << 20)),
           chunk(b"IDAT", zlib.compress(rows)), chunk(b"IEND", b"")])


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    if sys.argv[2:] == ["--large"]:
        large(out)
        return
    by_hand(out)
    by_pil(out)


if __name__ == "__main__":
    main()
