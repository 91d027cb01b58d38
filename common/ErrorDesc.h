#pragma once
// A failure the user must hear about: text, source group, number and internal flag.
#include <functional>
#include <string>

namespace vel {

class TErrorDesc {
public:
  TErrorDesc() { Reset(); }
  virtual ~TErrorDesc() = default;

  bool Internal = false;
  std::string Text;
  int Source = -1;  // 0 program frame (command line), 1 raw drive access
  int Number = -1;

  virtual void Reset();
  void SetError(const std::string& text, int source, int number, bool internal);
};

// Source and number as hexadecimal, at least two upper-case digits each: "0114".
std::string FormatErrorNumber(const TErrorDesc& d);

// The front end decides how a description is shown: the desktop program installs
// message boxes, the CLI a line on standard error.
using ErrorDescPresenter = std::function<void(const TErrorDesc&)>;
void SetErrorDescPresenter(ErrorDescPresenter presenter);
void ShowErrorDesc(const TErrorDesc& d);

// The one global description the command line parser reports through.
TErrorDesc& GlobalErrorDesc();

}  // namespace vel
