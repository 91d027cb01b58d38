#include "gui/base/Logging.h"

namespace vel::ui {

// Warnings show by default; debug and info only when a rule turns them on.
Q_LOGGING_CATEGORY(lcImage, "vellicor.image", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDrives, "vellicor.drives", QtWarningMsg)
Q_LOGGING_CATEGORY(lcExtract, "vellicor.extract", QtWarningMsg)
Q_LOGGING_CATEGORY(lcGui, "vellicor.gui", QtWarningMsg)

}  // namespace vel::ui
