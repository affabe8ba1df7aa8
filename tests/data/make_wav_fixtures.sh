#!/usr/bin/env bash
# Rebuilds the WAV fixtures in tests/data/wav with real tools (sox, ffmpeg,
# python3 to reorder chunks).  The outputs are committed; the tests never run
# this script.  Every file holds a 1 kHz sine at -6 dBFS (amplitude 0.5), so
# a test can check that the tone survives the conversion.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out="$here/wav"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# sine FILE RATE CHANNELS SECONDS SOX-OUTPUT-OPTIONS...: a sine made by sox.
sine() {
  local file=$1 rate=$2 channels=$3 seconds=$4
  shift 4
  sox -n -r "$rate" -c "$channels" "$@" "$file" synth "$seconds" sine 1000 vol 0.5
}

# ffsine FILE RATE CHANNELS SECONDS FFMPEG-OUTPUT-OPTIONS...: a sine made by
# ffmpeg, whose WAV files carry a "LIST" chunk (the title) before "data".
ffsine() {
  local file=$1 rate=$2 channels=$3 seconds=$4
  shift 4
  local expression="0.5*sin(2*PI*1000*t)" expressions
  expressions=$(printf "|$expression%.0s" $(seq "$channels"))
  ffmpeg -v error -y -f lavfi -i "aevalsrc=${expressions#|}:s=$rate:d=$seconds" \
    -bitexact -metadata title="1 kHz sine" "$@" "$file"
}

# Integer PCM of every width, mono and stereo, 8 kHz to 96 kHz.
sine "$out/u8_mono_8000.wav" 8000 1 0.2 -b 8 -e unsigned-integer
ffsine "$out/s16_stereo_44100_ffmpeg.wav" 44100 2 0.2 -c:a pcm_s16le
sine "$out/s16_mono_32000.wav" 32000 1 0.2 -b 16
sine "$out/s24_stereo_48000.wav" 48000 2 0.2 -t wavpcm -b 24
sine "$out/s32_mono_96000.wav" 96000 1 0.1 -t wavpcm -b 32 -e signed-integer
# 2205 bytes of data: an odd chunk with its pad byte.
ffsine "$out/u8_mono_22050_odd_data.wav" 22050 1 0.1 -c:a pcm_u8

# Chunk layouts that the tools do not write themselves, made from sox files.
sine "$work/odd_chunk.wav" 16000 1 0.2 -b 16
sine "$work/data_first.wav" 11025 2 0.2 -b 16
python3 - "$work" "$out" <<'PY'
import struct, sys
work, out = sys.argv[1], sys.argv[2]

def chunks(path):
    data = open(path, 'rb').read()
    assert data[:4] == b'RIFF' and data[8:12] == b'WAVE'
    found, at = [], 12
    while at + 8 <= len(data):
        cid, size = data[at:at + 4], struct.unpack('<I', data[at + 4:at + 8])[0]
        found.append((cid, data[at + 8:at + 8 + size]))
        at += 8 + size + (size & 1)
    return found

def write(path, parts):
    body = b''.join(cid + struct.pack('<I', len(b)) + b + (b'\0' if len(b) % 2 else b'')
                    for cid, b in parts)
    open(path, 'wb').write(b'RIFF' + struct.pack('<I', 4 + len(body)) + b'WAVE' + body)

parts = dict(chunks(f'{work}/odd_chunk.wav'))
write(f'{out}/s16_mono_16000_odd_chunk.wav',
      [(b'fmt ', parts[b'fmt ']), (b'note', b'hello'), (b'data', parts[b'data'])])
parts = dict(chunks(f'{work}/data_first.wav'))
write(f'{out}/s16_stereo_11025_data_first.wav',
      [(b'data', parts[b'data']), (b'fmt ', parts[b'fmt '])])
PY

# Cut short in the middle of a frame: the header still declares 19200 bytes
# of data, 10001 are there (2500 frames and one byte).
sine "$work/whole.wav" 24000 2 0.2 -b 16
head -c $((44 + 10001)) "$work/whole.wav" > "$out/s16_stereo_24000_truncated.wav"

# Files that are refused: floating point, the extensible format, RF64, AIFF.
sine "$out/f32_stereo_48000.wav" 48000 2 0.05 -e floating-point -b 32
sine "$out/s24_stereo_48000_extensible.wav" 48000 2 0.05 -b 24
ffsine "$out/rf64_mono_22050.wav" 22050 1 0.05 -c:a pcm_s16le -rf64 always
sine "$out/aiff_mono_8000.wav" 8000 1 0.05 -t aiff -b 16
