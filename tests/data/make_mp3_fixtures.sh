#!/usr/bin/env bash
# Rebuilds the MP3-route fixtures in tests/data/mp3 with real encoders (sox,
# lame, ffmpeg, ImageMagick).  The outputs are committed; the tests never run
# this script.  Each tone fixture is a sine at -6 dBFS (amplitude 0.5) with a
# frequency of its own, so a test can tell the files apart by their sound.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out="$here/mp3"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# tone NAME RATE CHANNELS SECONDS FREQUENCY: a 16-bit WAV sine in $work.
tone() {
  sox -n -r "$2" -c "$3" -b 16 "$work/$1.wav" synth "$4" sine "$5" vol 0.5
}

# MPEG-1 Layer III, 44.1 kHz stereo, constant and variable bit rate (both with
# the Xing/LAME header that carries the encoder delay and padding).
tone t440 44100 2 2 440
lame --quiet -b 128 "$work/t440.wav" "$out/cbr_44k_stereo.mp3"
tone t523 44100 2 2 523
lame --quiet -V 4 "$work/t523.wav" "$out/vbr_44k_stereo.mp3"

# MPEG-2 Layer III, 22.05 kHz mono; MPEG-2.5 Layer III, 8 kHz mono.
tone t660 22050 1 2 660
lame --quiet -m m -b 32 "$work/t660.wav" "$out/mpeg2_22k_mono.mp3"
tone t330 8000 1 2 330
lame --quiet -m m -b 8 "$work/t330.wav" "$out/mpeg25_8k_mono.mp3"

# MPEG-1 Layer II in a file named .mp3 (FFmpeg's own encoder).
tone t880 44100 2 2 880
ffmpeg -v error -y -i "$work/t880.wav" -c:a mp2 -b:a 128k -f mp2 "$out/layer2_44k_stereo.mp3"

# Free format (no bit-rate index in the frame headers).
tone t740 44100 2 1 740
lame --quiet --freeformat -b 160 "$work/t740.wav" "$out/free_format_44k.mp3"

# A large ID3v2 tag with an attached picture (about 30 KB of noise, which
# does not compress) in front of the audio.
tone t587 44100 1 1 587
convert -size 100x100 xc: +noise Random -depth 8 "$work/cover.png"
lame --quiet -m m -b 64 --tt "Cover test" --ta "Sonvexa" --ti "$work/cover.png" \
  "$work/t587.wav" "$out/id3v2_picture.mp3"

# ID3v1 and an APEv2 tag at the end (FFmpeg's muxer writes both on request).
tone t392 44100 1 1 392
lame --quiet -m m -b 64 -t "$work/t392.wav" "$work/plain392.mp3"
ffmpeg -v error -y -i "$work/plain392.mp3" -c copy -id3v2_version 0 \
  -write_id3v1 1 -write_apetag 1 -metadata title="Tail tags" \
  -metadata artist="Sonvexa" "$out/id3v1_ape.mp3"

# 1000 bytes of text before the first frame.
tone t494 44100 1 1 494
lame --quiet -m m -b 64 "$work/t494.wav" "$work/plain494.mp3"
{ printf 'junk before the first frame\n%.0s' $(seq 40) | head -c 1000
  cat "$work/plain494.mp3"; } > "$out/junk_before_frame.mp3"

# The CBR file cut in the middle of a frame, a bit after one second.
head -c 17000 "$out/cbr_44k_stereo.mp3" > "$out/truncated.mp3"

# 44.1 kHz stereo followed by 22.05 kHz mono frames: the decoded format changes
# in the middle of the stream.  No LAME header in the first part, so its length
# does not cut off the second.
tone t620 44100 2 1 620
lame --quiet -b 128 -t "$work/t620.wav" "$work/part1.mp3"
tone t310 22050 1 1 310
lame --quiet -m m -b 32 -t "$work/t310.wav" "$work/part2.mp3"
cat "$work/part1.mp3" "$work/part2.mp3" > "$out/type_change.mp3"

# A WAV file (16 kHz mono 16-bit), a 3-channel WAV file, a text file and an
# empty file, each named .mp3.
sox -n -r 16000 -c 1 -b 16 "$work/wav.wav" synth 1 sine 1000 vol 0.5
cp "$work/wav.wav" "$out/wav_named.mp3"
sox -n -r 8000 -c 3 -b 16 "$work/three.wav" synth 0.1 sine 500 vol 0.5
cp "$work/three.wav" "$out/three_channel_wav.mp3"
# A PNG picture named .mp3: a media file without any audio stream.
convert -size 8x8 xc:red png:"$out/image_named.mp3"
printf 'This is a text file, not a sound.\nIt only carries the name of one.\n' > "$out/text_named.mp3"
: > "$out/empty.mp3"

ls -l "$out"

# Streams long enough to be decoded in pieces (tests/decoder/piece_decoding_test),
# kept out of tests/data/mp3 so that the route's own corpus stays as it is.
pieces="$here/mp3_pieces"
mkdir -p "$pieces"
# MPEG-1 Layer III in each channel mode, and at its other two rates.
tone p440 44100 2 4 440
lame --quiet -b 128 "$work/p440.wav" "$pieces/joint_stereo_44k.mp3"
lame --quiet -m s -b 128 "$work/p440.wav" "$pieces/stereo_44k.mp3"
lame --quiet -m d -b 96 "$work/p440.wav" "$pieces/dual_channel_44k.mp3"
tone p523 48000 1 4 523
lame --quiet -m m -b 64 "$work/p523.wav" "$pieces/mono_48k.mp3"
tone p587 32000 2 4 587
lame --quiet -b 96 "$work/p587.wav" "$pieces/joint_stereo_32k.mp3"
# MPEG-2 and MPEG-2.5 in stereo.
tone p660 24000 2 4 660
lame --quiet -b 48 "$work/p660.wav" "$pieces/mpeg2_24k_stereo.mp3"
tone p330 11025 2 4 330
lame --quiet -b 24 "$work/p330.wav" "$pieces/mpeg25_11k_stereo.mp3"
# Variable bit rate with and without the Xing/LAME header.
tone p700 44100 2 4 700
lame --quiet -V 2 "$work/p700.wav" "$pieces/vbr_header.mp3"
lame --quiet -t -V 6 "$work/p700.wav" "$pieces/vbr_no_header.mp3"
# 700 bytes of text between two runs of frames of the same format.
tone p494 44100 2 2 494
lame --quiet -t -b 128 "$work/p494.wav" "$work/run1.mp3"
lame --quiet -t -b 128 "$work/p494.wav" "$work/run2.mp3"
{ cat "$work/run1.mp3"; printf 'junk between frames\n%.0s' $(seq 40) | head -c 700
  cat "$work/run2.mp3"; } > "$pieces/junk_between_frames.mp3"
# 3 s of 44.1 kHz stereo, then 3 s of 22.05 kHz mono frames.
tone p620 44100 2 3 620
lame --quiet -t -b 128 "$work/p620.wav" "$work/long1.mp3"
tone p310 22050 1 3 310
lame --quiet -t -m m -b 32 "$work/p310.wav" "$work/long2.mp3"
cat "$work/long1.mp3" "$work/long2.mp3" > "$pieces/type_change_long.mp3"
# 10 s of MPEG-2.5 without a header: repeated, it makes a stream of any length.
tone p300 8000 1 10 300
lame --quiet -t -m m -b 8 "$work/p300.wav" "$pieces/repeatable_8k_mono.mp3"
# FLAC, Ogg Vorbis and AAC (ADTS) files named .mp3.
tone p800 44100 2 1 800
ffmpeg -v error -y -i "$work/p800.wav" -c:a flac -f flac "$pieces/flac_named.mp3"
ffmpeg -v error -y -i "$work/p800.wav" -c:a libvorbis -f ogg "$pieces/ogg_named.mp3"
ffmpeg -v error -y -i "$work/p800.wav" -c:a aac -b:a 96k -f adts "$pieces/aac_named.mp3"
# Two Ogg Vorbis streams chained (FFmpeg's encoder): 44.1 kHz stereo, then
# 22.05 kHz mono; the decoded format changes where the second begins.
tone c880 44100 2 1 880
ffmpeg -v error -y -i "$work/c880.wav" -c:a libvorbis -f ogg "$work/chain1.ogg"
tone c440 22050 1 1 440
ffmpeg -v error -y -i "$work/c440.wav" -c:a libvorbis -f ogg "$work/chain2.ogg"
cat "$work/chain1.ogg" "$work/chain2.ogg" > "$pieces/chained_ogg_named.mp3"
ls -l "$pieces"
