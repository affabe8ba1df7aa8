#include "app/startup_check.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

namespace {

constexpr std::string_view kUsage =
    "Usage: sonvexa [--help | --version] [FILE]\n"
    "\n"
    "Opens the dialog that turns one song into a radar detector's user sound\n"
    "(usersound.dat, up to 30 s) or opening sound (opening.dat, up to 10 s),\n"
    "written into the usersound or opening folder of its SD card.\n"
    "FILE, an MP3, WAV, FLAC, M4A, MP4, AAC, Ogg, Opus, AIFF or WavPack file,\n"
    "is taken as if it had been dropped on the dialog.\n"
    "The dialog needs a display (X11 or Wayland); without one, use\n"
    "sonvexa-convert, the command-line converter.\n"
    "\n"
    "  -h, --help            show this help and exit\n"
    "      --version         show the version and exit\n"
    "\n"
    "Qt's own options are accepted too, for example -platform wayland.\n"
    "\n"
    "Exit status: 0 when the dialog was closed, 1 when there is no display,\n"
    "2 for an unknown option or more than one FILE.\n";

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Qt takes its platform plugin from -platform or QT_QPA_PLATFORM; without
// either, the X11 and Wayland plugins it tries need DISPLAY or WAYLAND_DISPLAY.
bool DisplayMayBeThere(int argc, char** argv) {
  if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM")) return true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "-platform" || argument == "--platform") return true;
  }
  return false;
}

// The converter installed next to this program, else its name for PATH to find.
std::string ConverterCommand() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path converter = self.parent_path() / "sonvexa-convert";
    if (std::filesystem::exists(converter, error)) return converter.string();
  }
  return "sonvexa-convert";
}

}  // namespace

std::optional<int> CheckBeforeQtStarts(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--") break;  // files follow, whatever their names
    if (argument == "-h" || argument == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (argument == "--version") {
      std::cout << "sonvexa " SONVEXA_VERSION "\n";
      return 0;
    }
  }
  if (!DisplayMayBeThere(argc, argv)) {
    // The same words as scripts/run, which checks this before it starts us.
    std::cerr << "No display found (DISPLAY is not set): the dialog cannot open here.\n"
              << "Use the command-line converter instead: " << ConverterCommand() << " --help\n";
    return 1;
  }
  return std::nullopt;
}
