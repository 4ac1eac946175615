/*
 * Parses a launchctl argument list (without the program name) into one Command, or into the
 * wording launchctl would print instead. Each verb branch first checks how many arguments remain,
 * then resolves them through parseTarget with the same home and working folder, and requires the
 * right kind of target for each place. A wrong count gives that verb's usage text, while a target
 * that fails to parse or has the wrong kind gives the shared unrecognized-target text. The legacy
 * verbs load and unload drop -w and -F and name no domain.
 */
#include "Command.h"

#include "Target.h"
#include "Wording.h"

namespace mimora::launchctl {

namespace {

// No command, only the verb's usage wording, which the caller prints as launchctl would.
ParsedCommand usage(Verb verb) {
    return {std::nullopt, usageText(verb)};
}

// The legacy verbs take options launchd has given up on (-w, -F); they change nothing
// here, so they are accepted and passed over.
QStringList withoutLegacyOptions(const QStringList& args) {
    QStringList rest;
    for (const QString& a : args) {
        if (a != QStringLiteral("-w") && a != QStringLiteral("-F"))
            rest << a;
    }
    return rest;
}

} // namespace

ParsedCommand parseCommand(const QStringList& args, const QString& home,
                           const QString& workingDir) {
    // An empty list names no verb, so the general usage text is returned rather than any single
    // verb's.
    if (args.isEmpty())
        return {std::nullopt, generalUsageText()};
    const QString verbName = args.first();
    QStringList rest = args.mid(1);
    // Binds home and the working folder once so every argument of every verb is resolved under the
    // same rules.
    const auto target = [&](const QString& text) { return parseTarget(text, home, workingDir); };
    const ParsedCommand badTarget{std::nullopt, unrecognizedTargetText()};

    if (verbName == QStringLiteral("print")) {
        if (rest.size() != 1)
            return usage(Verb::Print);
        const auto t = target(rest[0]);
        if (!t || t->kind != Target::Kind::Service)
            return badTarget;
        return {Command{Verb::Print, false, t->uid, t->label, {}}, {}};
    }
    if (verbName == QStringLiteral("kickstart")) {
        bool kill = false;
        // Only leading words that begin with '-' are options, and "-k" may appear more than once.
        // For example, "kickstart -k gui/501/x" sets kill and leaves one target, while "kickstart
        // -x ..." gives the usage text.
        while (!rest.isEmpty() && rest.first().startsWith(QLatin1Char('-'))) {
            const QString option = rest.takeFirst();
            if (option == QStringLiteral("-k"))
                kill = true;
            else
                return usage(Verb::Kickstart);
        }
        if (rest.size() != 1)
            return usage(Verb::Kickstart);
        const auto t = target(rest[0]);
        if (!t || t->kind != Target::Kind::Service)
            return badTarget;
        return {Command{Verb::Kickstart, kill, t->uid, t->label, {}}, {}};
    }
    if (verbName == QStringLiteral("bootout")) {
        // Bootout has two forms: a service target alone, or a domain followed by a file. Other
        // pairings of kinds, such as a domain alone, fall through to the usage text at the end of
        // this branch.
        if (rest.isEmpty() || rest.size() > 2)
            return usage(Verb::Bootout);
        const auto first = target(rest[0]);
        if (!first)
            return badTarget;
        if (rest.size() == 1 && first->kind == Target::Kind::Service)
            return {Command{Verb::Bootout, false, first->uid, first->label, {}}, {}};
        if (rest.size() == 2 && first->kind == Target::Kind::Domain) {
            const auto file = target(rest[1]);
            if (!file || file->kind != Target::Kind::File)
                return badTarget;
            // In the file form, the label comes from the file target, not from the domain.
            return {Command{Verb::Bootout, false, first->uid, file->label, file->path}, {}};
        }
        return usage(Verb::Bootout);
    }
    if (verbName == QStringLiteral("bootstrap")) {
        if (rest.size() != 2)
            return usage(Verb::Bootstrap);
        const auto domain = target(rest[0]);
        const auto file = target(rest[1]);
        // Both arguments must parse and each must have its own kind; a domain and file given in
        // swapped order is reported as a bad target.
        if (!domain || domain->kind != Target::Kind::Domain || !file ||
            file->kind != Target::Kind::File)
            return badTarget;
        return {Command{Verb::Bootstrap, false, domain->uid, file->label, file->path}, {}};
    }
    if (verbName == QStringLiteral("load") || verbName == QStringLiteral("unload")) {
        const Verb verb = verbName == QStringLiteral("load") ? Verb::Load : Verb::Unload;
        rest = withoutLegacyOptions(rest);
        if (rest.size() != 1)
            return usage(verb);
        const auto file = target(rest[0]);
        if (!file || file->kind != Target::Kind::File)
            return badTarget;
        // No uid, so the command acts on the invoking user's own domain.
        return {Command{verb, false, std::nullopt, file->label, file->path}, {}};
    }
    return {std::nullopt, unrecognizedSubcommandText(verbName)};
}

} // namespace mimora::launchctl
