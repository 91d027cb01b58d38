/*
 * Turns an entry's TDateTime into display text: ToQDateTime carries it over to Qt's date and time,
 * and QLocale's default locale does the formatting.
 */
#include "gui/base/DateText.h"

#include <QDateTime>
#include <QLocale>

namespace vel::ui {
namespace {

QDateTime ToQDateTime(TDateTime value) {
  const DateTimeParts p = DecodeDateTime(value);
  return {QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second)};
}

}  // namespace

QString ListDateTime(TDateTime value) {
  const QDateTime when = ToQDateTime(value);
  const QLocale locale;
  return locale.toString(when.date(), QLocale::ShortFormat) + ' ' + locale.toString(when.time(), QLocale::ShortFormat);
}

QString PropertiesDateTime(TDateTime value) {
  const QDateTime when = ToQDateTime(value);
  const QLocale locale;
  const QString date = locale.toString(when.date(), QLocale::ShortFormat);
  if (when.time() == QTime(0, 0)) return date;
  // The long time format without its time zone: entry dates carry none.
  QString format = locale.timeFormat(QLocale::LongFormat);
  // Taking out the zone letter can leave a blank at the end, as "HH:mm:ss t" becomes "HH:mm:ss ",
  // hence the trimming below.
  format.remove(QLatin1Char('t'));
  return date + ' ' + locale.toString(when.time(), format.trimmed());
}

}  // namespace vel::ui
