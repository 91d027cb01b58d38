#pragma once
// An entry's name as a QString, straight from the form it is held in.
#include <QString>

#include "image/EntryName.h"

namespace vel::ui {

inline QString NameText(const EntryName& name) {
  if (name.IsNarrow()) return QString::fromLatin1(name.Narrow());
  const std::u16string_view units = name.Wide();
  return QString::fromUtf16(units.data(), qsizetype(units.size()));
}

}  // namespace vel::ui
