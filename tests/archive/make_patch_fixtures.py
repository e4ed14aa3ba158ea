#!/usr/bin/env python3
"""Binary patches for the patch decoder's tests, made with Debian's zstd command
the way scripts/release-patches makes them, into the folder named on the
command line:

  old.bin, new.bin      two releases of a file (new.bin: edits, a moved block, growth)
  good.patch            old.bin -> new.bin
  truncated.patch       good.patch without its last 40 bytes
  trailing.patch        good.patch followed by stray bytes
  two_frames.patch      good.patch twice
  no_checksum.patch     old.bin -> new.bin without the frame's content checksum
  no_size.patch         old.bin -> new.bin whose frame header names no content size
  grows.patch           ZEROS bytes of zeros made from no reference, with a small window
                        and a header that names GROWS_NAMED bytes: a frame that decodes
                        to far more than it names
  not_zstd.patch        text
  empty.patch           nothing
"""

import os
import struct
import random
import subprocess
import sys
import tempfile


def releases():
    rng = random.Random(24)
    words = [bytes(rng.randrange(256) for _ in range(rng.randrange(3, 40))) for _ in range(300)]
    old = b"".join(rng.choice(words) for _ in range(20000))
    new = bytearray(old)
    for at in range(1000, len(new), 37000):
        new[at:at + 16] = b"release two edit"
    new[5000:5000] = old[-30000:-10000]  # a block moved near the front
    new += b"appended in release two" * 500
    return old, bytes(new)


def patch(old_path, new_path, out_path, *extra):
    subprocess.run(["zstd", "-q", "-f", "--single-thread", "-19", "--long=27", *extra,
                    f"--patch-from={old_path}", new_path, "-o", out_path],
                   check=True, stderr=subprocess.DEVNULL)


ZEROS = 4 << 20
# Beyond the decoder's ring buffer (window + block), so only a count of the
# output can stop the frame before its last block.
GROWS_NAMED = 1 << 20


def with_content_size(frame, size):
    """A frame without a content size given a 4-byte one in its header."""
    descriptor = frame[4]
    # No content size, not single-segment, no dictionary id: the window
    # descriptor byte follows, and the size goes after it.
    assert descriptor & 0xE3 == 0, hex(descriptor)
    return frame[:4] + bytes([descriptor | 0x80]) + frame[5:6] + struct.pack("<I", size) + frame[6:]


def main(folder):
    os.makedirs(folder, exist_ok=True)
    old, new = releases()
    put = lambda name, data: open(os.path.join(folder, name), "wb").write(data)
    put("old.bin", old)
    put("new.bin", new)
    good_path = os.path.join(folder, "good.patch")
    patch(os.path.join(folder, "old.bin"), os.path.join(folder, "new.bin"), good_path)
    patch(os.path.join(folder, "old.bin"), os.path.join(folder, "new.bin"),
          os.path.join(folder, "no_checksum.patch"), "--no-check")
    no_size_path = os.path.join(folder, "no_size.patch")
    patch(os.path.join(folder, "old.bin"), os.path.join(folder, "new.bin"), no_size_path, "--no-content-size")
    with tempfile.TemporaryDirectory() as scratch:
        zeros_path, frame_path = os.path.join(scratch, "zeros"), os.path.join(scratch, "zeros.zst")
        with open(zeros_path, "wb") as f:
            f.write(bytes(ZEROS))
        subprocess.run(["zstd", "-q", "-f", "--single-thread", "-19", "--no-content-size", "--zstd=wlog=17",
                        zeros_path, "-o", frame_path], check=True, stderr=subprocess.DEVNULL)
        put("grows.patch", with_content_size(open(frame_path, "rb").read(), GROWS_NAMED))
    good = open(good_path, "rb").read()
    put("truncated.patch", good[:-40])
    put("trailing.patch", good + b"stray bytes after the frame")
    put("two_frames.patch", good + good)
    put("not_zstd.patch", b"this is no zstd frame at all, just text" * 10)
    put("empty.patch", b"")


if __name__ == "__main__":
    main(sys.argv[1])
