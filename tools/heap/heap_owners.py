#!/usr/bin/env python3
"""The heap at its peak, by owner, from a heaptrack recording.

    tools/heap/heap_owners.py RECORDING.zst [--top N]

Reads the stacks of the bytes alive at the peak (heaptrack_print's flame
graph of the peak cost) and gives each to the first owner, in the table's
order, that one of its frames names; bytes allocated inside the GL driver
are counted apart under that owner as its driver share. --top lists the
largest stacks of each owner, to find what to cut.
"""
import argparse
import collections
import re
import subprocess
import sys

# (owner, pattern over one frame); the first owner whose pattern any frame of
# a stack matches takes the stack's bytes.
OWNERS = [
    ("glyph atlas", r"KxMapGlyph(Server|Bucket|Atlas)|GlyphTexture"),
    ("fonts (FreeType)", r"FreeType|FT_|libfreetype"),
    ("annotation graphics", r"AnnotationGraphic|KxMapAnnotationRegistry|Annotation.*Graphic"),
    ("tiles' render data", r"Builder::|KxMapVBO|KxMapIBO|RenderPackage|KxMapRenderData|BufferRelease"),
    ("tiles' decoded data", r"KxProtoBufTo|KxMapVectorData|KxMapBaseVectorData|KxMapTrafficData|VectorMapTile|KxProtoParse"),
    ("label placement", r"Cull|SpatialIndex|KxMapLabel"),
    ("textures", r"Texture|KxBitmap|PngCodec|JpegCodec|Image(Codec|Decode)"),
    ("shader programs", r"Shader|Program"),
    ("caches (SQLite, downloads)", r"sqlite|KxCache|Caching|DownloadCache|RouteStore"),
    ("HTTP and TLS", r"curl|libssl|libcrypto|gnutls|libtasn1|libnghttp|libp11|libidn"),
    ("drawing (the driver's per-frame memory)", r"Renderer|Draw(Array|Indexed)|KxMapShdr"),
    ("GL context and target", r"Headless|GlContext|RenderTarget|FrameBuffer|FBO"),
    ("configuration and styles", r"KxMapConf|StyleParams|Json|json"),
    ("routes and overlays", r"Route|Vehicle|Breadcrumb|Overlay|Sky|ScaleBar"),
    ("tiles (other)", r"KxMapTile"),
    ("engine (other)", r"Kx|kx::|Velmara"),
]
# The GL driver's libraries (and the code it generates, which no library
# names), and the names of its functions that are exported.
DRIVER_MODULE = re.compile(r"_dri\.so|libgallium|libGL|libEGL|libLLVM|libglapi|^\?\?$")
DRIVER_FRAME = re.compile(r"^(gl[A-Z]|egl[A-Z]|_mesa_|_glapi|st_|lp_|llvmpipe|gallivm|util_|dri)")
ADDRESS = re.compile(r"^\s*(0x[0-9a-f]+)$")


def heaptrack_print(recording, *options):
    return subprocess.run(["heaptrack_print", "-f", recording, "--print-allocators", "0",
                           "--print-temporary", "0", "--print-leaks", "0", *options],
                          check=True, capture_output=True, text=True).stdout


def address_modules(recording):
    """The module of each unnamed frame: the flame graph gives such a frame
    by its address alone, the full listing says which library it is in."""
    modules = {}
    lines = heaptrack_print(recording, "--print-peaks", "1", "-n", "1000000", "-s", "1000000").splitlines()
    for line, following in zip(lines, lines[1:]):
        found = ADDRESS.match(line)
        if found and following.strip().startswith("in "):
            modules[found.group(1)] = following.strip()[3:]
    return modules


def peak_stacks(recording):
    out = heaptrack_print(recording, "--print-peaks", "0", "--flamegraph-cost-type", "peak", "-F", "/dev/stdout")
    for line in out.splitlines():
        stack, _, cost = line.rpartition(" ")
        if stack and cost.isdigit() and int(cost) > 0:
            yield stack.split(";"), int(cost)


def owner_of(frames):
    for owner, pattern in OWNERS:
        if any(re.search(pattern, frame) for frame in frames):
            return owner
    return "outside the engine (runtime, other libraries)"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("recording")
    parser.add_argument("--top", type=int, default=0)
    args = parser.parse_args()
    total = collections.Counter()
    driver = collections.Counter()
    stacks = collections.defaultdict(collections.Counter)
    modules = address_modules(args.recording)

    def driver_frame(frame):
        return DRIVER_FRAME.search(frame) or DRIVER_MODULE.search(modules.get(frame, ""))

    for frames, cost in peak_stacks(args.recording):
        owner = owner_of(frames)
        in_driver = any(driver_frame(frame) for frame in frames)
        if owner.startswith("outside") and in_driver:
            owner = "GL driver (its own)"
        total[owner] += cost
        if in_driver:
            driver[owner] += cost
        stacks[owner][";".join(modules.get(frame, frame) for frame in frames[-14:])] += cost
    grand = sum(total.values())
    print(f"{'owner':46} {'MB at peak':>10} {'share':>6} {'in GL driver':>12}")
    for owner, cost in total.most_common():
        print(f"{owner:46} {cost / 2**20:10.2f} {cost / grand:6.1%} {driver[owner] / 2**20:12.2f}")
    print(f"{'total':46} {grand / 2**20:10.2f} {'':6} {sum(driver.values()) / 2**20:12.2f}")
    if args.top:
        for owner, _ in total.most_common():
            print(f"\n== {owner}")
            for stack, cost in stacks[owner].most_common(args.top):
                print(f"{cost / 2**20:8.2f} MB  {stack}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
