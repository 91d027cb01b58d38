#pragma once
// Entry dates as the windows show them, in the user's locale: the file list and
// File Properties write a date the same way.
#include <QString>

#include "common/DateTime.h"

namespace vel::ui {

// Short date and short time, as the file list's Modified column has them.
QString ListDateTime(TDateTime value);
// The list's date with the time to the second; the date alone at exactly midnight.
QString PropertiesDateTime(TDateTime value);

}  // namespace vel::ui
