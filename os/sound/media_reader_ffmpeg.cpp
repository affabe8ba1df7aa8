#include "os/sound/media_reader_ffmpeg.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

#include "os/sound/media_reader_pcm_type.h"

namespace os {
namespace {

struct IoContextCloser {
  void operator()(AVIOContext* io) const { avio_closep(&io); }
};
// A context of our own over a stream buffer: its buffer is freed with it.
struct StreamIoContextFreer {
  void operator()(AVIOContext* io) const {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};
struct FormatContextCloser {
  void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
struct CodecContextFreer {
  void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct PacketFreer {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ResamplerFreer {
  void operator()(SwrContext* resampler) const { swr_free(&resampler); }
};
struct DictionaryFreer {
  void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};

using IoContextPtr = std::unique_ptr<AVIOContext, IoContextCloser>;
using StreamIoContextPtr = std::unique_ptr<AVIOContext, StreamIoContextFreer>;
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerFreer>;

constexpr int kNoStream = -1;
constexpr int kStreamReadBytes = 64 * 1024;

// FFmpeg's read callback over a std::streambuf.
int ReadStream(void* input, std::uint8_t* buffer, int size) {
  const std::streamsize got =
      static_cast<std::streambuf*>(input)->sgetn(reinterpret_cast<char*>(buffer), size);
  return got > 0 ? static_cast<int>(got) : AVERROR_EOF;
}

// Options that keep every open of this reader, also the nested ones of
// playlist-like formats, to local files.
[[nodiscard]] int LocalFilesOnly(AVDictionary*& options) {
  return av_dict_set(&options, "protocol_whitelist", "file", 0);
}

// Sample rate and channel count of the PCM being delivered.
struct PcmShape {
  int sampleRate = 0;
  int channels = 0;
  std::uint32_t channelMask = 0;

  bool SameRateAndChannels(const PcmShape& other) const {
    return sampleRate == other.sampleRate && channels == other.channels;
  }
};

PcmShape ShapeOf(const AVChannelLayout& layout, int sampleRate) {
  PcmShape shape;
  shape.sampleRate = sampleRate;
  shape.channels = layout.nb_channels;
  // FFmpeg's native channel bits are the WAVE channel mask's bits.
  if (layout.order == AV_CHANNEL_ORDER_NATIVE) {
    shape.channelMask = static_cast<std::uint32_t>(layout.u.mask);
  }
  return shape;
}

class FfmpegMediaReader final : public MediaReader {
 public:
  FfmpegMediaReader() = default;
  ~FfmpegMediaReader() override { av_channel_layout_uninit(&resamplerLayout_); }
  FfmpegMediaReader(const FfmpegMediaReader&) = delete;
  FfmpegMediaReader& operator=(const FfmpegMediaReader&) = delete;

  MediaStatus Open(const std::filesystem::path& path);
  MediaStatus Open(std::streambuf& input);

  MediaStatus DeselectAllStreams() override;
  MediaStatus SelectFirstAudioStream() override;
  MediaStatus SetCurrentTypeToPcm() override;
  MediaStatus GetCurrentMediaType(std::unique_ptr<MediaType>& type) override;
  MediaStatus ReadSample(std::uint32_t& flags,
                         std::optional<std::span<const std::uint8_t>>& sample) override;
  double ReadFraction() const override;

 private:
  // Recognises the content that Io() delivers and opens it.
  MediaStatus OpenFormat();
  AVIOContext* Io() const { return io_ ? io_.get() : streamIo_.get(); }
  MediaStatus OpenDecoder();
  // Decodes into frame_ the next frame that has samples; AVERROR_EOF after
  // the last.
  MediaStatus DecodeNextFrame();
  // The rate and channels of the frame in frame_.
  PcmShape ShapeOfFrame() const;
  // Converts frame_ into pcm_ as interleaved 16-bit.
  MediaStatus ConvertFrame();

  // The I/O context is ours (opened before the format is known), so it is
  // declared first and closed after the format context: a file's, or one
  // over a stream.
  IoContextPtr io_;
  StreamIoContextPtr streamIo_;
  FormatContextPtr format_;
  CodecContextPtr codec_;
  PacketPtr packet_;
  FramePtr frame_;
  ResamplerPtr resampler_;
  int resamplerFormat_ = AV_SAMPLE_FMT_NONE;
  AVChannelLayout resamplerLayout_{};
  int resamplerRate_ = 0;

  int selectedStream_ = kNoStream;
  bool typeSet_ = false;
  PcmShape current_;
  bool framePending_ = false;
  bool flushed_ = false;
  bool ended_ = false;
  std::vector<std::uint8_t> pcm_;
};

MediaStatus FfmpegMediaReader::Open(const std::filesystem::path& path) {
  AVDictionary* rawOptions = nullptr;
  MediaStatus status = LocalFilesOnly(rawOptions);
  std::unique_ptr<AVDictionary, DictionaryFreer> ioOptions(rawOptions);
  if (MediaFailed(status)) return status;

  // "file:" makes FFmpeg take the rest as a path, whatever it looks like.
  const std::string url = "file:" + path.native();
  AVIOContext* rawIo = nullptr;
  rawOptions = ioOptions.release();
  status = avio_open2(&rawIo, url.c_str(), AVIO_FLAG_READ, nullptr, &rawOptions);
  ioOptions.reset(rawOptions);
  io_.reset(rawIo);
  if (MediaFailed(status)) return status;
  return OpenFormat();
}

MediaStatus FfmpegMediaReader::Open(std::streambuf& input) {
  auto* buffer = static_cast<unsigned char*>(av_malloc(kStreamReadBytes));
  if (buffer == nullptr) return AVERROR(ENOMEM);
  // Read only: no write and no seek callback, so FFmpeg reads it forward.
  streamIo_.reset(
      avio_alloc_context(buffer, kStreamReadBytes, 0, &input, ReadStream, nullptr, nullptr));
  if (!streamIo_) {
    av_free(buffer);
    return AVERROR(ENOMEM);
  }
  return OpenFormat();
}

MediaStatus FfmpegMediaReader::OpenFormat() {
  // Probing without a file name: the content alone decides the format.
  const AVInputFormat* inputFormat = nullptr;
  MediaStatus status = av_probe_input_buffer2(Io(), &inputFormat, nullptr, nullptr, 0, 0);
  if (MediaFailed(status)) return status;

  AVFormatContext* rawFormat = avformat_alloc_context();
  if (rawFormat == nullptr) return AVERROR(ENOMEM);
  rawFormat->pb = Io();
  AVDictionary* formatOptions = nullptr;
  status = LocalFilesOnly(formatOptions);
  if (MediaFailed(status)) {
    avformat_free_context(rawFormat);
    return status;
  }
  // On failure avformat_open_input frees the context itself.
  status = avformat_open_input(&rawFormat, "", inputFormat, &formatOptions);
  av_dict_free(&formatOptions);
  if (MediaFailed(status)) return status;
  format_.reset(rawFormat);

  status = avformat_find_stream_info(format_.get(), nullptr);
  if (MediaFailed(status)) return status;

  packet_.reset(av_packet_alloc());
  frame_.reset(av_frame_alloc());
  if (!packet_ || !frame_) return AVERROR(ENOMEM);
  return kMediaOk;
}

double FfmpegMediaReader::ReadFraction() const {
  const std::int64_t size = avio_size(Io());
  const std::int64_t position = avio_tell(Io());
  if (size <= 0 || position < 0) return -1.0;
  return std::min(1.0, static_cast<double>(position) / static_cast<double>(size));
}

MediaStatus FfmpegMediaReader::DeselectAllStreams() {
  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    format_->streams[i]->discard = AVDISCARD_ALL;
  }
  selectedStream_ = kNoStream;
  return kMediaOk;
}

MediaStatus FfmpegMediaReader::SelectFirstAudioStream() {
  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    AVStream* stream = format_->streams[i];
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      stream->discard = AVDISCARD_DEFAULT;
      selectedStream_ = static_cast<int>(i);
      return kMediaOk;
    }
  }
  return AVERROR_STREAM_NOT_FOUND;
}

MediaStatus FfmpegMediaReader::OpenDecoder() {
  const AVCodecParameters* parameters = format_->streams[selectedStream_]->codecpar;
  const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
  if (decoder == nullptr) return AVERROR_DECODER_NOT_FOUND;
  codec_.reset(avcodec_alloc_context3(decoder));
  if (!codec_) return AVERROR(ENOMEM);
  MediaStatus status = avcodec_parameters_to_context(codec_.get(), parameters);
  if (MediaFailed(status)) return status;
  status = avcodec_open2(codec_.get(), decoder, nullptr);
  if (MediaFailed(status)) codec_.reset();
  return status;
}

MediaStatus FfmpegMediaReader::SetCurrentTypeToPcm() {
  if (selectedStream_ == kNoStream) return AVERROR(EINVAL);
  if (!codec_) {
    const MediaStatus status = OpenDecoder();
    if (MediaFailed(status)) return status;
  }
  if (typeSet_) return kMediaOk;

  // The type is that of the first decoded frame: the stream's parameters
  // describe whatever frames the probe saw last, not necessarily the first.
  const MediaStatus status = DecodeNextFrame();
  if (status == AVERROR_EOF) {
    const AVCodecParameters* parameters = format_->streams[selectedStream_]->codecpar;
    current_ = ShapeOf(parameters->ch_layout, parameters->sample_rate);
    ended_ = true;
  } else if (MediaFailed(status)) {
    return status;
  } else {
    current_ = ShapeOfFrame();
    framePending_ = true;
  }
  if (current_.sampleRate <= 0 || current_.channels <= 0 || current_.channels > UINT16_MAX) {
    return AVERROR_INVALIDDATA;
  }
  typeSet_ = true;
  return kMediaOk;
}

MediaStatus FfmpegMediaReader::GetCurrentMediaType(std::unique_ptr<MediaType>& type) {
  if (!typeSet_) return AVERROR(EINVAL);
  type = std::make_unique<PcmMediaType>(static_cast<std::uint32_t>(current_.sampleRate),
                                        static_cast<std::uint16_t>(current_.channels),
                                        current_.channelMask);
  return kMediaOk;
}

PcmShape FfmpegMediaReader::ShapeOfFrame() const {
  // FFmpeg's MP3 decoder stamps a frame with the sample rate of the frame
  // before it and updates the codec context right after decoding; the context
  // holds the rate of the frame just received.
  const int sampleRate = codec_->sample_rate > 0 ? codec_->sample_rate : frame_->sample_rate;
  return ShapeOf(frame_->ch_layout, sampleRate);
}

MediaStatus FfmpegMediaReader::DecodeNextFrame() {
  for (;;) {
    MediaStatus status = avcodec_receive_frame(codec_.get(), frame_.get());
    if (status == 0) {
      if (frame_->nb_samples > 0) return kMediaOk;
      av_frame_unref(frame_.get());
      continue;
    }
    if (status == AVERROR_EOF) return AVERROR_EOF;
    if (status == AVERROR_INVALIDDATA) continue;  // a damaged frame is skipped
    if (status != AVERROR(EAGAIN)) return status;

    // The decoder wants more input.
    if (flushed_) return AVERROR_EOF;
    status = av_read_frame(format_.get(), packet_.get());
    if (status == AVERROR_EOF) {
      flushed_ = true;
      status = avcodec_send_packet(codec_.get(), nullptr);  // drain the decoder
      if (MediaFailed(status) && status != AVERROR_EOF) return status;
      continue;
    }
    if (MediaFailed(status)) return status;
    if (packet_->stream_index != selectedStream_) {
      av_packet_unref(packet_.get());
      continue;
    }
    status = avcodec_send_packet(codec_.get(), packet_.get());
    av_packet_unref(packet_.get());
    if (status == AVERROR_INVALIDDATA) continue;
    if (MediaFailed(status)) return status;
  }
}

MediaStatus FfmpegMediaReader::ConvertFrame() {
  const int channels = frame_->ch_layout.nb_channels;
  const std::size_t bytes = static_cast<std::size_t>(frame_->nb_samples) * channels * 2;
  pcm_.resize(bytes);
  if (frame_->format == AV_SAMPLE_FMT_S16) {
    std::memcpy(pcm_.data(), frame_->extended_data[0], bytes);
    return kMediaOk;
  }

  const bool sameInput = resampler_ && resamplerFormat_ == frame_->format &&
                         resamplerRate_ == current_.sampleRate &&
                         av_channel_layout_compare(&resamplerLayout_, &frame_->ch_layout) == 0;
  if (!sameInput) {
    resampler_.reset();
    av_channel_layout_uninit(&resamplerLayout_);
    MediaStatus status = av_channel_layout_copy(&resamplerLayout_, &frame_->ch_layout);
    if (MediaFailed(status)) return status;
    // The converter needs a layout with an order; keep the channel count.
    AVChannelLayout layout{};
    if (resamplerLayout_.order == AV_CHANNEL_ORDER_UNSPEC) {
      av_channel_layout_default(&layout, channels);
    } else {
      status = av_channel_layout_copy(&layout, &resamplerLayout_);
      if (MediaFailed(status)) return status;
    }
    SwrContext* raw = nullptr;
    // Same rate on both sides: only the sample format changes.
    status = swr_alloc_set_opts2(&raw, &layout, AV_SAMPLE_FMT_S16, current_.sampleRate, &layout,
                                 static_cast<AVSampleFormat>(frame_->format),
                                 current_.sampleRate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    resampler_.reset(raw);
    if (MediaFailed(status)) return status;
    status = swr_init(resampler_.get());
    if (MediaFailed(status)) {
      resampler_.reset();
      return status;
    }
    resamplerFormat_ = frame_->format;
    resamplerRate_ = current_.sampleRate;
  }

  std::uint8_t* out[] = {pcm_.data()};
  const int converted =
      swr_convert(resampler_.get(), out, frame_->nb_samples,
                  const_cast<const std::uint8_t**>(frame_->extended_data), frame_->nb_samples);
  if (converted < 0) return converted;
  pcm_.resize(static_cast<std::size_t>(converted) * channels * 2);
  return kMediaOk;
}

MediaStatus FfmpegMediaReader::ReadSample(std::uint32_t& flags,
                                          std::optional<std::span<const std::uint8_t>>& sample) {
  flags = 0;
  sample.reset();
  if (!typeSet_) return AVERROR(EINVAL);
  if (ended_) {
    flags = kReadEndOfStream;
    return kMediaOk;
  }
  if (!framePending_) {
    const MediaStatus status = DecodeNextFrame();
    if (status == AVERROR_EOF) {
      ended_ = true;
      flags = kReadEndOfStream;
      return kMediaOk;
    }
    if (MediaFailed(status)) return status;
    framePending_ = true;
  }

  const PcmShape shape = ShapeOfFrame();
  if (!shape.SameRateAndChannels(current_)) {
    // The frame stays pending and is delivered in the new type by the next read.
    current_ = shape;
    flags = kReadMediaTypeChanged;
    return kMediaOk;
  }

  const MediaStatus status = ConvertFrame();
  av_frame_unref(frame_.get());
  framePending_ = false;
  if (MediaFailed(status)) return status;
  sample = std::span<const std::uint8_t>(pcm_);
  return kMediaOk;
}

// The program's only diagnostics are its own trace lines; FFmpeg's remarks
// about the files it reads would only confuse.
void SilenceFfmpeg() {
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
}

// Opens `source`, a path or a stream buffer, into `reader`.
template <typename Source>
MediaStatus OpenReader(Source& source, std::unique_ptr<MediaReader>& reader) {
  SilenceFfmpeg();
  auto opened = std::make_unique<FfmpegMediaReader>();
  const MediaStatus status = opened->Open(source);
  if (MediaFailed(status)) return status;
  reader = std::move(opened);
  return kMediaOk;
}

}  // namespace

MediaStatus OpenFfmpegMediaReader(const std::filesystem::path& path,
                                  std::unique_ptr<MediaReader>& reader) {
  return OpenReader(path, reader);
}

MediaStatus OpenFfmpegMediaReader(std::streambuf& input, std::unique_ptr<MediaReader>& reader) {
  return OpenReader(input, reader);
}

std::string FfmpegMediaReaderFactory::StatusText(MediaStatus status) const {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  if (av_strerror(status, text, sizeof text) != 0) return "error " + std::to_string(status);
  return text;
}

}  // namespace os
