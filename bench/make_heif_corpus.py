#!/usr/bin/python3
"""Corpora of 12 MP HEIC and AVIF photos for the end-to-end latency harness (../shared/bench).

make_heif_corpus.py OUT [COUNT]

Writes OUT/heic and OUT/avif, each a corpus of its own whose manifest lists COUNT (default 12)
4032x3024 pictures, a phone camera's size, under the key the harness reads its photo set from
("jpeg24mp"), so its first_jpeg and next_jpeg tests time them. Each picture is photo-like (soft
shading, detail and grain) around one colour of the harness's palette, which the harness looks
for at the window's centre. HEIC by heif-enc (quality 85, with the thumbnail phones write),
AVIF by avifenc (speed 8, quality near 85).
"""
import json
import os
import subprocess
import sys

import numpy as np
from PIL import Image

PALETTE = [
    (215, 40, 40), (40, 215, 40), (40, 40, 215), (215, 215, 40), (40, 215, 215),
    (215, 40, 215), (215, 128, 40), (40, 128, 215), (128, 215, 40), (215, 40, 128),
    (40, 215, 128), (128, 40, 215), (128, 40, 40), (40, 128, 40), (40, 40, 128),
    (215, 215, 128), (128, 215, 215), (215, 128, 215), (215, 128, 128), (128, 128, 215),
]
WIDTH, HEIGHT = 4032, 3024


def picture(rgb, seed):
    rng = np.random.default_rng(seed)
    coarse = rng.standard_normal((HEIGHT // 300 + 2, WIDTH // 300 + 2)).astype(np.float32)
    shading = np.asarray(Image.fromarray((coarse * 30 + 128).clip(0, 255).astype(np.uint8))
                         .resize((WIDTH, HEIGHT), Image.BICUBIC), np.int16) - 128
    fine = rng.integers(0, 256, size=(HEIGHT // 5 + 1, WIDTH // 5 + 1), dtype=np.uint8)
    detail = np.asarray(Image.fromarray(fine).resize((WIDTH, HEIGHT), Image.BILINEAR),
                        np.int16) - 128
    light = shading // 5 + detail // 8 + rng.integers(-10, 11, size=(HEIGHT, WIDTH), dtype=np.int16)
    out = np.empty((HEIGHT, WIDTH, 3), np.int16)
    for c in range(3):
        out[..., c] = rgb[c] + light
    return Image.fromarray(out.clip(0, 255).astype(np.uint8))


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 12
    kinds = {
        "heic": lambda png, dst: ["heif-enc", "-q", "85", "-t", "320", png, "-o", dst],
        "avif": lambda png, dst: ["avifenc", "-s", "8", "--min", "10", "--max", "30", png, dst],
    }
    manifests = {k: {"version": 4, "palette": PALETTE, "jpeg24mp": []} for k in kinds}
    scratch = os.path.join(out, "png")
    os.makedirs(scratch, exist_ok=True)
    for i in range(count):
        png = os.path.join(scratch, f"img_{i + 1:02d}.png")
        if not os.path.exists(png):
            picture(PALETTE[i % len(PALETTE)], 2000 + i).save(png, compress_level=1)
        for kind, command in kinds.items():
            folder = os.path.join(out, kind, "photos")
            os.makedirs(folder, exist_ok=True)
            dst = os.path.join(folder, f"img_{i + 1:02d}.{kind}")
            if not os.path.exists(dst):
                subprocess.run(command(png, dst), check=True, stdout=subprocess.DEVNULL)
            os.utime(dst, (1700000000 + i, 1700000000 + i))
            manifests[kind]["jpeg24mp"].append(
                {"file": os.path.relpath(dst, os.path.join(out, kind)), "colour": i % len(PALETTE)})
        print(f"picture {i + 1}/{count} done", flush=True)
    for kind, manifest in manifests.items():
        manifest["done"] = ["photos"]
        with open(os.path.join(out, kind, "manifest.json"), "w") as f:
            json.dump(manifest, f, indent=1)


if __name__ == "__main__":
    main()
