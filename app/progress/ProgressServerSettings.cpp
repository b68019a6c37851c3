#include "progress/ProgressServerSettings.h"

#include <QFile>
#include <QHostAddress>
#include <QXmlStreamReader>

#include "config/AppConfig.h"
#include "config/ConnectionSecret.h"

namespace varnolt {

QString serviceAddressFromDescription(const QByteArray& description) {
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
    return config.configFolder + QStringLiteral("progress-group.key");
}

ProgressServerSettings ProgressServerSettings::fromConfig(const AppConfig& config) {
    ProgressServerSettings settings;
    QString address;
    QFile local(config.localWsdlFile);
    if (!config.localWsdlFile.isEmpty() && local.open(QIODevice::ReadOnly))
        address = serviceAddressFromDescription(local.readAll());
    if (address.isEmpty()) address = config.wsdl;
    QUrl url(address.trimmed());
    url.setQuery(QString());
    settings.endpoint = url;
    settings.groupId = config.group;
    QString key;
    if (ConnectionSecret::readSecretFile(groupKeyFile(config), &key)) settings.groupKey = key;
    const QString ca = config.configString(QStringLiteral("PROGRESS_CA_FILE"), QString());
    settings.caFile = ca.isEmpty() ? QString() : config.expandPath(ca);
    settings.registrationId =
        config.configString(QStringLiteral("REGISTRATION_ID"), QStringLiteral("0")).toInt();
    settings.recordData = config.recordData;
    return settings;
}

QString ProgressServerSettings::endpointProblem() const {
    if (!endpoint.isValid() || endpoint.host().isEmpty())
        return QStringLiteral("no progress server address is configured");
    const QString scheme = endpoint.scheme().toLower();
    if (scheme == QLatin1String("https")) return {};
    if (scheme == QLatin1String("http")) {
        const QString host = endpoint.host();
        if (host == QLatin1String("localhost") || QHostAddress(host).isLoopback()) return {};
        return QStringLiteral("plain http is allowed to this machine only; use https");
    }
    return QStringLiteral("the progress server address must start with https://");
}

}  // namespace varnolt
