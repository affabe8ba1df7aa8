#include "os/sound/media_reader_ffmpeg.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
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
constexpr int kSinkStopped = 1;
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

  bool SameRateAndChannels(const PcmShape& other) const {
    return sampleRate == other.sampleRate && channels == other.channels;
  }
  // Whether a PcmLayout can carry it.
  bool Valid() const { return sampleRate > 0 && channels > 0 && channels <= UINT16_MAX; }
  PcmLayout Layout() const {
    return {.sampleRate = static_cast<std::uint32_t>(sampleRate),
            .channels = static_cast<std::uint16_t>(channels)};
  }
};

class FfmpegMediaReader final : public MediaReader {
 public:
  FfmpegMediaReader() = default;
  ~FfmpegMediaReader() override { av_channel_layout_uninit(&resamplerLayout_); }
  FfmpegMediaReader(const FfmpegMediaReader&) = delete;
  FfmpegMediaReader& operator=(const FfmpegMediaReader&) = delete;

  int Open(const std::filesystem::path& path);
  int Open(std::streambuf& input);

  std::expected<PcmLayout, MediaError> OpenFirstAudioStream() override;
  std::expected<DecodeEnding, MediaError> Decode(FrameSink& sink) override;
  double ReadFraction() const override;
  std::optional<double> PieceableSeconds() const override;
  std::expected<PcmLayout, MediaError> OpenFirstAudioStreamAt(double seconds) override;

 private:
  // Recognises the content that Io() delivers and opens it.
  int OpenFormat();
  AVIOContext* Io() const { return io_ ? io_.get() : streamIo_.get(); }
  // Marks the first audio stream as the only one read; AVERROR_STREAM_NOT_FOUND
  // when there is none.
  int SelectFirstAudioStream();
  int OpenDecoder();
  // Reads and drops the packets stamped before `seconds`; the first one after
  // them waits in packet_ for the decoder.
  int PassOverPacketsBefore(double seconds);
  // Decodes the first frame, whose layout the decoding starts in; it waits in
  // frame_ for Decode.
  std::expected<PcmLayout, MediaError> StartDecoding();
  // The time of `packet` in seconds; NaN when it has none.
  double PacketSeconds(const AVPacket& packet) const;
  // The time of the packet that frame_ was decoded from.
  double FrameSeconds() const;
  // The decoder's next frame that has samples, into frame_: 0, AVERROR(EAGAIN)
  // when it wants the next packet first, AVERROR_EOF after the last frame, or
  // an error.  A frame that the decoder reports as invalid data is skipped.
  int ReceiveFrame();
  // Reads the stream's next packet and sends it to the decoder; at the end of
  // the input, sends the null packet that drains it; AVERROR_EOF once that
  // is sent.
  int SendNextPacket();
  // Hands frame_ to `sink`, after telling it of a change of layout: 0 when
  // the sink goes on, kSinkStopped, or an error.
  int HandFrame(FrameSink& sink);
  // The rate and channels of the frame in frame_.
  PcmShape ShapeOfFrame() const;
  // Converts frame_ into pcm_ as interleaved 16-bit.
  int ConvertFrame();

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
  bool audioOpened_ = false;
  bool decodeCalled_ = false;
  PcmShape current_;
  bool framePending_ = false;
  bool packetPending_ = false;
  // The time of the packet sent last: the frames that the decoder gives
  // before it takes the next one are its.
  double sentSeconds_ = std::numeric_limits<double>::quiet_NaN();
  bool flushed_ = false;
  std::vector<std::uint8_t> pcm_;
};

int FfmpegMediaReader::Open(const std::filesystem::path& path) {
  AVDictionary* rawOptions = nullptr;
  int status = LocalFilesOnly(rawOptions);
  std::unique_ptr<AVDictionary, DictionaryFreer> ioOptions(rawOptions);
  if (status < 0) return status;

  // "file:" makes FFmpeg take the rest as a path, whatever it looks like.
  const std::string url = "file:" + path.native();
  AVIOContext* rawIo = nullptr;
  rawOptions = ioOptions.release();
  status = avio_open2(&rawIo, url.c_str(), AVIO_FLAG_READ, nullptr, &rawOptions);
  ioOptions.reset(rawOptions);
  io_.reset(rawIo);
  if (status < 0) return status;
  return OpenFormat();
}

int FfmpegMediaReader::Open(std::streambuf& input) {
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

int FfmpegMediaReader::OpenFormat() {
  // Probing without a file name: the content alone decides the format.
  const AVInputFormat* inputFormat = nullptr;
  int status = av_probe_input_buffer2(Io(), &inputFormat, nullptr, nullptr, 0, 0);
  if (status < 0) return status;

  AVFormatContext* rawFormat = avformat_alloc_context();
  if (rawFormat == nullptr) return AVERROR(ENOMEM);
  rawFormat->pb = Io();
  AVDictionary* formatOptions = nullptr;
  status = LocalFilesOnly(formatOptions);
  if (status < 0) {
    avformat_free_context(rawFormat);
    return status;
  }
  // On failure avformat_open_input frees the context itself.
  status = avformat_open_input(&rawFormat, "", inputFormat, &formatOptions);
  av_dict_free(&formatOptions);
  if (status < 0) return status;
  format_.reset(rawFormat);

  status = avformat_find_stream_info(format_.get(), nullptr);
  if (status < 0) return status;

  packet_.reset(av_packet_alloc());
  frame_.reset(av_frame_alloc());
  if (!packet_ || !frame_) return AVERROR(ENOMEM);
  return 0;
}

double FfmpegMediaReader::ReadFraction() const {
  const std::int64_t size = avio_size(Io());
  const std::int64_t position = avio_tell(Io());
  if (size <= 0 || position < 0) return -1.0;
  return std::min(1.0, static_cast<double>(position) / static_cast<double>(size));
}

int FfmpegMediaReader::SelectFirstAudioStream() {
  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    format_->streams[i]->discard = AVDISCARD_ALL;
  }
  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    AVStream* stream = format_->streams[i];
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      stream->discard = AVDISCARD_DEFAULT;
      selectedStream_ = static_cast<int>(i);
      return 0;
    }
  }
  return AVERROR_STREAM_NOT_FOUND;
}

int FfmpegMediaReader::OpenDecoder() {
  const AVCodecParameters* parameters = format_->streams[selectedStream_]->codecpar;
  const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
  if (decoder == nullptr) return AVERROR_DECODER_NOT_FOUND;
  codec_.reset(avcodec_alloc_context3(decoder));
  if (!codec_) return AVERROR(ENOMEM);
  int status = avcodec_parameters_to_context(codec_.get(), parameters);
  if (status < 0) return status;
  codec_->pkt_timebase = format_->streams[selectedStream_]->time_base;
  // A decoder that can work on several frames at once (FLAC, ALAC,
  // WavPack's) does so on every core, as ffmpeg lets it; its PCM is the same.
  if ((decoder->capabilities & AV_CODEC_CAP_FRAME_THREADS) != 0) {
    codec_->thread_count = 0;  // one thread a core
    codec_->thread_type = FF_THREAD_FRAME;
  }
  status = avcodec_open2(codec_.get(), decoder, nullptr);
  if (status < 0) codec_.reset();
  return status;
}

std::expected<PcmLayout, MediaError> FfmpegMediaReader::OpenFirstAudioStream() {
  if (audioOpened_) return std::unexpected(AVERROR(EINVAL));
  int status = SelectFirstAudioStream();
  if (status < 0) return std::unexpected(status);
  status = OpenDecoder();
  if (status < 0) return std::unexpected(status);
  return StartDecoding();
}

std::expected<PcmLayout, MediaError> FfmpegMediaReader::OpenFirstAudioStreamAt(double seconds) {
  if (audioOpened_) return std::unexpected(AVERROR(EINVAL));
  int status = SelectFirstAudioStream();
  if (status < 0) return std::unexpected(status);
  status = OpenDecoder();
  if (status < 0) return std::unexpected(status);
  status = PassOverPacketsBefore(seconds);
  if (status < 0) return std::unexpected(status);
  return StartDecoding();
}

std::optional<double> FfmpegMediaReader::PieceableSeconds() const {
  // Another reader must find the same bytes: a regular file (not a pipe by
  // its name).  Only the MP3 demuxer and decoder are known to stamp every
  // packet and to give each packet's frames before taking the next.
  if (!audioOpened_ || !io_ || !(io_->seekable & AVIO_SEEKABLE_NORMAL) ||
      std::strcmp(format_->iformat->name, "mp3") != 0 || codec_->codec_id != AV_CODEC_ID_MP3 ||
      (codec_->codec->capabilities & AV_CODEC_CAP_DELAY) != 0) {
    return std::nullopt;
  }
  const AVStream* stream = format_->streams[selectedStream_];
  if (stream->duration > 0) {
    return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
  }
  if (format_->duration > 0) return static_cast<double>(format_->duration) / AV_TIME_BASE;
  return std::nullopt;
}

double FfmpegMediaReader::PacketSeconds(const AVPacket& packet) const {
  if (packet.pts == AV_NOPTS_VALUE) return std::numeric_limits<double>::quiet_NaN();
  return static_cast<double>(packet.pts) * av_q2d(format_->streams[selectedStream_]->time_base);
}

int FfmpegMediaReader::PassOverPacketsBefore(double seconds) {
  for (;;) {
    const int status = av_read_frame(format_.get(), packet_.get());
    if (status == AVERROR_EOF) return 0;  // the decoding meets the end at once
    if (status < 0) return status;
    if (packet_->stream_index == selectedStream_) {
      const double packetSeconds = PacketSeconds(*packet_);
      // Without a time the place to start is unknown.
      if (std::isnan(packetSeconds)) return AVERROR_INVALIDDATA;
      if (packetSeconds >= seconds) {
        packetPending_ = true;
        return 0;
      }
    }
    av_packet_unref(packet_.get());
  }
}

double FfmpegMediaReader::FrameSeconds() const {
  // A decoder on several threads gives a frame some packets after its own;
  // it carries that packet's time.
  if ((codec_->active_thread_type & FF_THREAD_FRAME) == 0) return sentSeconds_;
  if (frame_->pkt_dts == AV_NOPTS_VALUE) return std::numeric_limits<double>::quiet_NaN();
  return static_cast<double>(frame_->pkt_dts) * av_q2d(codec_->pkt_timebase);
}

std::expected<PcmLayout, MediaError> FfmpegMediaReader::StartDecoding() {
  // The layout is that of the first decoded frame: the stream's parameters
  // describe whatever frames the probe saw last, not necessarily the first.
  int status = ReceiveFrame();
  while (status == AVERROR(EAGAIN)) {
    status = SendNextPacket();
    if (status == 0) status = ReceiveFrame();
  }
  if (status == AVERROR_EOF) {
    const AVCodecParameters* parameters = format_->streams[selectedStream_]->codecpar;
    current_ = {.sampleRate = parameters->sample_rate,
                .channels = parameters->ch_layout.nb_channels};
  } else if (status < 0) {
    return std::unexpected(status);
  } else {
    current_ = ShapeOfFrame();
    framePending_ = true;
  }
  if (!current_.Valid()) return std::unexpected(AVERROR_INVALIDDATA);
  audioOpened_ = true;
  return current_.Layout();
}

PcmShape FfmpegMediaReader::ShapeOfFrame() const {
  // FFmpeg's MP3 decoder stamps a frame with the sample rate of the frame
  // before it and updates the codec context right after decoding; the context
  // holds the rate of the frame just received.
  return {.sampleRate = codec_->sample_rate > 0 ? codec_->sample_rate : frame_->sample_rate,
          .channels = frame_->ch_layout.nb_channels};
}

int FfmpegMediaReader::ReceiveFrame() {
  for (;;) {
    const int status = avcodec_receive_frame(codec_.get(), frame_.get());
    if (status == AVERROR_INVALIDDATA) continue;  // a damaged frame is skipped
    if (status < 0) return status;
    if (frame_->nb_samples > 0) return 0;
    av_frame_unref(frame_.get());
  }
}

int FfmpegMediaReader::SendNextPacket() {
  if (flushed_) return AVERROR_EOF;
  while (!packetPending_) {
    const int status = av_read_frame(format_.get(), packet_.get());
    if (status == AVERROR_EOF) {
      flushed_ = true;
      const int flushing = avcodec_send_packet(codec_.get(), nullptr);
      return flushing == AVERROR_EOF ? 0 : flushing;
    }
    if (status < 0) return status;
    if (packet_->stream_index == selectedStream_) break;
    av_packet_unref(packet_.get());
  }
  packetPending_ = false;
  sentSeconds_ = PacketSeconds(*packet_);
  const int status = avcodec_send_packet(codec_.get(), packet_.get());
  av_packet_unref(packet_.get());
  // A packet that the decoder refuses as invalid data is passed over.
  return status == AVERROR_INVALIDDATA ? 0 : status;
}

int FfmpegMediaReader::ConvertFrame() {
  const int channels = frame_->ch_layout.nb_channels;
  const std::size_t bytes = static_cast<std::size_t>(frame_->nb_samples) * channels * 2;
  pcm_.resize(bytes);
  if (frame_->format == AV_SAMPLE_FMT_S16) {
    std::memcpy(pcm_.data(), frame_->extended_data[0], bytes);
    return 0;
  }

  const bool sameInput = resampler_ && resamplerFormat_ == frame_->format &&
                         resamplerRate_ == current_.sampleRate &&
                         av_channel_layout_compare(&resamplerLayout_, &frame_->ch_layout) == 0;
  if (!sameInput) {
    resampler_.reset();
    av_channel_layout_uninit(&resamplerLayout_);
    int status = av_channel_layout_copy(&resamplerLayout_, &frame_->ch_layout);
    if (status < 0) return status;
    // The converter needs a layout with an order; keep the channel count.
    AVChannelLayout layout{};
    if (resamplerLayout_.order == AV_CHANNEL_ORDER_UNSPEC) {
      av_channel_layout_default(&layout, channels);
    } else {
      status = av_channel_layout_copy(&layout, &resamplerLayout_);
      if (status < 0) return status;
    }
    SwrContext* raw = nullptr;
    // Same rate on both sides: only the sample format changes.
    status = swr_alloc_set_opts2(&raw, &layout, AV_SAMPLE_FMT_S16, current_.sampleRate, &layout,
                                 static_cast<AVSampleFormat>(frame_->format),
                                 current_.sampleRate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    resampler_.reset(raw);
    if (status < 0) return status;
    status = swr_init(resampler_.get());
    if (status < 0) {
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
  return 0;
}

int FfmpegMediaReader::HandFrame(FrameSink& sink) {
  const PcmShape shape = ShapeOfFrame();
  if (!shape.SameRateAndChannels(current_)) {
    if (!shape.Valid()) return AVERROR_INVALIDDATA;
    current_ = shape;
    if (sink.LayoutChanged(current_.Layout(), FrameSeconds()) == SinkAnswer::kStop) {
      av_frame_unref(frame_.get());
      return kSinkStopped;
    }
  }
  const double seconds = FrameSeconds();
  const int status = ConvertFrame();
  av_frame_unref(frame_.get());
  if (status < 0) return status;
  return sink.Frames(pcm_, seconds) == SinkAnswer::kStop ? kSinkStopped : 0;
}

std::expected<DecodeEnding, MediaError> FfmpegMediaReader::Decode(FrameSink& sink) {
  if (!audioOpened_ || decodeCalled_) return std::unexpected(AVERROR(EINVAL));
  decodeCalled_ = true;
  // Receive what the decoder has and send the next packet when it wants one,
  // until it has given its last frame after the null packet.
  for (;;) {
    int status = 0;
    if (framePending_) {
      framePending_ = false;  // the frame that the opening decoded
    } else {
      status = ReceiveFrame();
    }
    if (status == 0) {
      status = HandFrame(sink);
      if (status == kSinkStopped) return DecodeEnding::kStoppedBySink;
    } else if (status == AVERROR(EAGAIN)) {
      status = SendNextPacket();
    }
    if (status == AVERROR_EOF) return DecodeEnding::kEndOfStream;
    if (status < 0) return std::unexpected(status);
  }
}

// The program's only diagnostics are its own trace lines; FFmpeg's remarks
// about the files it reads would only confuse.
void SilenceFfmpeg() {
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
}

// Opens `source`, a path or a stream buffer.
template <typename Source>
MediaReaderOpening OpenReader(Source& source) {
  SilenceFfmpeg();
  auto opened = std::make_unique<FfmpegMediaReader>();
  const int status = opened->Open(source);
  if (status < 0) return std::unexpected(status);
  return opened;
}

}  // namespace

MediaReaderOpening OpenFfmpegMediaReader(const std::filesystem::path& path) {
  return OpenReader(path);
}

MediaReaderOpening OpenFfmpegMediaReader(std::streambuf& input) { return OpenReader(input); }

std::string FfmpegMediaReaderFactory::ErrorText(MediaError error) const {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  if (av_strerror(error, text, sizeof text) != 0) return "error " + std::to_string(error);
  return text;
}

}  // namespace os
