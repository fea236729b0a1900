#include "AppTestSupport.h"

#include "access/AccessAPIClient.h"
#include "catalog/AppSettingsStore.h"
#include "catalog/CredentialStore.h"

#include <QDir>
#include <QHostAddress>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSettings>
#include <QTcpServer>

namespace tavrin::test {

quint16 refusingLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

QString refusingServiceURL() { return QStringLiteral("http://127.0.0.1:%1/v1/").arg(refusingLoopbackPort()); }

TestEnvironment::TestEnvironment(const TempDataHome& home)
    : settingsPath(home.path() + QStringLiteral("/settings.json")),
      credentials(std::make_shared<InMemoryCredentialStore>()) {
    const QString path = settingsPath;
    const auto credentialStore = credentials;
    factories.settingsStore = [path, credentialStore] {
        return std::make_shared<AppSettingsStore>(path, credentialStore);
    };
    const QString serviceURL = refusingServiceURL();
    factories.accessClient = [serviceURL](const QString&) {
        return std::make_shared<AccessAPIClient>(serviceURL, std::chrono::seconds(2));
    };
    const QString defaultsPath = home.path() + QStringLiteral("/defaults.ini");
    factories.userDefaults = [defaultsPath] { return std::make_unique<QSettings>(defaultsPath, QSettings::IniFormat); };
}

void TestEnvironment::writeSettings(const AppSettings& settings) const {
    AppSettingsStore(settingsPath, credentials).save(settings);
}

} // namespace tavrin::test
