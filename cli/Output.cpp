#include "cli/Output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/Args.h"

namespace vel::cli {
namespace {

int g_outputError = 0;

}  // namespace

void WriteOutput(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) NoteOutputError(errno);
}

void NoteOutputError(int error) {
  if (!g_outputError) g_outputError = error ? error : EIO;
}

int FinishOutput(int code) {
  if (std::fflush(stdout) != 0) NoteOutputError(errno);
  if (!g_outputError) return code;
  PrintError(std::string("cannot write to standard output: ") + std::strerror(g_outputError));
  return code == ExitOk ? ExitFailed : code;
}

}  // namespace vel::cli
