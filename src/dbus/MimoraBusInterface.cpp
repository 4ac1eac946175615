/*
 * Exposes the application on D-Bus as a Qt adaptor. Each exported method checks its arguments, and
 * answers with a D-Bus error when they are bad or when no control is attached yet. Otherwise it
 * forwards the call to the attached BusControl. The adaptor remembers the last state it announced.
 * stateMayHaveChanged compares a fresh snapshot against it and sends PropertiesChanged carrying
 * only the properties that differ. Until attach supplies a control, methods answer not-ready and
 * the state reads as BusState defaults.
 */
#include "MimoraBusInterface.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QVariantMap>

namespace mimora {

namespace {

// Each property with its value, in the order the interface declares them.
QVariantMap propertiesOf(const BusState& s) {
    // The two times are wrapped as qlonglong so they travel as 64-bit integers.
    return {{QStringLiteral("CaptureState"), s.captureState},
            {QStringLiteral("Paused"), s.paused},
            {QStringLiteral("PauseExpiresAt"), QVariant::fromValue<qlonglong>(s.pauseExpiresAt)},
            {QStringLiteral("PauseStatusText"), s.pauseStatusText},
            {QStringLiteral("SessionCount"), s.sessionCount},
            {QStringLiteral("RecentSessionCount"), s.recentSessionCount},
            {QStringLiteral("PinCount"), s.pinCount},
            {QStringLiteral("ObsidianLastExported"), QVariant::fromValue<qlonglong>(s.obsidianLastExported)}};
}

} // namespace

MimoraBusInterface::MimoraBusInterface(QObject* object, QDBusConnection bus, QString path,
                                       std::function<void()> activate)
    : QDBusAbstractAdaptor(object), bus_(std::move(bus)), path_(std::move(path)), activate_(std::move(activate)) {}

void MimoraBusInterface::attach(BusControl* control) {
    // The snapshot taken here is the baseline for the next comparison. Detaching with nullptr
    // resets it to BusState defaults without sending a signal.
    control_ = control;
    announced_ = current();
}

BusState MimoraBusInterface::current() const { return control_ ? control_->state() : BusState{}; }

void MimoraBusInterface::stateMayHaveChanged() {
    const BusState now = current();
    // Equal snapshots send nothing.
    if (now == announced_)
        return;
    const QVariantMap before = propertiesOf(announced_);
    QVariantMap changed = propertiesOf(now);
    // Keeps only the keys whose value moved. Example: if only SessionCount goes from 4 to 5, the
    // signal carries that single property.
    for (auto it = changed.begin(); it != changed.end();)
        it = it.value() == before.value(it.key()) ? changed.erase(it) : std::next(it);
    announced_ = now;
    QDBusMessage signal = QDBusMessage::createSignal(path_, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The standard PropertiesChanged arguments: interface name, changed values, and invalidated
    // names. That last list stays empty because every changed value is sent in full.
    signal << interfaceName << changed << QStringList();
    bus_.send(signal);
}

void MimoraBusInterface::refuse(const QDBusMessage& call, const QString& name, const QString& message) {
    // The error replaces the empty answer the bus would send when the method returns.
    call.setDelayedReply(true);
    bus_.send(call.createErrorReply(name, message));
}

BusControl* MimoraBusInterface::ready(const QDBusMessage& call) {
    // The error is sent here, but the null pointer is still returned; callers only need to stop.
    if (!control_)
        refuse(call, kBusErrorNotReady, QStringLiteral("Mimora is still starting. Try again in a moment."));
    return control_;
}

void MimoraBusInterface::Activate() {
    if (activate_)
        activate_();
}

void MimoraBusInterface::ShowPopover(const QDBusMessage& call) {
    if (BusControl* control = ready(call))
        control->showPopover();
}

void MimoraBusInterface::ShowSearch(const QString& query, const QDBusMessage& call) {
    // The length is checked before readiness, so an over-long query is refused as invalid even
    // while the application is starting.
    if (query.size() > kMaxBusSearchChars) {
        refuse(call, QDBusError::errorString(QDBusError::InvalidArgs),
               QStringLiteral("ShowSearch takes a query of at most %1 characters.").arg(kMaxBusSearchChars));
        return;
    }
    if (BusControl* control = ready(call))
        control->showSearch(query);
}

void MimoraBusInterface::Pause(const QString& duration, const QDBusMessage& call) {
    const std::optional<BusPause> choice = parseBusPause(duration);
    if (!choice) {
        refuse(call, QDBusError::errorString(QDBusError::InvalidArgs),
               QStringLiteral("Pause takes \"30m\", \"1h\" or \"indefinitely\", not \"%1\".").arg(duration));
        return;
    }
    if (BusControl* control = ready(call))
        control->pause(*choice);
}

void MimoraBusInterface::Resume(const QDBusMessage& call) {
    if (BusControl* control = ready(call))
        control->resume();
}

void MimoraBusInterface::SyncObsidianNow(const QDBusMessage& call) {
    BusControl* control = ready(call);
    if (!control)
        return;
    // An empty answer leaves the normal empty reply; any text becomes an unavailable error.
    if (const QString problem = control->syncObsidianNow(); !problem.isEmpty())
        refuse(call, kBusErrorUnavailable, problem);
}

void MimoraBusInterface::Import(const QString& source, const QString& path, const QDBusMessage& call) {
    if (!isBusImportSource(source)) {
        refuse(call, QDBusError::errorString(QDBusError::InvalidArgs),
               QStringLiteral("Import takes the source \"chatgpt\", \"claude\", \"gemini\" or \"codex\", not \"%1\".")
                   .arg(source));
        return;
    }
    // The source is checked before the path, so only the first problem found is reported.
    if (const QString problem = busImportPathProblem(path); !problem.isEmpty()) {
        refuse(call, QDBusError::errorString(QDBusError::InvalidArgs), problem);
        return;
    }
    if (BusControl* control = ready(call))
        control->import(source, path);
}

} // namespace mimora
