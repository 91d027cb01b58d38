#include "cli/Output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/Args.h"

namespace vel::cli {
namespace {

int g_outputError = 0;

void AppendEscapedAs(std::string_view text, std::string& out, bool backslash) {
  static const char kOctal[] = "01234567";
  std::size_t run = 0;  // start of the current run of bytes written as they are
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != 0x7F && (c != '\\' || !backslash) && c != 0xC2) continue;
    const bool c1 = c == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80;
    if (c == 0xC2 && !c1) continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    const char* named = nullptr;
    switch (c) {
      case '\\': named = "\\\\"; break;
      case '\a': named = "\\a"; break;
      case '\b': named = "\\b"; break;
      case '\t': named = "\\t"; break;
      case '\n': named = "\\n"; break;
      case '\v': named = "\\v"; break;
      case '\f': named = "\\f"; break;
      case '\r': named = "\\r"; break;
      default: break;
    }
    if (named) {
      out += named;
      continue;
    }
    const std::size_t bytes = c1 ? 2 : 1;
    for (std::size_t k = 0; k < bytes; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      out += '\\';
      out += kOctal[b >> 6];
      out += kOctal[(b >> 3) & 7];
      out += kOctal[b & 7];
    }
    i += bytes - 1;
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

}  // namespace

void AppendEscaped(std::string_view text, std::string& out) { AppendEscapedAs(text, out, true); }

void AppendControlsEscaped(std::string_view text, std::string& out) { AppendEscapedAs(text, out, false); }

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
