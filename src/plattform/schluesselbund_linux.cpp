#include "plattform/schluesselbund.hpp"

#include <libsecret/secret.h>

namespace tarnwick::plattform {
namespace {

const SecretSchema* schema() {
    static const SecretSchema s = {
        "com.tarnwick.launcher.Tresor",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

[[noreturn]] void werfen(GError* fehler) {
    std::string text = fehler && fehler->message ? fehler->message : "Secret Service failed";
    if (fehler) g_error_free(fehler);
    throw SchluesselbundFehler(text);
}

// No Secret Service at all: no session bus, or none on it and none that it can start.
// Nothing can have been stored through it, so nothing can come back from it either.
bool kein_dienst(const GError* fehler) {
    if (g_error_matches(fehler, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(fehler, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER))
        return true;
    GError* bus_fehler = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &bus_fehler);
    if (bus) {
        g_object_unref(bus);
        return false;
    }
    g_error_free(bus_fehler);
    return true;
}

class SecretService : public Schluesselbund {
public:
    std::optional<std::string> lesen(const std::string& dienst, const std::string& benutzer) override {
        GError* fehler = nullptr;
        gchar* geheimnis = secret_password_lookup_sync(schema(), nullptr, &fehler, "service", dienst.c_str(),
                                                       "username", benutzer.c_str(), nullptr);
        if (fehler) werfen(fehler);
        if (!geheimnis) return std::nullopt;
        std::string aus(geheimnis);
        secret_password_free(geheimnis);
        return aus;
    }

    void schreiben(const std::string& dienst, const std::string& benutzer, const std::string& geheimnis) override {
        GError* fehler = nullptr;
        std::string bezeichnung = benutzer + "." + dienst;
        gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, bezeichnung.c_str(),
                                                 geheimnis.c_str(), nullptr, &fehler, "service", dienst.c_str(),
                                                 "username", benutzer.c_str(), nullptr);
        if (fehler || !ok) werfen(fehler);
    }

    void loeschen(const std::string& dienst, const std::string& benutzer) override {
        GError* fehler = nullptr;
        secret_password_clear_sync(schema(), nullptr, &fehler, "service", dienst.c_str(), "username",
                                   benutzer.c_str(), nullptr);
        if (fehler && kein_dienst(fehler)) {
            g_error_free(fehler);
            return;
        }
        if (fehler) werfen(fehler);
    }
};

}  // namespace

std::shared_ptr<Schluesselbund> system_schluesselbund() {
    static auto bund = std::make_shared<SecretService>();
    return bund;
}

}  // namespace tarnwick::plattform
