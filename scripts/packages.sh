# Debian packages, sourced by scripts/run and scripts/test.
BUILD_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libsoxr-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  libcurl4-openssl-dev ca-certificates
  qt6-base-dev
  qt6-wayland
  qt6-translations-l10n
  fonts-noto-cjk
)
TEST_PACKAGES=(
  libgtest-dev libgmock-dev
  python3 openssl
  xvfb xdotool imagemagick
  weston
  clang libclang-rt-14-dev
)
