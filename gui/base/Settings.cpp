#include "gui/base/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>
#include <optional>

#include "shell/XdgPlaces.h"

namespace vel::ui {
namespace {

// A section name may come with a leading "\"; the INI group is the bare name.
QString Key(const QString& section, const QString& name) {
  QString s = section;
  while (s.startsWith('\\') || s.startsWith('/')) s.remove(0, 1);
  return s + '/' + name;
}

// INI values read back as text; anything else (a list, a byte array) is the wrong type.
std::optional<QString> ReadText(const QString& file, const QString& key) {
  QSettings store(file, QSettings::IniFormat);
  if (store.status() != QSettings::NoError || !store.contains(key)) return std::nullopt;
  const QVariant v = store.value(key);
  if (v.typeId() != QMetaType::QString) return std::nullopt;
  return v.toString();
}

std::optional<int> ParseInteger(const QString& text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  return ok ? std::optional<int>(n) : std::nullopt;
}

// "true"/"false" as written here, or a number as the legacy file and older
// stores have it (any non-zero number is true).
std::optional<bool> ParseBool(const QString& text) {
  const QString t = text.trimmed().toLower();
  if (t == "true") return true;
  if (t == "false") return false;
  if (auto n = ParseInteger(t)) return *n != 0;
  return std::nullopt;
}

void Write(const QString& section, const QString& name, const QVariant& value) {
  // A lost write is not the caller's concern: nothing is reported.
  const QString file = SettingsFilePath();
  QDir().mkpath(QFileInfo(file).absolutePath());
  QSettings store(file, QSettings::IniFormat);
  if (!store.isWritable()) return;
  store.setValue(Key(section, name), value);
  store.sync();
}

}  // namespace

QString SettingsFilePath() {
  return QString::fromStdString(tqXdgPlaces::FromEnvironment().ConfigHome) + "/Vellicor/Vellicor.conf";
}

void WriteSettingString(const QString& section, const QString& name, const QString& text) {
  Write(section, name, text);
}
void WriteSettingInteger(const QString& section, const QString& name, int number) {
  Write(section, name, QString::number(number));
}
void WriteSettingBool(const QString& section, const QString& name, bool flag) {
  Write(section, name, flag ? QStringLiteral("true") : QStringLiteral("false"));
}

QString ReadSettingString(const QString& section, const QString& name, const QString& defaultValue) {
  return ReadText(SettingsFilePath(), Key(section, name)).value_or(defaultValue);
}

int ReadSettingInteger(const QString& section, const QString& name, int defaultValue) {
  return ReadIniInteger(SettingsFilePath(), section, name, defaultValue);
}

bool ReadSettingBool(const QString& section, const QString& name, bool defaultValue) {
  return ReadIniBool(SettingsFilePath(), section, name, defaultValue);
}

void DeleteSetting(const QString& section, const QString& name) {
  QSettings store(SettingsFilePath(), QSettings::IniFormat);
  const QString key = Key(section, name);
  if (!store.contains(key)) return;
  store.remove(key);
  store.sync();
}

int ReadIniInteger(const QString& file, const QString& section, const QString& name, int defaultValue) {
  const auto text = ReadText(file, Key(section, name));
  if (!text) return defaultValue;
  return ParseInteger(*text).value_or(defaultValue);
}

bool ReadIniBool(const QString& file, const QString& section, const QString& name, bool defaultValue) {
  const auto text = ReadText(file, Key(section, name));
  if (!text) return defaultValue;
  return ParseBool(*text).value_or(defaultValue);
}

}  // namespace vel::ui
