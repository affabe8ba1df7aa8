/*
 * Picks the process-wide format converter: the installed one when set, else a soxr converter
 * created on first use and kept for the process.
 */
#include "platform/format_converter.h"

#include "platform/format_converter_soxr.h"

namespace platform {
namespace {

FormatConverter* g_installed = nullptr;

FormatConverter& SoxrService() {
  static SoxrFormatConverter soxr;
  return soxr;
}

}  // namespace

FormatConverter& CurrentFormatConverter() {
  return g_installed ? *g_installed : SoxrService();
}

void InstallFormatConverter(FormatConverter* service) { g_installed = service; }

}  // namespace platform
