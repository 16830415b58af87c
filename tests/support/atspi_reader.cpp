/*
 * Finds an accessible object by name over D-Bus and returns its description. description_of() asks
 * the session bus for the accessibility bus, connects to it, and searches depth first from this
 * application's root. Every name, description and child list is a separate call, answered by the
 * bridge in this same process, so waiting must keep the event loop running.
 */
#include "support/atspi_reader.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QString>
#include <utility>
#include <vector>

namespace orvelune::testing {

namespace {

constexpr const char* ACCESSIBLE = "org.a11y.atspi.Accessible";

// A call unanswered after 5 s comes back as an error message, which the callers tell by its type.
QDBusMessage call(const QDBusConnection& bus, const QDBusMessage& message) {
    // Qt's bridge answers from this thread's event loop.
    return bus.call(message, QDBus::BlockWithGui, 5000);
}

QString text_property(const QDBusConnection& bus, const QString& service, const QString& path, const char* name) {
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, "org.freedesktop.DBus.Properties", "Get");
    get << QString(ACCESSIBLE) << QString(name);
    const QDBusMessage reply = call(bus, get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    // Properties.Get wraps its result in a variant, so the text is unpacked twice. A failed read
    // gives an empty string, just like an empty property.
    return reply.arguments().front().value<QDBusVariant>().variant().toString();
}

std::vector<std::pair<QString, QString>> children_of(const QDBusConnection& bus, const QString& service,
                                                     const QString& path) {
    const QDBusMessage reply = call(bus, QDBusMessage::createMethodCall(service, path, ACCESSIBLE, "GetChildren"));
    std::vector<std::pair<QString, QString>> children;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return children;
    // The const matters: QDBusArgument overloads these calls, and the const ones read while the
    // others write.
    const QDBusArgument list = reply.arguments().front().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString child_service;
        QDBusObjectPath child_path;
        list.beginStructure();
        // Each child is a pair of bus name and object path, and both are needed to address it.
        list >> child_service >> child_path;
        list.endStructure();
        children.emplace_back(child_service, child_path.path());
    }
    list.endArray();
    return children;
}

// Checks the object itself before its children, so a parent wins over a descendant of the same
// name. An object that fails to answer has no name and no children, and the search goes on with
// its siblings. A match without a description returns an empty string, not nothing.
std::optional<std::string> search(const QDBusConnection& bus, const QString& service, const QString& path,
                                  const QString& name, int depth) {
    if (text_property(bus, service, path, "Name") == name) {
        return text_property(bus, service, path, "Description").toStdString();
    }
    // At depth 0 the object itself has been checked but its children are not fetched.
    if (depth == 0) return std::nullopt;
    for (const auto& [child_service, child_path] : children_of(bus, service, path)) {
        if (auto found = search(bus, child_service, child_path, name, depth - 1)) return found;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> AtspiReader::description_of(const std::string& name) const {
    const QDBusMessage address_reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
    if (address_reply.type() != QDBusMessage::ReplyMessage || address_reply.arguments().isEmpty()) return std::nullopt;
    const QDBusConnection bus =
        QDBusConnection::connectToBus(address_reply.arguments().front().toString(), "orvelune-atspi-reader");
    // The bridge's own connection to the same bus names this application.
    const QString application = QDBusConnection(QStringLiteral("a11y")).baseService();
    // Looking up a connection name that Qt does not know gives an empty base service, so without a
    // running bridge the search ends here.
    if (!bus.isConnected() || application.isEmpty()) return std::nullopt;
    // The limit of 12 reaches objects up to twelve levels below the root.
    return search(bus, application, "/org/a11y/atspi/accessible/root", QString::fromStdString(name), 12);
}

}  // namespace orvelune::testing
