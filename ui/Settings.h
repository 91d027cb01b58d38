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

// The same reads on another INI file (the legacy placement file).
int ReadIniInteger(const QString& file, const QString& section, const QString& name, int defaultValue);
bool ReadIniBool(const QString& file, const QString& section, const QString& name, bool defaultValue);

}  // namespace vel::ui
