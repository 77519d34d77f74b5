// libsecret comes before anything else: its GLib headers must not meet Qt's keyword macros.
#include <libsecret/secret.h>

#include "platform/credentials.h"
#include "platform/platform_error.h"
#include "platform/shared_library.h"

#include <cstring>
#include <string>
#include <variant>

namespace platform {
namespace {

// The functions of libsecret, GIO and GObject a look-up calls. libsecret (which brings the other
// two) is opened at the first look-up: most starts never look up a key, and the libraries linked
// in would cost every start their loading and about a megabyte of memory. GLib's own functions are
// called directly: Qt loads GLib in any case. The cast macros of the headers call into GObject, so
// the code below casts plainly.
#define VANTOREL_LIBSECRET_CALLS(CALL)                                                                                 \
    CALL(g_bus_get)                                                                                                    \
    CALL(g_bus_get_finish)                                                                                             \
    CALL(g_cancellable_cancel)                                                                                         \
    CALL(g_cancellable_new)                                                                                            \
    CALL(g_dbus_error_quark)                                                                                           \
    CALL(g_dbus_error_strip_remote_error)                                                                              \
    CALL(g_io_error_quark)                                                                                             \
    CALL(g_object_unref)                                                                                               \
    CALL(secret_attributes_build)                                                                                      \
    CALL(secret_item_get_locked)                                                                                       \
    CALL(secret_item_get_secret)                                                                                       \
    CALL(secret_service_get_type)                                                                                      \
    CALL(secret_service_open)                                                                                          \
    CALL(secret_service_open_finish)                                                                                   \
    CALL(secret_service_search)                                                                                        \
    CALL(secret_service_search_finish)                                                                                 \
    CALL(secret_value_get)                                                                                             \
    CALL(secret_value_unref)

struct Libsecret {
#define VANTOREL_LIBSECRET_MEMBER(name) decltype(&::name) name = nullptr;
    VANTOREL_LIBSECRET_CALLS(VANTOREL_LIBSECRET_MEMBER)
#undef VANTOREL_LIBSECRET_MEMBER
};

std::variant<Libsecret, std::string> open_libsecret() {
    try {
        const SharedLibrary library("libsecret-1.so.0");
        Libsecret calls;
#define VANTOREL_LIBSECRET_LOOKUP(name) library.look_up(calls.name, #name);
        VANTOREL_LIBSECRET_CALLS(VANTOREL_LIBSECRET_LOOKUP)
#undef VANTOREL_LIBSECRET_LOOKUP
        return calls;
    } catch (const PlatformError& error) {
        return std::string(error.what());
    }
}

// Throws PlatformError when the library cannot be opened (each time it is asked for).
const Libsecret& libsecret() {
    static const std::variant<Libsecret, std::string> opened = open_libsecret();
    if (const std::string* failure = std::get_if<std::string>(&opened))
        throw PlatformError(0, *failure);
    return std::get<Libsecret>(opened);
}

// How long one look-up may take in all: an unlock prompt nobody answers, or a Secret Service that
// is slow to start or never replies, must not hold the window. A look-up that runs past the wait
// gives no answer; its pending calls are cancelled and given a short grace period to wind down.
constexpr guint LOOKUP_WAIT_MS = 900;
constexpr guint CANCEL_GRACE_MS = 200;

// The schema secret-tool and the common keyring libraries use for plain attribute look-ups. The
// schema name itself is not matched, so items stored under any schema with these attributes count.
const SecretSchema* generic_schema() {
    static const SecretSchema schema = [] {
        SecretSchema s;
        std::memset(&s, 0, sizeof s);
        s.name = "org.freedesktop.Secret.Generic";
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"username", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// One look-up in flight. Lives on the heap: when the service does not even react to the
// cancellation in time the look-up is abandoned, and its callbacks, which can then never run
// (nobody iterates the private context again), must not point into a finished stack frame. It
// carries the library's functions, opened before it is made: its callbacks run inside GLib, which
// no exception may cross.
struct Lookup {
    explicit Lookup(const Libsecret& library) : calls(library) {}

    enum class State {
        pending,  // no answer yet
        answered, // the store said what it holds: `secret`, or no entry
        no_store, // there is no Secret Service to ask
        failed,   // the store gave no answer; `failure` says why
    };

    const Libsecret& calls;
    GCancellable* cancellable = nullptr;
    GDBusConnection* bus = nullptr;
    SecretService* service = nullptr;
    GHashTable* attributes = nullptr;
    State state = State::pending;
    std::optional<std::string> secret;
    std::string failure;

    bool finished() const { return state != State::pending; }

    ~Lookup() {
        if (attributes)
            g_hash_table_unref(attributes);
        if (service)
            calls.g_object_unref(service);
        if (bus)
            calls.g_object_unref(bus);
        if (cancellable)
            calls.g_object_unref(cancellable);
    }
};

// Settles a look-up whose step failed. Only the bus saying that nobody owns the Secret Service's
// name and none can be started means there is no store; anything else leaves open what the store
// holds.
void settle_with_error(Lookup& lookup, GError* error) {
    const Libsecret& calls = lookup.calls;
    const GQuark dbus_error = calls.g_dbus_error_quark();
    if (g_error_matches(error, dbus_error, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(error, dbus_error, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
        lookup.state = Lookup::State::no_store;
    } else {
        calls.g_dbus_error_strip_remote_error(error);
        lookup.state = Lookup::State::failed;
        lookup.failure = std::string("the Secret Service failed: ") + error->message;
    }
    g_error_free(error);
}

void on_searched(GObject* source, GAsyncResult* result, gpointer data) {
    auto* lookup = static_cast<Lookup*>(data);
    const Libsecret& calls = lookup->calls;
    GError* error = nullptr;
    GList* items = calls.secret_service_search_finish(reinterpret_cast<SecretService*>(source), result, &error);
    if (error) {
        g_list_free_full(items, calls.g_object_unref);
        settle_with_error(*lookup, error);
        return;
    }
    // Only an unlocked item with its secret loaded gives the key; locked items are never unlocked
    // here. An entry that is there but gives no secret is no answer: its key may be the one in use.
    bool locked = false;
    for (GList* node = items; node != nullptr && !lookup->secret; node = node->next) {
        auto* item = static_cast<SecretItem*>(node->data);
        if (calls.secret_item_get_locked(item)) {
            locked = true;
            continue;
        }
        SecretValue* value = calls.secret_item_get_secret(item);
        if (value == nullptr)
            continue;
        gsize length = 0;
        const gchar* bytes = calls.secret_value_get(value, &length);
        if (bytes != nullptr)
            lookup->secret = std::string(bytes, length);
        calls.secret_value_unref(value);
    }
    const bool has_items = items != nullptr;
    g_list_free_full(items, calls.g_object_unref);
    if (has_items && !lookup->secret) {
        lookup->state = Lookup::State::failed;
        lookup->failure = locked ? "the Secret Service keeps the entry locked" : "the Secret Service gave no secret";
        return;
    }
    lookup->state = Lookup::State::answered;
}

void on_opened(GObject*, GAsyncResult* result, gpointer data) {
    auto* lookup = static_cast<Lookup*>(data);
    const Libsecret& calls = lookup->calls;
    GError* error = nullptr;
    lookup->service = calls.secret_service_open_finish(result, &error);
    if (error || lookup->service == nullptr) {
        if (!error)
            error = g_error_new_literal(calls.g_io_error_quark(), G_IO_ERROR_FAILED, "no service object");
        settle_with_error(*lookup, error);
        return;
    }
    // No SECRET_SEARCH_UNLOCK: a locked collection would raise a prompt that may never be answered.
    calls.secret_service_search(lookup->service, generic_schema(), lookup->attributes,
                                SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), lookup->cancellable,
                                on_searched, lookup);
}

// The session bus comes first: without one there is no store at all.
void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    auto* lookup = static_cast<Lookup*>(data);
    const Libsecret& calls = lookup->calls;
    GError* error = nullptr;
    lookup->bus = calls.g_bus_get_finish(result, &error);
    if (error || lookup->bus == nullptr) {
        lookup->state = g_error_matches(error, calls.g_io_error_quark(), G_IO_ERROR_CANCELLED)
                            ? Lookup::State::failed
                            : Lookup::State::no_store;
        lookup->failure = "the session bus did not answer";
        if (error)
            g_error_free(error);
        return;
    }
    // A service object of our own for each look-up (not libsecret's shared one), so that its
    // D-Bus subscriptions go with it and no state is kept between calls.
    calls.secret_service_open(calls.secret_service_get_type(), nullptr, SECRET_SERVICE_NONE, lookup->cancellable,
                              on_opened, lookup);
}

gboolean on_deadline(gpointer flag) {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
}

// Iterates the context until the look-up finishes or the time is up; true when it finished.
bool run_until_finished(GMainContext* context, const Lookup& lookup, guint milliseconds) {
    bool timed_out = false;
    GSource* timer = g_timeout_source_new(milliseconds);
    g_source_set_callback(timer, on_deadline, &timed_out, nullptr);
    g_source_attach(timer, context);
    while (!lookup.finished() && !timed_out)
        g_main_context_iteration(context, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
    return lookup.finished();
}

} // namespace

std::optional<std::string> read_credential(const std::string& service, const std::string& user) {
    const Libsecret& calls = libsecret();
    // A private context: the caller's own event loop (Qt's, which may itself run on GLib) never
    // dispatches these callbacks, and nothing of this look-up outlives the call except when it has
    // to be abandoned.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);

    auto* lookup = new Lookup(calls);
    lookup->cancellable = calls.g_cancellable_new();
    lookup->attributes =
        calls.secret_attributes_build(generic_schema(), "service", service.c_str(), "username", user.c_str(), nullptr);
    calls.g_bus_get(G_BUS_TYPE_SESSION, lookup->cancellable, on_bus, lookup);

    // A look-up that did not finish in time is no answer, whatever comes of it later.
    const bool answered_in_time = run_until_finished(context, *lookup, LOOKUP_WAIT_MS);
    bool finished = answered_in_time;
    if (!finished) {
        calls.g_cancellable_cancel(lookup->cancellable);
        finished = run_until_finished(context, *lookup, CANCEL_GRACE_MS);
    }

    Lookup::State state = Lookup::State::failed;
    std::optional<std::string> secret;
    std::string failure = "the Secret Service did not answer within " + std::to_string(LOOKUP_WAIT_MS) + " ms";
    if (finished) {
        if (answered_in_time) {
            state = lookup->state;
            secret = std::move(lookup->secret);
            failure = std::move(lookup->failure);
        }
        delete lookup;
        // Dropping the service object ends its D-Bus signal subscriptions, and GDBus frees what each
        // subscription holds from an idle callback on the context that subscribed: this one. Run
        // those callbacks now; nobody iterates this context after the call.
        while (g_main_context_iteration(context, FALSE)) {
        }
    }
    // An abandoned look-up keeps its state and the context alive through its pending tasks; both
    // are small, and no callback can run on them again.
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);

    switch (state) {
    case Lookup::State::answered:
        return secret;
    case Lookup::State::no_store:
        return std::nullopt;
    default:
        throw PlatformError(0, failure);
    }
}

} // namespace platform
