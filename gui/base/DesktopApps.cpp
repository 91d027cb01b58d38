/*
 * Asks GIO which applications open a MIME type and launches one on a file. The listing runs three
 * GIO answers through Append, with one shared set of ids, so an application keeps the place where
 * it first came up. Both launch functions find their application and then go through LaunchWith.
 */
#include "gui/base/DesktopApps.h"

// GIO's headers use "signals" as a name, which Qt's headers may define as a macro.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <memory>
#include <set>

namespace vel::ui {
namespace {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using AppPtr = std::unique_ptr<GAppInfo, ObjectUnref>;

QString Text(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

// Takes a GList of GAppInfo (and the list) over.
void Append(GList* list, std::set<QString>& seen, std::vector<DesktopApplication>& out) {
  // Each node's reference goes to an AppPtr, so it is released on the skipping path too;
  // g_list_free then frees just the nodes.
  for (GList* node = list; node; node = node->next) {
    AppPtr app(G_APP_INFO(node->data));
    const QString id = Text(g_app_info_get_id(app.get()));
    if (id.isEmpty() || !g_app_info_should_show(app.get()) || !seen.insert(id).second) continue;
    QString icon;
    if (GIcon* gicon = g_app_info_get_icon(app.get())) {
      // The icon is borrowed from the application, but the string is ours to free and may be null,
      // which Text makes empty.
      gchar* name = g_icon_to_string(gicon);
      icon = Text(name);
      g_free(name);
    }
    out.push_back({id, Text(g_app_info_get_display_name(app.get())), icon});
  }
  g_list_free(list);
}

bool LaunchWith(GAppInfo* app, const QString& path, QString* error) {
  GFile* file = g_file_new_for_path(path.toUtf8().constData());
  // One node on the stack is enough: the launch takes over neither the list nor the file.
  GList files{file, nullptr, nullptr};
  GError* failure = nullptr;
  const bool started = g_app_info_launch(app, &files, nullptr, &failure);
  g_object_unref(file);
  if (failure) {
    if (error) *error = Text(failure->message);
    g_error_free(failure);
  }
  return started;
}

}  // namespace

std::vector<DesktopApplication> ApplicationsForType(const QString& mimeType) {
  const QByteArray type = mimeType.toUtf8();
  std::vector<DesktopApplication> apps;
  std::set<QString> seen;
  // GIO lists the recommended ones last used first; the default leads here.
  if (GAppInfo* preferred = g_app_info_get_default_for_type(type.constData(), FALSE))
    Append(g_list_prepend(nullptr, preferred), seen, apps);
  // With default A, recommended B, A and all A, B, C the result is A, B, C.
  Append(g_app_info_get_recommended_for_type(type.constData()), seen, apps);
  Append(g_app_info_get_all_for_type(type.constData()), seen, apps);
  return apps;
}

bool LaunchApplication(const QString& id, const QString& path, QString* error) {
  AppPtr app(G_APP_INFO(g_desktop_app_info_new(id.toUtf8().constData())));
  if (!app) {
    if (error) *error = QStringLiteral("No application %1").arg(id);
    return false;
  }
  return LaunchWith(app.get(), path, error);
}

bool LaunchDefaultApplication(const QString& path, const QString& mimeType, QString* error) {
  AppPtr app(g_app_info_get_default_for_type(mimeType.toUtf8().constData(), FALSE));
  // No default leaves error untouched, unlike a launch that GIO reports as failed.
  if (!app) return false;
  return LaunchWith(app.get(), path, error);
}

}  // namespace vel::ui
