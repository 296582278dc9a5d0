#!/usr/bin/env python3
"""Reference outputs of the search's generator, written independently of the C++ code.

Run it and paste what it prints into random_test.cpp when the expected values need checking:
    python3 core-engine/tests/solver/xoshiro_reference.py
"""

M64 = (1 << 64) - 1
M32 = (1 << 32) - 1


def rotl(x, k):
    return ((x << k) | (x >> (64 - k))) & M64


def rotr32(x, k):
    k %= 32
    return ((x >> k) | (x << (32 - k))) & M32 if k else x


def from_seed(seed):
    x = seed
    out = bytearray()
    for _ in range(8):
        x = (x * 6364136223846793005 + 11634580027462260723) & M64
        v = rotr32(((((x >> 18) ^ x) >> 27) & M32), x >> 59)
        out += v.to_bytes(4, "little")
    if not any(out):
        z = 0
        words = []
        for _ in range(4):
            z = (z + 0x9E3779B97F4A7C15) & M64
            w = z
            w = ((w ^ (w >> 30)) * 0xBF58476D1CE4E5B9) & M64
            w = ((w ^ (w >> 27)) * 0x94D049BB133111EB) & M64
            words.append(w ^ (w >> 31))
        return words
    return [int.from_bytes(out[i * 8:(i + 1) * 8], "little") for i in range(4)]


class Gen:
    def __init__(self, s):
        self.s = list(s)

    def next(self):
        s = self.s
        result = (rotl((s[0] + s[3]) & M64, 23) + s[0]) & M64
        t = (s[1] << 17) & M64
        s[2] ^= s[0]
        s[3] ^= s[1]
        s[1] ^= s[2]
        s[0] ^= s[3]
        s[2] ^= t
        s[3] = rotl(s[3], 45)
        return result

    def index_below(self, n):
        lz = 64 - n.bit_length()
        zone = ((n << lz) - 1) & M64
        while True:
            p = self.next() * n
            if (p & M64) <= zone:
                return p >> 64

    def small_range(self, lo, k):
        lz = 32 - k.bit_length()
        zone = ((k << lz) - 1) & M32
        while True:
            p = (self.next() >> 32) * k
            if (p & M32) <= zone:
                return lo + (p >> 32)

    def coin(self):
        return self.next() >> 63 == 1


def hexlist(values):
    return ", ".join("0x%016X" % v for v in values)


def main():
    print("state {1,2,3,4}:", hexlist(Gen([1, 2, 3, 4]).next() for _ in range(1)))
    g = Gen([1, 2, 3, 4])
    print("state {1,2,3,4} first 6:", hexlist(g.next() for _ in range(6)))
    for seed in (0, 0xA5A55A5A12345678, 42):
        print("seed 0x%X state:" % seed, hexlist(from_seed(seed)))
        g = Gen(from_seed(seed))
        print("seed 0x%X first 6:" % seed, hexlist(g.next() for _ in range(6)))
    g = Gen(from_seed(42))
    print("seed 42 index_below(10) x8:", [g.index_below(10) for _ in range(8)])
    g = Gen(from_seed(42))
    print("seed 42 index_below(3) x8:", [g.index_below(3) for _ in range(8)])
    g = Gen(from_seed(42))
    n = (1 << 63) + 1
    print("seed 42 index_below(2^63+1) x4:", [g.index_below(n) for _ in range(4)])
    g = Gen(from_seed(42))
    print("seed 42 index_below(1) x4 then next:", [g.index_below(1) for _ in range(4)],
          "0x%016X" % g.next())
    g = Gen(from_seed(42))
    print("seed 42 coin x12:", [int(g.coin()) for _ in range(12)])
    g = Gen(from_seed(42))
    print("seed 42 small_range(2,3) x8:", [g.small_range(2, 3) for _ in range(8)])
    g = Gen(from_seed(42))
    print("seed 42 unit_float x3:", [repr((g.next() >> 11) * 2.0 ** -53) for _ in range(3)])


if __name__ == "__main__":
    main()
