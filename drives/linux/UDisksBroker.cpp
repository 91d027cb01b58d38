/*
 * Gets a descriptor for a block device from UDisks2 over the system bus and checks it before
 * handing it on. tqUDisksBroker resolves the path to a bus object, asks for that object to be
 * opened, and compares the descriptor received with the device first picked. tqGioUDisksBus makes
 * both calls through GIO functions looked up at run time; it connects on first use and remembers a
 * failed connection. Errors travel as D-Bus names in Reply, are sorted into Missing, Refused or
 * Failed, and NoAccessMessage words that outcome for the user.
 */
#include "drives/linux/UDisksBroker.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vel {
namespace {

constexpr const char* kService = "org.freedesktop.UDisks2";
constexpr const char* kNoServer = "org.freedesktop.DBus.Error.NoServer";
// A password typed into polkit's dialog takes a person's time; a call that may
// not ask gets D-Bus's usual 25 seconds.
constexpr int kInteractiveTimeoutMs = 5 * 60 * 1000;

// The GIO calls the bus needs. GIO is loaded on the first call, not at start: only
// a drive the user may not open needs the bus, and GIO with the eight libraries
// it brings would otherwise cost every run of the command line its start-up time.
// clang-format off
#define VEL_GIO_CALLS(X) \
  X(g_bus_get_sync) \
  X(g_dbus_connection_call_sync) \
  X(g_dbus_connection_call_with_unix_fd_list_sync) \
  X(g_dbus_error_get_remote_error) \
  X(g_dbus_error_strip_remote_error) \
  X(g_error_free) \
  X(g_free) \
  X(g_io_error_quark) \
  X(g_object_unref) \
  X(g_unix_fd_list_get) \
  X(g_variant_builder_add) \
  X(g_variant_builder_init) \
  X(g_variant_get) \
  X(g_variant_iter_free) \
  X(g_variant_iter_next) \
  X(g_variant_new) \
  X(g_variant_new_boolean) \
  X(g_variant_new_int32) \
  X(g_variant_new_string) \
  X(g_variant_unref)
// clang-format on

struct GioCalls {
// Each pointer takes its type from the GIO header, so calls through the table are checked by the
// compiler although the functions are found at run time. The fields and the loading below expand
// the same list, so a function added there gets both.
#define VEL_GIO_FIELD(name) decltype(&::name) name = nullptr;
  VEL_GIO_CALLS(VEL_GIO_FIELD)
#undef VEL_GIO_FIELD
};

// None when GIO cannot be loaded.
const GioCalls* Gio() {
  // The initializer runs once, even with several threads, and its result is kept, a failure
  // included. The library is not closed after a successful load, because the pointers must stay
  // valid until the process ends.
  static const GioCalls* const calls = []() -> const GioCalls* {
    void* library = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static GioCalls loaded;
    bool complete = true;
#define VEL_GIO_LOAD(name)                                                    \
  loaded.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name)); \
  complete = complete && loaded.name;
    // One missing symbol makes the whole table count as absent, so callers need not test single
    // pointers.
    VEL_GIO_CALLS(VEL_GIO_LOAD)
#undef VEL_GIO_LOAD
    return complete ? &loaded : nullptr;
  }();
  return calls;
}

// G_VARIANT_TYPE without the checking call into GLib.
const GVariantType* VariantType(const char* text) { return reinterpret_cast<const GVariantType*>(text); }

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Names of the answers that mean "nobody to ask" and "asked, and told no".
TBrokerOutcome OutcomeOfError(const std::string& name) {
  // kNoServer is also the name given to a GIO that cannot be loaded and to local errors without a
  // D-Bus name, so those count as Missing too.
  if (name == kNoServer || name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
      name == "org.freedesktop.DBus.Error.NameHasNoOwner" || name == "org.freedesktop.DBus.Error.FileNotFound" ||
      name == "org.freedesktop.DBus.Error.UnknownMethod" || name == "org.freedesktop.DBus.Error.UnknownObject" ||
      StartsWith(name, "org.freedesktop.DBus.Error.Spawn"))
    return TBrokerOutcome::Missing;
  // The prefix also takes in the longer names of UDisks2, such as NotAuthorizedCanObtain and
  // NotAuthorizedDismissed.
  if (StartsWith(name, "org.freedesktop.UDisks2.Error.NotAuthorized") ||
      name == "org.freedesktop.DBus.Error.AccessDenied" ||
      name == "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired")
    return TBrokerOutcome::Refused;
  return TBrokerOutcome::Failed;
}

class tqGioUDisksBus : public tqUDisksBus {
public:
  ~tqGioUDisksBus() override {
    // m_bus is set only after m_gio, so the table is there whenever a connection is.
    if (m_bus) m_gio->g_object_unref(m_bus);
  }

  Reply ResolveDevice(const std::string& path) override {
    if (!Connected()) return m_connectError;
    GVariantBuilder options;
    m_gio->g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    // The new string is a floating reference that the builder takes over, so it is not released
    // here.
    m_gio->g_variant_builder_add(&options, "{sv}", "path", m_gio->g_variant_new_string(path.c_str()));
    GError* error = nullptr;
    // g_variant_new uses up the builder, and the call uses up the floating parameters. The null
    // pointer stands for an empty second dictionary, and -1 for the default timeout. Naming the
    // reply type makes GIO turn a reply of another shape into an error, so the unpacking below can
    // rely on it.
    GVariant* result = m_gio->g_dbus_connection_call_sync(
        m_bus, kService, "/org/freedesktop/UDisks2/Manager", "org.freedesktop.UDisks2.Manager", "ResolveDevice",
        m_gio->g_variant_new("(a{sv}a{sv})", &options, nullptr), VariantType("(ao)"), G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, &error);
    if (!result) return Take(error);
    Reply reply;
    GVariantIter* objects = nullptr;
    m_gio->g_variant_get(result, "(ao)", &objects);
    const gchar* object = nullptr;
    // Only the first object is used. The "&o" format borrows the string from the reply, so it is
    // copied into ObjectPath before the reply is released. An empty list leaves both ObjectPath
    // and ErrorName empty, which the broker reports as an unknown device.
    if (m_gio->g_variant_iter_next(objects, "&o", &object)) reply.ObjectPath = object;
    m_gio->g_variant_iter_free(objects);
    m_gio->g_variant_unref(result);
    return reply;
  }

  Reply OpenDevice(const std::string& objectPath, const std::string& mode, bool interactive) override {
    if (!Connected()) return m_connectError;
    GVariantBuilder options;
    m_gio->g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    // Whether a password may be asked for is said twice: here as an option for UDisks2, and below
    // as a flag on the message itself. The longer timeout goes with the same choice.
    m_gio->g_variant_builder_add(&options, "{sv}", "auth.no_user_interaction",
                                 m_gio->g_variant_new_boolean(!interactive));
    // A drive opened for writing is held exclusively for the whole write.
    if (mode == "rw") m_gio->g_variant_builder_add(&options, "{sv}", "flags", m_gio->g_variant_new_int32(O_EXCL));
    GError* error = nullptr;
    GUnixFDList* descriptors = nullptr;
    GVariant* result = m_gio->g_dbus_connection_call_with_unix_fd_list_sync(
        m_bus, kService, objectPath.c_str(), "org.freedesktop.UDisks2.Block", "OpenDevice",
        m_gio->g_variant_new("(sa{sv})", mode.c_str(), &options), VariantType("(h)"),
        interactive ? G_DBUS_CALL_FLAGS_ALLOW_INTERACTIVE_AUTHORIZATION : G_DBUS_CALL_FLAGS_NONE,
        interactive ? kInteractiveTimeoutMs : -1, nullptr, &descriptors, nullptr, &error);
    if (!result) return Take(error);
    Reply reply;
    // The "h" in the reply is an index into the descriptor list sent beside it, not a descriptor.
    gint32 index = -1;
    m_gio->g_variant_get(result, "(h)", &index);
    m_gio->g_variant_unref(result);
    if (descriptors) {
      reply.Descriptor = m_gio->g_unix_fd_list_get(descriptors, index, &error);  // a copy of ours to keep
      if (reply.Descriptor < 0) reply = Take(error);
      // Releasing the list closes the descriptors it still holds; the copy taken above is not
      // affected.
      m_gio->g_object_unref(descriptors);
    }
    // A reply that succeeded but brought no descriptor list gets an error name here; without one
    // the broker would take -1 for an opened device. OutcomeOfError turns this name into Failed.
    if (reply.Descriptor < 0 && reply.ErrorName.empty())
      reply.ErrorName = "org.freedesktop.DBus.Error.InvalidArgs", reply.ErrorMessage = "no descriptor in the reply";
    return reply;
  }

private:
  // The bus is reached on the first call: most runs never need it.
  bool Connected() {
    // An error name already set skips both steps, so a failed connection is not tried again by
    // this object. When GIO is absent, the name set here also keeps the second step from using a
    // null m_gio.
    if (!m_bus && m_connectError.ErrorName.empty() && !(m_gio = Gio())) {
      m_connectError.ErrorName = kNoServer;
      m_connectError.ErrorMessage = "GIO (libgio-2.0.so.0) cannot be loaded";
    }
    if (!m_bus && m_connectError.ErrorName.empty()) {
      GError* error = nullptr;
      // This returns a reference that belongs to the caller; the destructor gives it back.
      m_bus = m_gio->g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
      if (!m_bus) m_connectError = Take(error);
    }
    return m_bus != nullptr;
  }

  // Turns a GError into a Reply and frees it, so the caller must not use the error afterwards. A
  // null error is accepted and gives the NoServer name with no message.
  Reply Take(GError* error) const {
    Reply reply;
    reply.ErrorName = kNoServer;
    if (!error) return reply;
    // Only an error sent by the other side carries a D-Bus name. Stripping removes the prefix GIO
    // puts before the text: "GDBus.Error:org.freedesktop.DBus.Error.AccessDenied: no" becomes
    // "no".
    if (gchar* remote = m_gio->g_dbus_error_get_remote_error(error)) {
      reply.ErrorName = remote;
      m_gio->g_free(remote);
      m_gio->g_dbus_error_strip_remote_error(error);
    } else if (error->domain == m_gio->g_io_error_quark() && error->code == G_IO_ERROR_TIMED_OUT) {
      // Keeping NoServer here would report a slow answer as a service that is not running; the
      // Timeout name falls through to Failed.
      reply.ErrorName = "org.freedesktop.DBus.Error.Timeout";
    }
    reply.ErrorMessage = error->message ? error->message : "";
    m_gio->g_error_free(error);
    return reply;
  }

  const GioCalls* m_gio = nullptr;  // set with the bus
  GDBusConnection* m_bus = nullptr;
  Reply m_connectError;
};

class tqUDisksBroker : public tqDeviceBroker {
public:
  tqUDisksBroker(std::unique_ptr<tqUDisksBus> bus, bool interactive)
      : m_bus(std::move(bus)), m_interactive(interactive) {}

  tqBrokerResult OpenDevice(const std::string& path, bool write) override {
    struct stat picked {};
    // stat follows symbolic links, so a link to a drive is accepted and st_rdev is that of the
    // drive itself.
    if (::stat(path.c_str(), &picked) != 0 || !S_ISBLK(picked.st_mode))
      return {TBrokerOutcome::Failed, -1, path + " is not a block device"};
    const tqUDisksBus::Reply object = m_bus->ResolveDevice(path);
    if (!object.ErrorName.empty()) return Refusal(object);
    if (object.ObjectPath.empty()) return {TBrokerOutcome::Failed, -1, "the disk service does not know " + path};
    const tqUDisksBus::Reply opened = m_bus->OpenDevice(object.ObjectPath, write ? "rw" : "r", m_interactive);
    if (!opened.ErrorName.empty()) return Refusal(opened);
    // Whatever comes over the bus is checked: the device picked, and nothing else.
    struct stat got {};
    // st_rdev holds the major and minor numbers, which identify the device whatever path it was
    // opened by.
    if (::fstat(opened.Descriptor, &got) != 0 || !S_ISBLK(got.st_mode) || got.st_rdev != picked.st_rdev) {
      ::close(opened.Descriptor);
      return {TBrokerOutcome::Failed, -1, "the disk service handed over another file than " + path};
    }
    // The access asked for, and no more: a read-only capture never holds a writable descriptor.
    const int flags = ::fcntl(opened.Descriptor, F_GETFL);
    // The mask drops other open flags such as O_NONBLOCK. O_RDONLY is 0, so the access mode has to
    // be compared as a whole and cannot be tested as a bit.
    if (flags < 0 || (flags & O_ACCMODE) != (write ? O_RDWR : O_RDONLY)) {
      ::close(opened.Descriptor);
      return {TBrokerOutcome::Failed, -1, "the disk service opened " + path + " with other access than asked"};
    }
    ::fcntl(opened.Descriptor, F_SETFD, FD_CLOEXEC);
    // From here the descriptor belongs to the caller; each earlier return after a successful open
    // has closed it.
    return {TBrokerOutcome::Opened, opened.Descriptor, {}};
  }

private:
  static tqBrokerResult Refusal(const tqUDisksBus::Reply& reply) {
    // A bus may send an error together with a descriptor; it is closed here because the result
    // carries -1.
    if (reply.Descriptor >= 0) ::close(reply.Descriptor);
    return {OutcomeOfError(reply.ErrorName), -1, reply.ErrorMessage};
  }

  std::unique_ptr<tqUDisksBus> m_bus;
  bool m_interactive;
};

}  // namespace

std::unique_ptr<tqUDisksBus> SystemBusUDisks() { return std::make_unique<tqGioUDisksBus>(); }

std::unique_ptr<tqDeviceBroker> UDisksBroker(std::unique_ptr<tqUDisksBus> bus, bool interactive) {
  return std::make_unique<tqUDisksBroker>(std::move(bus), interactive);
}

std::string NoAccessMessage(const std::string& device, const tqBrokerResult* result) {
  std::string text = "You may not open drive " + device + ".";
  // Reads through result, so it may be called only in the branches after the null test. "Not
  // authorized" becomes ": Not authorized.", a message that already ends in a full stop gets no
  // second one, and an empty one leaves just the full stop.
  const auto reason = [result] {
    return result->Message.empty() ? std::string(".")
                                   : ": " + result->Message + (result->Message.back() == '.' ? "" : ".");
  };
  if (!result) {
    text += " The disk service (UDisks2) was not asked; asked, it opens a drive for a user that polkit allows.";
  } else if (result->Outcome == TBrokerOutcome::Missing) {
    text += " The disk service (UDisks2), which opens a drive for a user that polkit allows, is not running.";
  } else if (result->Outcome == TBrokerOutcome::Refused) {
    text += " The disk service (UDisks2) refused to open it" + reason() +
            " Polkit allows it after an administrator's password, or by a polkit rule for your user.";
  } else {
    text += " The disk service (UDisks2) could not open it" + reason();
  }
  return text +
         " Otherwise reading or writing a whole drive needs membership of the \"disk\" group (which reaches "
         "every disk), or running as root.";
}

}  // namespace vel
