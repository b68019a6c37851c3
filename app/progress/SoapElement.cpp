/*
 * Lookups by local name over a SoapElement tree. child looks one level down, find searches depth
 * first and returns the first match, and findAll collects matches without entering them. The text
 * readers build on child, so a missing field yields an empty string or the caller's default.
 */
#include "progress/SoapElement.h"

namespace varnolt {

const SoapElement* SoapElement::child(const QString& childName) const {
    for (const SoapElement& c : children)
        if (c.name == childName) return &c;
    return nullptr;
}

const SoapElement* SoapElement::find(const QString& elementName) const {
    for (const SoapElement& c : children) {
        if (c.name == elementName) return &c;
        if (const SoapElement* below = c.find(elementName)) return below;
    }
    return nullptr;
}

QList<const SoapElement*> SoapElement::findAll(const QString& elementName) const {
    QList<const SoapElement*> found;
    for (const SoapElement& c : children) {
        // A matching child is taken whole and its own descendants are skipped: an "Item" nested
        // inside an "Item" yields only the outer one.
        if (c.name == elementName)
            found.append(&c);
        else
            found.append(c.findAll(elementName));
    }
    return found;
}

QString SoapElement::childText(const QString& childName) const {
    const SoapElement* c = child(childName);
    return c ? c->text : QString();
}

int SoapElement::childInt(const QString& childName, int defaultValue) const {
    const SoapElement* c = child(childName);
    if (!c) return defaultValue;
    bool ok = false;
    // Trimmed first, so " 7 " gives 7, while "7.5" or an empty text fails the conversion and the
    // default comes back.
    const int value = c->text.trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

}  // namespace varnolt
