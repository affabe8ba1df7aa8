#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into OUT/<target>/.

The seeds are small valid and nearly valid inputs, so that the fuzzers start
from the shapes the program meets: RIFF/WAVE files of every sample size the
converter takes, chunk orders and sizes the loader has to cope with, the WAV
and MP3 fixtures of the tests (made by other encoders), product lists, proxy
settings, command lines from the README, paths in UTF-8 and in other
encodings, OUTPUT texts against the output target fuzzer's tree, and short
sounds with excerpt options.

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
        "<I", 10 * len(mono)) + mono
    seeds["data_of_unknown_length"] = riff_wave(fmt(1, 44100, 16)) + b"data" + struct.pack(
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
        # Proxy URLs as users set them, in each variable (the length picks it).
        "squid_https_proxy": b"http://proxy.corp.example:3128",
        "squid_upper_case": b"HTTP://proxy.corp.example:3128/.",
        "auth_all_proxy": b"http://alice:s3cr%3At@10.0.0.1:8080/",
        "ipv6_loopback_port": b"http://[::1]:3128/",
        "ipv6_full_no_port": b"http://[2001:db8:0:0:0:0:0:1]/proxy",
        "ipv6_zone": b"http://[fe80::1%25eth0]:8080",
        "ipv6_credentials": b"http://bob:pw@[2001:db8::42]:8888",
        "ipv6_unclosed": b"http://[2001:db8::1:8080",
        "no_proxy_list": b"localhost,127.0.0.1,.example.com",
        "bare_host_port_": b"proxy:8080",
    }


def arguments(*words):
    """A command line after the program's name, as /proc/PID/cmdline holds it."""
    return b"".join((word.encode() if isinstance(word, str) else word) + b"\0" for word in words)


def command_line_seeds():
    return {
        "readme_model_folder": arguments("-m", "KIRU413P", "song.wav", "/media/sd/usersound/"),
        "readme_standard_output": arguments("song.mp3", "-"),
        "readme_excerpt_listen": arguments("--start", "1:05", "--fade-out", "2", "--loudness",
                                           "-14", "song.mp3", "-"),
        "readme_excerpt_card": arguments("--start", "1:05", "--fade-out", "2", "--loudness",
                                         "-14", "song.mp3", "/media/sd/"),
        "readme_standard_input": arguments("-", "/media/sd/usersound/"),
        "list_models": arguments("--list-models"),
        "version": arguments("--version"),
        "help": arguments("-h"),
        "opening_overwrite": arguments("-y", "-k", "opening", "song.wav", "opening.dat"),
        "equals_signs": arguments("--model=KIRU513N", "--kind=opening", "--start=0:01:05.250",
                                  "--fade-in=0.5", "a.wav", "b.dat"),
        "joined_short_values": arguments("-ymKIRU413P", "-kuser", "a.mp3", "b"),
        "fine_times": arguments("--start", "23:59:59.999999999", "--fade-out", "0.0000625",
                                "a.wav", "-"),
        "double_dash": arguments("-y", "--", "-song.wav", "-y"),
        "japanese": arguments("-m", "その他製品", "曲 1.wav", "出力"),
        "non_utf8_operands": arguments(b"\x8b\xc8.wav", b"caf\xe9/"),
        "start_too_late": arguments("--start", "99999999999999999999999", "a", "b"),
        "loudness_too_low": arguments("--loudness", "-200", "a", "b"),
        "unknown_in_group": arguments("--overwrite", "-xy", "a", "b"),
        "flag_with_value": arguments("--overwrite=yes", "a", "b"),
        "missing_value": arguments("a", "b", "-ym"),
    }


def path_seeds():
    utf16 = lambda text: text.encode("utf-16-le")
    return {
        "card_file": b"/media/sd/usersound/usersound.dat",
        "japanese_utf8": "/home/user/曲 1.wav".encode(),
        "shift_jis": b"/media/sd/\x8b\xc8.mp3",
        "latin1": b"caf\xe9 cr\xe8me.wav",
        "cesu8_surrogates": b"\xed\xa0\xbd\xed\xb5\x88.wav",
        "overlong_slash": b"a\xc0\xafb",
        "truncated_sequence": b"song\xe3\x81.wav",
        "replacement_character": b"\xef\xbf\xbd.wav",
        "emoji": b"\xf0\x9f\x8e\xb5.mp3",
        "past_u10ffff": b"\xf4\x90\x80\x80",
        "utf16_japanese": utf16("曲.wav"),
        "utf16_escapes": utf16("caf") + b"\xe9\xdc" + utf16(".wav"),
        "utf16_lone_high": utf16("a") + b"\x00\xd8" + utf16("b"),
        "utf16_low_escape_below_80": b"\x41\xdc",
    }


def output_target_seeds():
    # The first byte: 1 -y, 2 the opening sound, 4 x INPUT (song.wav, -,
    # usersound.dat, card/usersound.dat); the rest is OUTPUT.
    seeds = {}
    for name, flags, output in [
            ("folder", 0, "card"), ("folder_slash", 0, "card/"), ("folder_opening", 2, "card"),
            ("folder_link", 1, "link-to-card"), ("missing_folder", 0, "sd/usersound/"),
            ("new_dat", 0, "new.dat"), ("new_wav", 0, "new.wav"), ("existing_dat", 0, "usersound.dat"),
            ("existing_dat_y", 1, "usersound.dat"), ("capital_dat_y", 1, "Old.DAT"),
            ("existing_text_y", 1, "notes.txt"), ("input_itself_y", 1, "song.wav"),
            ("hard_link_y", 1, "song-hard.dat"), ("input_in_folder_y", 13, "card"),
            ("input_by_stdin", 5, "./song.wav"), ("fifo", 0, "fifo"), ("fifo_link", 0, "link-to-fifo.dat"),
            ("link_to_dat_y", 1, "link-to-dat"), ("chain_y", 1, "chain.dat"),
            ("dangling", 0, "dangling"), ("dangling_dat", 0, "dangling.dat"),
            ("dangling_text", 0, "dangling-text.dat"), ("dangling_far", 0, "dangling-far.dat"),
            ("loop", 1, "loop.dat"), ("standard_output", 4, "-"), ("card_link_opening", 3, "card/"),
            ("empty_folder", 0, "empty"), ("through_dot_dot", 1, "link-to-card/../usersound.dat"),
            ("stdin_fd", 5, "/proc/self/fd/0"), ("long_path_fd_y", 1, "/proc/self/fd/50"),
            ("dev_null", 0, "/dev/null"), ("empty", 0, "")]:
        seeds[name] = bytes([flags]) + output.encode()
    return seeds


def copy_fixtures(kind, folder):
    for fixture in sorted((ROOT / "tests/data" / kind).glob("*")):
        if fixture.is_file():
            shutil.copy(fixture, folder / fixture.name)


def write(folder, seeds):
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in seeds.items():
        (folder / name).write_bytes(data)


def excerpt(rate=5, channels=0, bits=1, flags=0, frames=4410, start=0, fade_in=0,
            fade_out=0, loudness=0, short_limit=0, samples=b""):
    """The excerpt fuzzer's input: its parameters, then sample bytes.  `frames`
    counts modulo 0.6 s of the rate; times are in units of 0.1 ms."""
    return struct.pack("<BBBBHHHHBH", rate, channels, bits, flags, frames, start, fade_in,
                       fade_out, loudness, short_limit) + samples


def excerpt_seeds():
    sine = tone(1, 44100, 16, 100)
    stereo24 = tone(2, 48000, 24, 100)
    full_scale = struct.pack("<hh", 32767, -32768)
    return {
        # 44.1 kHz 16-bit mono, 0.1 s, as it is.
        "plain": excerpt(samples=sine),
        # Excerpt options as the README uses them, on a short sound.
        "start_fades": excerpt(frames=26000, start=1000, fade_in=500, fade_out=2000,
                               samples=sine),
        "loudness_-14": excerpt(rate=6, channels=1, bits=2, frames=28000, fade_out=3000,
                                loudness=203, samples=stereo24),
        "loudness_-70": excerpt(rate=0, frames=4800, loudness=1, samples=sine),
        "loudness_0": excerpt(rate=3, frames=13000, loudness=255, samples=sine),
        "full_scale_square": excerpt(rate=8, frames=50000, loudness=230, samples=full_scale),
        "full_scale_8bit": excerpt(rate=0, bits=0, frames=4800, samples=b"\xff\x00"),
        "start_at_end": excerpt(frames=4410, start=1000, samples=sine),
        "fade_too_long": excerpt(frames=441, fade_out=200, samples=sine),
        "short_limit": excerpt(flags=5, frames=20000, fade_out=5, short_limit=99,
                               samples=sine),
        "opening_32k_model": excerpt(rate=9, channels=5, bits=3, flags=3, frames=60000,
                                     fade_in=10, samples=tone(6, 96000, 32, 10)),
        "empty": excerpt(frames=0),
    }


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = pathlib.Path(sys.argv[1])
    waves = wave_seeds()
    write(out / "pcm_data_convert_fuzzer", waves)
    copy_fixtures("wav", out / "pcm_data_convert_fuzzer")
    media = out / "media_decoder_fuzzer"
    write(media, {k: v for k, v in waves.items() if k.startswith("pcm")})
    copy_fixtures("wav", media)
    copy_fixtures("mp3", media)
    write(out / "product_list_fuzzer", product_list_seeds())
    write(out / "proxy_text_fuzzer", proxy_seeds())
    write(out / "excerpt_fuzzer", excerpt_seeds())
    write(out / "command_line_fuzzer", command_line_seeds())
    write(out / "path_text_fuzzer", path_seeds())
    write(out / "output_target_fuzzer", output_target_seeds())


if __name__ == "__main__":
    main()
