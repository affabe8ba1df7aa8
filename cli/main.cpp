// sonvexa-convert: the dialog's conversion, from the command line.
#include <csignal>
#include <iostream>
#include <variant>

#include "cli/command_line.h"
#include "cli/command_run.h"
#include "cli/list_models.h"
#include "convert/request.h"
#include "os/files/output_file.h"
#include "os/network/fetch.h"
#include "os/network/network_links.h"
#include "os/sound/media_reader_ffmpeg.h"
#include "os/sound/resampler_soxr.h"
#include "productlist/product_list_download.h"

int main(int argc, char** argv) {
  os::OpenNullWhereStandardErrorIsClosed();
  const bool standardOutputOpen = os::OpenNullWhereStandardOutputIsClosed();
  // Past the file-size limit a write then fails and is reported like a full
  // card, instead of the signal ending the process with a temporary file left.
  std::signal(SIGXFSZ, SIG_IGN);
  const CommandLine commandLine = ParseCommandLine(argc, argv);
  if (const auto* error = std::get_if<UsageError>(&commandLine)) {
    return ReportUsageError(error->message);
  }
  if (std::holds_alternative<HelpRequest>(commandLine)) {
    std::cout << UsageText();
    return kExitWritten;
  }
  if (std::holds_alternative<VersionRequest>(commandLine)) {
    std::cout << "sonvexa-convert " SONVEXA_VERSION "\n";
    return kExitWritten;
  }
  if (std::holds_alternative<ListModelsRequest>(commandLine)) {
    const os::http::CurlLibrary curl;
    const os::http::InterfaceLinks networkLinks;
    return ListModels(MakersProductListServer(networkLinks), std::cout, std::cerr);
  }
  os::SoxrResamplerFactory resamplers;
  os::FfmpegMediaReaderFactory mediaReaders;
  return RunConvertCommandLine(std::get<ConvertOptions>(commandLine),
                               {.resamplers = resamplers, .mediaReaders = mediaReaders},
                               standardOutputOpen);
}
