/*
 * Holds the program's error presenter and its global description; a front end installs the
 * presenter, and ShowErrorDesc passes descriptions to it.
 */
#include "common/ErrorDesc.h"

#include <cstdio>

namespace vel {
namespace {
ErrorDescPresenter& Presenter() {
  static ErrorDescPresenter presenter;
  return presenter;
}
}  // namespace

void TErrorDesc::Reset() {
  Text.clear();
  Internal = false;
  Source = -1;
  Number = -1;
}

void TErrorDesc::SetError(const std::string& text, int source, int number, bool internal) {
  // Reset is virtual, so a derived class can clear its own fields here too.
  Reset();
  Text = text;
  Source = source;
  Number = number;
  Internal = internal;
}

std::string FormatErrorNumber(const TErrorDesc& d) {
  char text[32];
  // An unset -1 prints as FFFFFFFF, and two of them still fit.
  std::snprintf(text, sizeof text, "%.2X%.2X", static_cast<unsigned>(d.Source), static_cast<unsigned>(d.Number));
  return text;
}

void SetErrorDescPresenter(ErrorDescPresenter presenter) { Presenter() = std::move(presenter); }

void ShowErrorDesc(const TErrorDesc& d) {
  if (Presenter()) Presenter()(d);
}

TErrorDesc& GlobalErrorDesc() {
  static TErrorDesc desc;
  return desc;
}

}  // namespace vel
