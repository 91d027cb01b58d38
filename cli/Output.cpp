#include "cli/Output.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/Args.h"

namespace vel::cli {
namespace {

int g_outputError = 0;

// Per byte: 1 for the bytes that may need an escape (C0 controls, DEL, the lead
// byte of a C1 control), 2 for the backslash.
constexpr std::array<std::uint8_t, 256> kMayEscape = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[std::size_t(c)] = 1;
  t[0x7F] = t[0xC2] = 1;
  t['\\'] = 2;
  return t;
}();

// Whether none of eight bytes may need an escape (as kMayEscape tells), tested
// all at once: a byte below 0x20, or equal to DEL, 0xC2 or (backslash) '\\'.
bool EightPlain(std::uint64_t w, bool backslash) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHigh = 0x8080808080808080;
  const auto anyZero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  std::uint64_t found = ((w - kOnes * 0x20) & ~w & kHigh) | anyZero(w ^ (kOnes * 0x7F)) | anyZero(w ^ (kOnes * 0xC2));
  if (backslash) found |= anyZero(w ^ (kOnes * '\\'));
  return found == 0;
}

void AppendEscapedAs(std::string_view text, std::string& out, bool backslash) {
  static const char kOctal[] = "01234567";
  const std::uint8_t escapes = backslash ? 3 : 1;
  // Most names need no escape: eight bytes a step up to the first that may.
  std::size_t plain = 0;
  for (std::uint64_t w; plain + 8 <= text.size(); plain += 8) {
    std::memcpy(&w, text.data() + plain, 8);
    if (!EightPlain(w, backslash)) break;
  }
  std::size_t run = 0;  // start of the current run of bytes written as they are
  for (std::size_t i = plain; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((kMayEscape[c] & escapes) == 0) continue;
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
  // The first cause is kept, and an error number of 0 becomes EIO so that the failure still
  // counts.
  if (!g_outputError) g_outputError = error ? error : EIO;
}

int FinishOutput(int code) {
  // Buffered text may fail only when flushed, so the check comes after it.
  if (std::fflush(stdout) != 0) NoteOutputError(errno);
  if (!g_outputError) return code;
  PrintError(std::string("cannot write to standard output: ") + std::strerror(g_outputError));
  return code == ExitOk ? ExitFailed : code;
}

}  // namespace vel::cli
