/*
 * Builds the progress server settings from the configuration and checks addresses against the
 * transport rule. The endpoint comes from a local service description when one is readable,
 * otherwise from WSDL, which is also kept as the description to fetch later. registrationIdFor
 * creates and saves an installation number on first use.
 */
#include "progress/ProgressServerSettings.h"

#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QXmlStreamReader>

#include "config/AppConfig.h"
#include "config/ConnectionSecret.h"

namespace varnolt {

QString serviceAddressFromDescription(const QByteArray& description) {
    // Stops at the first address element with a non-empty location. A parse error also ends the
    // loop, which gives an empty result.
    QXmlStreamReader xml(description);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement &&
            xml.name() == QLatin1String("address")) {
            const QString location = xml.attributes().value(QLatin1String("location")).toString();
            if (!location.isEmpty()) return location;
        }
    }
    return {};
}

QString ProgressServerSettings::groupKeyFile(const AppConfig& config) {
    // configFolder is used as a plain prefix, so it must end with a separator.
    return config.configFolder + QStringLiteral("progress-group.key");
}

ProgressServerSettings ProgressServerSettings::fromConfig(const AppConfig& config) {
    ProgressServerSettings settings;
    QString address;
    QFile local(config.localWsdlFile);
    if (!config.localWsdlFile.isEmpty() && local.open(QIODevice::ReadOnly))
        address = serviceAddressFromDescription(local.readAll());
    // Reached only when there is no local file, it cannot be read, or it names no address.
    if (address.isEmpty() && !config.wsdl.trimmed().isEmpty()) {
        settings.description = QUrl(config.wsdl.trimmed());
        address = config.wsdl;
    }
    QUrl url(address.trimmed());
    // Drops the query, so a description address ending in ?wsdl becomes the endpoint without it.
    url.setQuery(QString());
    settings.endpoint = url;
    settings.groupId = config.group;
    QString key;
    // The key is set only when the file is read; otherwise it stays empty and no authentication is
    // sent.
    if (ConnectionSecret::readSecretFile(groupKeyFile(config), &key)) settings.groupKey = key;
    const QString ca = config.configString(QStringLiteral("PROGRESS_CA_FILE"), QString());
    settings.caFile = ca.isEmpty() ? QString() : config.expandPath(ca);
    bool numbered = false;
    const int registration =
        config.configString(QStringLiteral("REGISTRATION_ID"), QString()).trimmed().toInt(&numbered);
    // A missing, non-numeric, zero or negative value gives 0.
    settings.registrationId = numbered && registration > 0 ? registration : 0;
    settings.recordData = config.recordData;
    return settings;
}

int ProgressServerSettings::registrationIdFor(AppConfig& config) {
    const QString key = QStringLiteral("REGISTRATION_ID");
    bool ok = false;
    const int stored = config.configString(key, QString()).trimmed().toInt(&ok);
    if (ok && stored > 0) return stored;
    // The server keeps the number beside every report; it does not key anything on it, so a
    // random number (one in two thousand million) tells installations apart well enough and
    // needs no round trip before the first report.
    const int made = int(QRandomGenerator::system()->bounded(1u, 0x80000000u));
    config.setConfigValue(key, QString::number(made));
    config.writeConfiguration();
    return made;
}

QString ProgressServerSettings::addressProblem(const QUrl& address) {
    if (!address.isValid() || address.host().isEmpty())
        return QStringLiteral("no progress server address is configured");
    const QString scheme = address.scheme().toLower();
    if (scheme == QLatin1String("https")) return {};
    if (scheme == QLatin1String("http")) {
        const QString host = address.host();
        // localhost counts by name; any other name that is not an IP address gives a null
        // QHostAddress, which is not loopback.
        if (host == QLatin1String("localhost") || QHostAddress(host).isLoopback()) return {};
        return QStringLiteral("plain http is allowed to this machine only; use https");
    }
    return QStringLiteral("the progress server address must start with https://");
}

}  // namespace varnolt
