// The tone that each MP3 fixture holds (tests/data/make_mp3_fixtures.sh), as
// FFmpeg's decoder delivers it: the sine the encoder was given, at the level
// and with the delay that the encoding gives it, and how far the coding
// noise lets it match.  Levels and delays were measured once (least squares
// over the decoded fixture) and are properties of the files, not of this
// program:
// - lame's constant-bit-rate encodings come out at 0.95 of their input level
//   (-0.45 dB), its VBR one at the input level;
// - where the decoder finds lame's header it trims the encoder's and its own
//   delay, and the tone starts at once; otherwise the 576 frames of lame's
//   delay and the decoder's 529 come first (1105 frames at the file's rate).
#pragma once

#include <string_view>

#include "support/tone_measure.h"

struct Mp3FixtureTone {
  KnownTone tone;
  double minimumSnrDb;  // what the coding noise leaves, with some margin
};

inline Mp3FixtureTone ToneOfMp3Fixture(std::string_view file) {
  struct Row {
    std::string_view file;
    double frequency;  // Hz
    double amplitude;  // of full scale
    double delayFrames;
    double fileRate;  // Hz
    double minimumSnrDb;
  };
  static constexpr Row kRows[] = {
      // lame's header: trimmed.
      {"cbr_44k_stereo.mp3", 440, 0.475, 0, 44100, 60},
      {"vbr_44k_stereo.mp3", 523, 0.5, 0, 44100, 40},  // VBR coding noise: about 46 dB
      {"id3v2_picture.mp3", 587, 0.475, 0, 44100, 60},
      {"truncated.mp3", 440, 0.475, 0, 44100, 60},
      // MPEG-2 and MPEG-2.5: the decoder does not trim them.
      {"mpeg2_22k_mono.mp3", 660, 0.475, 1105, 22050, 60},
      {"mpeg25_8k_mono.mp3", 330, 0.475, 1105, 8000, 60},
      // Encoded without lame's header (-t).
      {"type_change.mp3", 620, 0.475, 1105, 44100, 60},
      // Without lame's header; the header FFmpeg's muxer added trims only the
      // decoder's own delay.
      {"id3v1_ape.mp3", 392, 0.475, 576, 44100, 60},
      // The text in front hides lame's header, whose frame is decoded as
      // 1152 frames of silence, and nothing is trimmed.
      {"junk_before_frame.mp3", 494, 0.475, 1152 + 1105, 44100, 60},
      // FFmpeg's Layer II encoder: 481 frames of delay, coding noise about
      // 25 dB.
      {"layer2_44k_stereo.mp3", 880, 0.49, 481, 44100, 22},
      // WAV files: the sine itself.
      {"wav_named.mp3", 1000, 0.5, 0, 16000, 80},
      {"three_channel_wav.mp3", 500, 0.5, 0, 8000, 80},
  };
  for (const Row& row : kRows) {
    if (row.file == file) {
      return {{row.frequency, row.amplitude, row.delayFrames / row.fileRate}, row.minimumSnrDb};
    }
  }
  return {};
}
