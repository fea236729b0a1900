/*
 * Keeps the account session's token either in the desktop's Secret Service through libsecret, or
 * in a mutex-guarded optional that lives only as long as the object. The Secret Service store
 * reads, replaces and clears one item per account under a single schema built once, and turns
 * every GError into a CredentialStoreError. makeSystemCredentialStore picks between the two by
 * probing the session bus: the persistent store only when a bus is configured and the secrets name
 * is owned or can be activated, otherwise the in-memory one.
 */
#include "catalog/CredentialStore.h"

#include "core/Logging.h"

#include <QByteArray>
#include <QFileInfo>

// glib's headers use "signals" as an identifier, which Qt defines as a keyword macro.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace tavrin {

namespace {

constexpr const char* kSecretsBusName = "org.freedesktop.secrets";
constexpr gint kBusCallTimeoutMs = 3000;

const SecretSchema* tokenSchema() {
    // Built on first use by a function-local static, so every call shares one schema whose address
    // stays valid; its single string attribute "account" tells items apart.
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "Tavrin account session";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// Frees the GError before throwing. A null error, as from a store call that failed without one,
// gives "unknown error". `operation` is the verb of the message: "read" gives "could not read the
// account token: …".
[[noreturn]] void throwFrom(GError* error, const char* operation) {
    const QString message = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    if (error) {
        g_error_free(error);
    }
    throw CredentialStoreError(QStringLiteral("The Secret Service could not %1 the account token: %2")
                                   .arg(QLatin1String(operation), message));
}

// A session bus is only used when the environment names one or the standard per-user socket
// exists; GIO would otherwise try to launch a bus of its own.
bool sessionBusConfigured() {
    // An explicit bus address counts as configured without checking that the socket exists.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        return true;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

bool busCallReturnsName(GDBusConnection* bus, const char* method, GVariant* parameters, const char* type) {
    GError* error = nullptr;
    // Blocks for at most kBusCallTimeoutMs. A failed call, a timeout or a reply of another type
    // returns no reply, and that is answered as "not found" rather than as an error.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", method, parameters,
                                                  G_VARIANT_TYPE(type), G_DBUS_CALL_FLAGS_NONE,
                                                  kBusCallTimeoutMs, nullptr, &error);
    if (!reply) {
        g_clear_error(&error);
        return false;
    }
    bool found = false;
    // The expected reply type decides how to read it: "(b)" for NameHasOwner; anything else is
    // taken as the "(as)" name list of ListActivatableNames.
    if (g_str_equal(type, "(b)")) {
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        found = owned;
    } else {
        GVariantIter* names = nullptr;
        g_variant_get(reply, "(as)", &names);
        const gchar* name = nullptr;
        // "&s" borrows each string from the reply, so `name` is valid only until the reply is
        // released below.
        while (g_variant_iter_next(names, "&s", &name)) {
            if (g_str_equal(name, kSecretsBusName)) {
                found = true;
            }
        }
        g_variant_iter_free(names);
    }
    g_variant_unref(reply);
    return found;
}

} // namespace

CredentialStoreError::CredentialStoreError(const QString& description)
    : Error(kAppErrorDomain, 4, description) {}

std::optional<QString> InMemoryCredentialStore::readToken() {
    std::lock_guard lock(mutex_);
    return token_;
}

void InMemoryCredentialStore::storeToken(const QString& token) {
    std::lock_guard lock(mutex_);
    token_ = token;
}

void InMemoryCredentialStore::deleteToken() {
    std::lock_guard lock(mutex_);
    token_.reset();
}

SecretServiceCredentialStore::SecretServiceCredentialStore(QString account) : account_(std::move(account)) {}

std::optional<QString> SecretServiceCredentialStore::readToken() {
    GError* error = nullptr;
    const QByteArray account = account_.toUtf8();
    gchar* secret = secret_password_lookup_sync(tokenSchema(), nullptr, &error, "account", account.constData(),
                                                static_cast<char*>(nullptr));
    // The attribute list ends with a null pointer. A null secret with no error means no item
    // exists for this account, which is not a failure.
    if (error) {
        throwFrom(error, "read");
    }
    if (!secret) {
        return std::nullopt;
    }
    QString token = QString::fromUtf8(secret);
    secret_password_free(secret);
    return token;
}

void SecretServiceCredentialStore::storeToken(const QString& token) {
    GError* error = nullptr;
    const QByteArray account = account_.toUtf8();
    QByteArray secret = token.toUtf8();
    const gboolean stored = secret_password_store_sync(tokenSchema(), SECRET_COLLECTION_DEFAULT,
                                                       "Tavrin account session", secret.constData(), nullptr,
                                                       &error, "account", account.constData(),
                                                       static_cast<char*>(nullptr));
    // Zeroes the UTF-8 byte copy of the token so that it does not linger in freed memory.
    secret.fill('\0');
    // A refused store without a GError still throws, with "unknown error".
    if (!stored || error) {
        throwFrom(error, "store");
    }
}

void SecretServiceCredentialStore::deleteToken() {
    GError* error = nullptr;
    const QByteArray account = account_.toUtf8();
    secret_password_clear_sync(tokenSchema(), nullptr, &error, "account", account.constData(),
                               static_cast<char*>(nullptr));
    // Only a GError throws, so clearing an item that does not exist passes.
    if (error) {
        throwFrom(error, "delete");
    }
}

bool SecretServiceCredentialStore::isReachable() {
    if (!sessionBusConfigured()) {
        return false;
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    // An owned name means a service is running now. Failing that, an activatable name means the
    // bus can start one. The second call runs only when the first answers false.
    const bool reachable =
        busCallReturnsName(bus, "NameHasOwner", g_variant_new("(s)", kSecretsBusName), "(b)") ||
        busCallReturnsName(bus, "ListActivatableNames", nullptr, "(as)");
    // g_bus_get_sync hands back a reference to the shared connection, which must be released.
    g_object_unref(bus);
    return reachable;
}

std::shared_ptr<CredentialStore> makeSystemCredentialStore() {
    if (SecretServiceCredentialStore::isReachable()) {
        return std::make_shared<SecretServiceCredentialStore>();
    }
    qCInfo(lcSettings) << "No Secret Service answers; the account session lasts for this run only";
    return std::make_shared<InMemoryCredentialStore>();
}

} // namespace tavrin
