// SoapElement: one XML element of a progress-server message, as a small tree. Requests are built
// from it and answers read into it; the readers look fields up by local name, so an answer with
// extra elements, another prefix or a field missing still reads (a missing field gives its
// default).
#pragma once

#include <QList>
#include <QString>

namespace varnolt {

struct SoapElement {
    QString name;  // the local name
    QString text;  // the text content of a leaf
    QList<SoapElement> children;

    SoapElement() = default;
    explicit SoapElement(QString elementName) : name(std::move(elementName)) {}
    SoapElement(QString elementName, QString value)
        : name(std::move(elementName)), text(std::move(value)) {}
    SoapElement(QString elementName, int value)
        : name(std::move(elementName)), text(QString::number(value)) {}

    SoapElement& add(SoapElement child) {
        children.append(std::move(child));
        return *this;
    }

    // The first child with the name, or null.
    const SoapElement* child(const QString& childName) const;
    // The first element with the name at any depth below this one (this one excluded), or null.
    const SoapElement* find(const QString& elementName) const;
    // Every element with the name at any depth below this one, in document order; the search
    // does not descend into a match.
    QList<const SoapElement*> findAll(const QString& elementName) const;
    // A child's text; empty when absent.
    QString childText(const QString& childName) const;
    // A child's text as a 32-bit integer; the default when absent or not a whole number.
    int childInt(const QString& childName, int defaultValue = 0) const;
};

}  // namespace varnolt
