#pragma once
// The settings store: one INI file per user ($XDG_CONFIG_HOME/Vellicor/Vellicor.conf)
// with the sections Configuration, Last, Extract and Batch. Every call opens the
// file for one value; nothing is cached. Reads fall back to the default on a
// missing value or one of the wrong type; writes never fail towards the caller.
#include <QString>

namespace vel::ui {

// The file the store uses now (follows $XDG_CONFIG_HOME on every call).
QString SettingsFilePath();

void WriteSettingString(const QString& section, const QString& name, const QString& text);
void WriteSettingInteger(const QString& section, const QString& name, int number);
void WriteSettingBool(const QString& section, const QString& name, bool flag);

QString ReadSettingString(const QString& section, const QString& name, const QString& defaultValue);
int ReadSettingInteger(const QString& section, const QString& name, int defaultValue);
bool ReadSettingBool(const QString& section, const QString& name, bool defaultValue);

void DeleteSetting(const QString& section, const QString& name);

// A value's section and name, written once for every place that reads or writes it.
struct SettingKey {
  const char* Section;
  const char* Name;
};
namespace key {
constexpr SettingKey ListViewStyle{"Configuration", "ListViewStyle"};
constexpr SettingKey ShowFolders{"Configuration", "ShowFolders"};
constexpr SettingKey TreeWidth{"Configuration", "TreeWidth"};
constexpr SettingKey WndLeft{"Configuration", "WndLeft"};
constexpr SettingKey WndTop{"Configuration", "WndTop"};
constexpr SettingKey WndWidth{"Configuration", "WndWidth"};
constexpr SettingKey WndHeight{"Configuration", "WndHeight"};
constexpr SettingKey Maximize{"Configuration", "Maximize"};
constexpr SettingKey LastFolder{"Last", "LastFolder"};
constexpr SettingKey LastFilter{"Last", "LastFilter"};
constexpr SettingKey PreserveFileDate{"Extract", "PreserveFileDate"};
constexpr SettingKey FilterIndex{"Extract", "FilterIndex"};
constexpr SettingKey VerifyWrites{"Write", "VerifyWrites"};
constexpr SettingKey WriteFolder{"Write", "LastFolder"};
// A capture keeps IMAGE.map beside its image, and reads its bad sectors again Retries times.
constexpr SettingKey SaveCaptureMap{"Capture", "SaveMap"};
constexpr SettingKey CaptureRetries{"Capture", "Retries"};
}  // namespace key

inline void WriteSettingString(SettingKey k, const QString& text) { WriteSettingString(k.Section, k.Name, text); }
inline void WriteSettingInteger(SettingKey k, int number) { WriteSettingInteger(k.Section, k.Name, number); }
inline void WriteSettingBool(SettingKey k, bool flag) { WriteSettingBool(k.Section, k.Name, flag); }
inline QString ReadSettingString(SettingKey k, const QString& defaultValue) {
  return ReadSettingString(k.Section, k.Name, defaultValue);
}
inline int ReadSettingInteger(SettingKey k, int defaultValue) {
  return ReadSettingInteger(k.Section, k.Name, defaultValue);
}
inline bool ReadSettingBool(SettingKey k, bool defaultValue) {
  return ReadSettingBool(k.Section, k.Name, defaultValue);
}

// The same reads on another INI file (the legacy placement file).
int ReadIniInteger(const QString& file, const QString& section, const QString& name, int defaultValue);
bool ReadIniBool(const QString& file, const QString& section, const QString& name, bool defaultValue);

}  // namespace vel::ui
