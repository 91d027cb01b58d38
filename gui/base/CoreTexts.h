#pragma once
// The core library's English texts shown in the windows (messages, sizes,
// counts, damage lines), in the user's language where a translation has them;
// unchanged otherwise, so English stays the core's own text.
#include <QString>
#include <string>

namespace vel::ui {

QString CoreText(const std::string& english);
QString CoreText(const QString& english);
// A value that may hold the user's data (a label, a name): only its counts and
// size units are translated ("512 bytes", "4 sectors"), never its words.
QString CoreValue(const std::string& english);

}  // namespace vel::ui
