// A stream passed through on its way to the media reader, which keeps what
// ends an MP3 stream's audio where its LAME tag says (lame_tag.h): the
// bytes of its first frame, after any ID3v2 tags, and the count of all its
// bytes.  Reads of the tap take the source's bytes in order, unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <streambuf>
#include <vector>

class LameTagTap final : public std::streambuf {
 public:
  // `source` must outlive the tap.
  explicit LameTagTap(std::streambuf& source);
  LameTagTap(const LameTagTap&) = delete;
  LameTagTap& operator=(const LameTagTap&) = delete;

  // The frames of decoded audio that the stream's LAME tag counts
  // (DecodedFramesByTag); nothing for a stream without one.  Its sizes are
  // checked against the whole stream's: the source is read through to its
  // end first, so ask once the reading is over.
  [[nodiscard]] std::optional<std::uint64_t> DecodedFrames();

 protected:
  int_type underflow() override;

 private:
  // Notes the `size` bytes at `data`, which follow those passed so far.
  void Pass(const char* data, std::size_t size);

  std::streambuf& source_;
  std::vector<char> buffer_;
  std::uint64_t passed_ = 0;        // bytes taken from the source
  std::uint64_t frameAt_ = 0;       // where the first frame starts, as far as known
  bool frameFound_ = false;         // frameAt_ is past every ID3v2 tag
  std::vector<std::uint8_t> head_;  // the bytes from frameAt_ on, at most kLameTagBytes
};
