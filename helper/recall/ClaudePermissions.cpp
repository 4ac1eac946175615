/*
 * Adds rules to, or removes rules from, the permissions.allow list of a Claude Code settings JSON
 * by splicing text through the JsonSpans helpers. Only that list changes, along with any container
 * made for it or emptied by the edit. Each edit parses its output again and checks both the allow
 * list and everything else against what it should be. It returns Failed rather than text that
 * drifted. readToolRules builds the rule names from the tool definitions marked read-only.
 */
#include "recall/ClaudePermissions.h"

#include "recall/JsonSpans.h"
#include "recall/McpTools.h"
#include "recall/SetupOutputText.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace mimora::helper {

namespace {

const QString kPermissions = QStringLiteral("permissions");
const QString kAllow = QStringLiteral("allow");
const QString kDeny = QStringLiteral("deny");
const QString kServerRule = QStringLiteral("mcp__mimora");

// The reason passes through setupOutputText before it is stored.
PermissionsEdit failed(QString why) {
    PermissionsEdit e;
    e.error = setupOutputText(why);
    return e;
}

const QString kUnfollowable = QStringLiteral("the settings are laid out in a way this edit "
                                             "cannot follow; they were left unchanged");

QStringList stringsOf(const QJsonValue& list) {
    QStringList out;
    for (const QJsonValue& v : list.toArray())
        out << v.toString();
    return out;
}

// Everything but the allow list, which is all an edit may change (with the containers
// it made or emptied).
QJsonObject withoutAllow(QJsonObject root) {
    // An emptied permissions object is dropped too, so one that an edit made or removed still
    // compares equal.
    QJsonObject permissions = root.value(kPermissions).toObject();
    permissions.remove(kAllow);
    if (permissions.isEmpty())
        root.remove(kPermissions);
    else
        root.insert(kPermissions, permissions);
    return root;
}

// The entry's position in the container, since jsonRemove takes an index and jsonMember returns a
// pointer.
size_t indexOf(const JsonContainer& c, const JsonEntry* e) {
    return static_cast<size_t>(e - c.entries.data());
}

JsonContainer permissionsIn(const QByteArray& t) {
    // Called only where the parse has shown that permissions exists.
    return jsonContainerAt(t, jsonMember(jsonRoot(t), kPermissions)->valueBegin);
}

// Where the allow list lies in `t`; found again after every change.
JsonContainer allowListIn(const QByteArray& t) {
    // Each edit shifts offsets, so spans found before it would point at the wrong bytes.
    return jsonContainerAt(t, jsonMember(permissionsIn(t), kAllow)->valueBegin);
}

} // namespace

QStringList readToolRules() {
    QStringList rules;
    // Example: a tool named search with readOnlyHint true gives mcp__mimora__search; a tool
    // without the hint gets no rule.
    for (const QJsonValue& tool : toolDefinitions())
        if (tool[QStringLiteral("annotations")][QStringLiteral("readOnlyHint")].toBool())
            rules << kServerRule + QStringLiteral("__") + tool[QStringLiteral("name")].toString();
    return rules;
}

PermissionsEdit allowRules(const QByteArray& text, const QStringList& rules) {
    // Blank text is edited as an empty object.
    const QByteArray source = text.trimmed().isEmpty() ? QByteArray("{}\n") : text;
    QString why;
    const auto before = jsonRootObject(source, &why);
    if (!before)
        return failed(why + QStringLiteral("; it was left unchanged"));
    const QJsonValue permissions = before->value(kPermissions);
    if (!permissions.isUndefined() && !permissions.isObject())
        return failed(QStringLiteral("its permissions are not an object; they were left unchanged"));
    // Indexing an absent permissions also gives undefined, so both absent cases arrive here as
    // undefined.
    const QJsonValue allow = permissions[kAllow];
    if (!allow.isUndefined() && !allow.isArray())
        return failed(QStringLiteral("its permissions' allow is not a list; it was left unchanged"));

    const QStringList allowed = stringsOf(allow);
    const QStringList denied = stringsOf(permissions[kDeny]);
    PermissionsEdit edit;
    // A server-wide rule already allows every tool, so nothing is added; a rule already allowed,
    // denied, or repeated in rules is skipped.
    if (!allowed.contains(kServerRule) && !allowed.contains(kServerRule + QStringLiteral("__*")))
        for (const QString& rule : rules)
            if (!allowed.contains(rule) && !denied.contains(rule) && !edit.added.contains(rule))
                edit.added << rule;
    // Nothing to add: the original text, even blank text, comes back Unchanged.
    if (edit.added.isEmpty()) {
        edit.result = PermissionsEdit::Result::Unchanged;
        edit.text = text;
        return edit;
    }

    QByteArray out;
    const JsonContainer root = jsonRoot(source);
    if (permissions.isUndefined()) {
        out = jsonAppend(source, root,
                         "\"permissions\": {\"allow\": " + jsonCompact(QJsonArray::fromStringList(edit.added)) + "}");
        edit.madePermissions = edit.madeAllow = true;
    } else {
        if (allow.isUndefined()) {
            out = jsonAppend(source, permissionsIn(source),
                             "\"allow\": " + jsonCompact(QJsonArray::fromStringList(edit.added)));
            edit.madeAllow = true;
        } else {
            out = source;
            // One append per rule, finding the list again in the current text each time.
            for (const QString& rule : edit.added)
                out = jsonAppend(out, allowListIn(out), jsonCompact(rule));
        }
    }
    const auto after = jsonRootObject(out);
    // Example: allow ["a"] with added ["b","c"] must read back exactly ["a","b","c"], in that
    // order.
    if (!after || stringsOf(after->value(kPermissions)[kAllow]) != allowed + edit.added ||
        withoutAllow(*after) != withoutAllow(*before))
        return failed(kUnfollowable);
    edit.result = PermissionsEdit::Result::Changed;
    edit.text = out;
    return edit;
}

PermissionsEdit revokeRules(const QByteArray& text, const QStringList& rules, bool dropEmptyAllow,
                            bool dropEmptyPermissions) {
    QString why;
    const auto before = jsonRootObject(text, &why);
    if (!before)
        return failed(why + QStringLiteral("; it was left unchanged"));
    PermissionsEdit edit;
    edit.result = PermissionsEdit::Result::Unchanged;
    edit.text = text;
    // With no allow list, or one that is not a list, there is nothing to revoke.
    if (!before->value(kPermissions)[kAllow].isArray())
        return edit;

    QByteArray out = text;
    QStringList expected = stringsOf(before->value(kPermissions)[kAllow]);
    for (const QString& rule : rules) {
        // Only the first occurrence goes, and expected is kept in step so that its indices match
        // the list in out. Example: allow [a,b,a] with rules [a] removes index 0 and leaves [b,a].
        const qsizetype at = expected.indexOf(rule);
        if (at < 0)
            continue;
        expected.removeAt(at);
        out = jsonRemove(out, allowListIn(out), static_cast<size_t>(at));
    }
    auto after = jsonRootObject(out);
    // Dropped only when the caller asks and the list is exactly empty, including a list that was
    // empty before this edit.
    if (after && dropEmptyAllow && after->value(kPermissions)[kAllow] == QJsonValue(QJsonArray{})) {
        const JsonContainer permissions = permissionsIn(out);
        out = jsonRemove(out, permissions, indexOf(permissions, jsonMember(permissions, kAllow)));
        after = jsonRootObject(out);
    }
    if (after && dropEmptyPermissions && after->value(kPermissions) == QJsonValue(QJsonObject{})) {
        const JsonContainer root = jsonRoot(out);
        out = jsonRemove(out, root, indexOf(root, jsonMember(root, kPermissions)));
        after = jsonRootObject(out);
    }
    if (!after || stringsOf(after->value(kPermissions)[kAllow]) != expected ||
        withoutAllow(*after) != withoutAllow(*before))
        return failed(kUnfollowable);
    // When none of the rules was present, the text is unchanged and reported so.
    edit.result = out == text ? PermissionsEdit::Result::Unchanged : PermissionsEdit::Result::Changed;
    edit.text = out;
    return edit;
}

} // namespace mimora::helper
