#pragma once
// The program's logging categories, quiet unless asked for, so a bug report can
// carry a log: QT_LOGGING_RULES="vellicor.*=true" vellicor ... 2>log.txt
#include <QLoggingCategory>

namespace vel::ui {

Q_DECLARE_LOGGING_CATEGORY(lcImage)    // "vellicor.image": opening images, views, partitions
Q_DECLARE_LOGGING_CATEGORY(lcDrives)   // "vellicor.drives": capturing and writing drives
Q_DECLARE_LOGGING_CATEGORY(lcExtract)  // "vellicor.extract": extraction and its failures
Q_DECLARE_LOGGING_CATEGORY(lcGui)      // "vellicor.gui": windows, closing, signals

}  // namespace vel::ui
