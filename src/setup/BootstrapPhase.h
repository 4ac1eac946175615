#pragma once

#include <QMetaType>
#include <QString>

namespace mimora {

// Where the install of the local helper stands. Two cases carry text: the installer's
// latest step while it runs, and the message of a failed install.
class BootstrapPhase {
public:
    enum class Kind {
        checking,
        needsInstall,
        installing,
        awaitingAccessibility,
        installed,
        failed
    };

    BootstrapPhase() = default;

    static BootstrapPhase checking() { return {Kind::checking, {}}; }
    static BootstrapPhase needsInstall() { return {Kind::needsInstall, {}}; }
    static BootstrapPhase installing(QString step) { return {Kind::installing, std::move(step)}; }
    static BootstrapPhase awaitingAccessibility() { return {Kind::awaitingAccessibility, {}}; }
    static BootstrapPhase installed() { return {Kind::installed, {}}; }
    static BootstrapPhase failed(QString message) { return {Kind::failed, std::move(message)}; }

    Kind kind() const { return kind_; }
    bool is(Kind k) const { return kind_ == k; }
    // The installer's step while installing; empty otherwise.
    QString step() const { return kind_ == Kind::installing ? text_ : QString(); }
    // The failure message when failed; empty otherwise.
    QString message() const { return kind_ == Kind::failed ? text_ : QString(); }

    // Equal when the case and its text are equal.
    bool operator==(const BootstrapPhase&) const = default;

    // "installing(Preparing…)" and the like, for logs and test output.
    QString describe() const;

private:
    BootstrapPhase(Kind kind, QString text) : kind_(kind), text_(std::move(text)) {}

    Kind kind_ = Kind::checking;
    QString text_;
};

} // namespace mimora

Q_DECLARE_METATYPE(mimora::BootstrapPhase)
