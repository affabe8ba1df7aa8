/*
 * Passes the source's bytes to the reader through a 64 KiB buffer, and Pass notes each refill: the
 * count of bytes taken, and up to kLameTagBytes from where the first frame starts. Each time head_
 * holds an ID3v2 header, frameAt_ steps past that tag. DecodedFrames drains the source, then reads
 * the LAME tag from head_.
 */
#include "decoder/lame_tag_tap.h"

#include <algorithm>
#include <span>

#include "decoder/lame_tag.h"

namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr std::uint64_t kFrameHeaderBytes = 4;

}  // namespace

LameTagTap::LameTagTap(std::streambuf& source) : source_(source), buffer_(kBufferBytes) {
  setg(buffer_.data(), buffer_.data(), buffer_.data());
}

LameTagTap::int_type LameTagTap::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  const std::streamsize got =
      source_.sgetn(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  if (got <= 0) return traits_type::eof();
  Pass(buffer_.data(), static_cast<std::size_t>(got));
  setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
  return traits_type::to_int_type(*gptr());
}

void LameTagTap::Pass(const char* data, std::size_t size) {
  const std::uint64_t start = passed_;
  passed_ += size;
  for (;;) {
    // The head takes the bytes that follow it, where this run holds them.
    const std::uint64_t next = frameAt_ + head_.size();
    if (head_.size() < kLameTagBytes && next >= start && next < passed_) {
      const std::size_t from = static_cast<std::size_t>(next - start);
      const std::size_t count = std::min(kLameTagBytes - head_.size(), size - from);
      head_.insert(head_.end(), data + from, data + from + count);
    }
    if (frameFound_ || head_.size() < kId3v2HeaderBytes) return;
    // As FFmpeg does, one ID3v2 tag after another is passed over.
    const std::optional<std::uint64_t> tag = Id3v2TagBytes(head_);
    if (!tag) {
      frameFound_ = true;
      return;
    }
    // For example, a 1034-byte tag at 0 with 180 bytes in head_ moves frameAt_ to 1034 and empties
    // head_, and the loop then takes bytes from 1034 out of this same run.
    frameAt_ += *tag;
    head_.erase(head_.begin(), head_.begin() + static_cast<std::ptrdiff_t>(
                                                   std::min<std::uint64_t>(*tag, head_.size())));
  }
}

std::optional<std::uint64_t> LameTagTap::DecodedFrames() {
  // What the reader left unread (songs joined after this one, say) counts.
  while (underflow() != traits_type::eof()) setg(eback(), egptr(), egptr());
  if (!frameFound_ || passed_ < frameAt_ + kFrameHeaderBytes) return std::nullopt;
  const std::optional<LameTag> tag = ReadLameTag(head_);
  if (!tag) return std::nullopt;
  return DecodedFramesByTag(*tag, passed_ - frameAt_ - kFrameHeaderBytes);
}
