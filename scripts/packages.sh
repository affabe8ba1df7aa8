# Debian packages, sourced by scripts/run, scripts/test and scripts/package.
BUILD_PACKAGES=(
  cmake ninja-build g++ pkg-config ccache
  libsoxr-dev libebur128-dev
  libaubio-dev libfftw3-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  libcurl4-openssl-dev ca-certificates
  libmount-dev
  libicu-dev
  qt6-base-dev
  # ▶'s sound server (PulseAudio, or PipeWire's pipewire-pulse)
  libpulse-dev
  qt6-wayland
  qt6-translations-l10n
  fonts-noto-cjk
  help2man
)
# What CPack's DEB generator runs: dpkg-shlibdeps, and file to find programs.
PACKAGING_PACKAGES=(
  dpkg-dev file
)
TEST_PACKAGES=(
  libgtest-dev libgmock-dev
  python3 openssl
  xvfb xdotool x11-utils imagemagick openbox iproute2
  strace
  dosfstools fusefat exfatprogs exfat-fuse
  # a card that does not keep what it is given, as a FUSE file system in Python
  python3-fusepy
  weston
  # clang 19: the first whose concepts level lets libstdc++ 12 offer std::expected.
  clang-19 libclang-rt-19-dev
  ffmpeg sox libsox-fmt-mp3 lame
  # arecord, whose WAV header to a pipe the streamed-WAV test reads
  alsa-utils
  # a sound server with a null sink, and numpy to align what it played
  pulseaudio pulseaudio-utils python3-numpy
  # what a screen reader reads in the real program (AT-SPI on a D-Bus
  # session), and the C library's texts in Japanese with the locale to say them
  dbus-bin dbus-daemon at-spi2-core python3-pyatspi gir1.2-atspi-2.0 libc-l10n locales
  "${PACKAGING_PACKAGES[@]}"
  lintian appstream desktop-file-utils man-db sudo qt6-wayland
)
