#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into OUT/<target>/.

The seeds are small valid and nearly valid inputs, so that the fuzzers start
from the shapes the program meets: RIFF/WAVE files of every sample size the
converter takes, chunk orders and sizes the loader has to cope with, the WAV
and MP3 fixtures of the tests (made by other encoders), product lists and
proxy settings.

Usage: make_seeds.py OUT
"""
import math
import pathlib
import shutil
import struct
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent


def chunk(tag, body, declared=None):
    size = len(body) if declared is None else declared
    data = tag + struct.pack("<I", size) + body
    return data + (b"\0" if len(body) % 2 else b"")


def riff_wave(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def fmt(channels, rate, bits, tag=1, size=16):
    align = channels * bits // 8
    record = struct.pack("<HHIIHHH", tag, channels, rate, rate * align, align, bits, 0)
    return chunk(b"fmt ", record[:size].ljust(size, b"\0"))


def tone(channels, rate, bits, frames):
    out = bytearray()
    for i in range(frames):
        value = 0.5 * math.sin(2 * math.pi * 440 * i / rate)
        for _ in range(channels):
            if bits == 8:
                out += struct.pack("<B", int(128 + value * 127))
            elif bits == 16:
                out += struct.pack("<h", int(value * 32767))
            elif bits == 24:
                out += struct.pack("<i", int(value * 8388607))[:3]
            else:
                out += struct.pack("<i", int(value * 2147483647))
    return bytes(out)


def wave_seeds():
    seeds = {}
    for channels, rate, bits in [(1, 44100, 16), (2, 48000, 16), (1, 32000, 16),
                                 (1, 8000, 8), (2, 22050, 24), (6, 96000, 32)]:
        seeds[f"pcm{bits}_{channels}ch_{rate}"] = riff_wave(
            fmt(channels, rate, bits), chunk(b"data", tone(channels, rate, bits, 64)))
    mono = tone(1, 44100, 16, 32)
    seeds["fmt14"] = riff_wave(fmt(1, 44100, 16, size=14), chunk(b"data", mono))
    seeds["fmt18"] = riff_wave(fmt(1, 44100, 16, size=18), chunk(b"data", mono))
    seeds["fmt40_extensible"] = riff_wave(fmt(2, 44100, 16, tag=0xFFFE, size=40),
                                          chunk(b"data", mono))
    seeds["float_tag3"] = riff_wave(fmt(1, 44100, 32, tag=3), chunk(b"data", mono))
    seeds["data_before_fmt"] = riff_wave(chunk(b"data", mono), fmt(1, 44100, 16))
    seeds["odd_list_chunk"] = riff_wave(fmt(1, 44100, 16), chunk(b"LIST", b"INFOabc"),
                                        chunk(b"data", mono))
    seeds["data_declares_more"] = riff_wave(fmt(1, 44100, 16)) + b"data" + struct.pack(
        "<I", 0xFFFFFFFF) + mono
    seeds["junk_declares_4gib"] = riff_wave(chunk(b"junk", b"", declared=0xFFFFFFFF),
                                            fmt(1, 44100, 16), chunk(b"data", mono))
    seeds["empty_data"] = riff_wave(fmt(1, 44100, 16), chunk(b"data", b""))
    seeds["no_fmt"] = riff_wave(chunk(b"data", mono))
    seeds["header_only"] = riff_wave()
    return seeds


def product_list_seeds():
    return {
        "two_models": "KIRU413P,32kHz,A\r\nKM520S,44kHz,B\r\n".encode(),
        "japanese": "KM520S,ユーザーサウンド,オープニング\r\nその他製品,,\r\n".encode(),
        "no_final_line_end": b"KIRU413P\r\nKM520S",
        "quotes_and_fields": b'"KM520S",a,b,c,d\r\n\r\n\nbare\n',
        "bom": b"\xef\xbb\xbfKM520S\r\n",
        "malformed_utf8": b"KM\xff520S\r\n\xe3\x81\r\n",
        "utf16le": "KM520S,ユーザー\r\nKIRU413P\r\n".encode("utf-16-le"),
        "long_field": b"x" * 259 + b",y\r\n" + b"z" * 261 + b"\r\n",
    }


def proxy_seeds():
    return {
        "host_port": b"proxy.example:8080",
        "url": b"http://proxy.example:3128/",
        "credentials": b"http://user:pa%40ss@proxy.example:8080",
        "ipv6": b"http://[::1]:8080",
        "no_port": b"http://proxy.example",
        "other_scheme": b"socks5://proxy.example:1080",
        "large_port": b"proxy.example:70000",
        "signed_port": b"host: -12x",
        "per_protocol": b"http=proxy:80;https=proxy:443",
    }


def copy_fixtures(kind, folder):
    for fixture in sorted((ROOT / "tests/data" / kind).glob("*")):
        if fixture.is_file():
            shutil.copy(fixture, folder / fixture.name)


def write(folder, seeds):
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in seeds.items():
        (folder / name).write_bytes(data)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = pathlib.Path(sys.argv[1])
    waves = wave_seeds()
    for target in ("pcm_data_convert_fuzzer", "wave_image_fuzzer"):
        write(out / target, waves)
        copy_fixtures("wav", out / target)
    media = out / "media_decoder_fuzzer"
    write(media, {k: v for k, v in waves.items() if k.startswith("pcm")})
    copy_fixtures("wav", media)
    copy_fixtures("mp3", media)
    write(out / "product_list_fuzzer", product_list_seeds())
    write(out / "proxy_text_fuzzer", proxy_seeds())


if __name__ == "__main__":
    main()
