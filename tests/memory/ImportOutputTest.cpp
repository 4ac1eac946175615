/*
 * Tests parseImportOutput and importCount. parseImportOutput reduces an importer's printed output
 * to a message, an error flag and a conversation count. importCount reads the integer after a key
 * and its colon. Cases cover singular and plural wording, removed secrets, runs that only skipped
 * duplicates, empty or unrecognized output, and lines that mark an error. Long error lines are cut
 * by user-perceived characters.
 */
#include "memory/ImportOutput.h"

#include <gtest/gtest.h>

using namespace mimora;

TEST(ImportOutput, MessagesAndErrorSigns) {
    struct Case {
        QString output;
        ImportOutcome outcome;
    };
    // Each outcome is message, error flag and count, in that order. "Messages added" never reaches
    // the message. An error line beats an earlier count: output 5 then "error: index not updated"
    // gives count 0. A traceback gives a fixed message, not its last line. A count in words reads
    // as none found. The padded "Parsing failed" line is kept untrimmed and is chosen over the
    // later "error: stop".
    const std::vector<Case> cases = {
        {"Conversations imported: 1\n", {"1 conversation imported", false, 1}},
        {"Conversations imported: 2", {"2 conversations imported", false, 2}},
        {"Conversations imported: 2\nSecrets removed: 1\n",
         {"2 conversations imported, 1 secret removed", false, 2}},
        {"Conversations imported: 1\nMessages added: 9\nSecrets removed: 3\n",
         {"1 conversation imported, 3 secrets removed", false, 1}},
        {"Conversations imported: 0\nSkipped (duplicates): 9\n", {"No new conversations", false, 0}},
        {"Reading export…\nDone.\n", {"No conversations found", false, 0}},
        {"", {"No conversations found", false, 0}},
        {"Reading archive\nERROR: bad zip\n", {"ERROR: bad zip", true, 0}},
        {"Traceback (most recent call last):\n  File \"x.py\"\nStopIteration",
         {"Import failed — check the file format", true, 0}},
        {"Conversations imported: 5\nerror: index not updated", {"error: index not updated", true, 0}},
        {"Conversations imported: twelve", {"No conversations found", false, 0}},
        {"Import failed: unsupported layout", {"Import failed: unsupported layout", true, 0}},
        {"  Parsing failed at byte 12  \nerror: stop", {"  Parsing failed at byte 12  ", true, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseImportOutput(c.output), c.outcome) << c.output.toStdString();
}

TEST(ImportOutput, ErrorLineIsCutToSixtyCharacters) {
    // "error: " is 7 characters and 193 x follow, 200 in all; left(60) keeps "error: " and 53 x.
    const QString longLine = "error: " + QString(193, 'x');
    EXPECT_EQ(parseImportOutput(longLine).message, longLine.left(60));
    // Sixty user-perceived characters, not sixty code units.
    const QString emoji = "error: " + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(70);
    EXPECT_EQ(parseImportOutput(emoji).message, "error: " + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(53));
}

TEST(ImportCount, NumberAfterTheLastColonOnly) {
    // Whitespace and a leading + around the number are allowed. Trailing words, no number, or a
    // value too big for qint64 give 0. Text before the key is fine because only what follows the
    // last colon is read. When the key appears twice, the first line's 3 wins.
    const std::vector<std::pair<QString, qint64>> cases = {
        {"Conversations imported: 37", 37},
        {"Conversations imported:\t+4\t", 4},
        {"Conversations imported: -2", -2},
        {"note: Conversations imported: 8", 8},
        {"Conversations imported: 8 new", 0},
        {"Conversations imported:", 0},
        {"Conversations imported: 99999999999999999999", 0},
        {"conversations imported: 3", 0}, // the key is case-sensitive
        {"Conversations imported: 3\nConversations imported: 4", 3},
    };
    for (const auto& [output, count] : cases)
        EXPECT_EQ(importCount(output, "Conversations imported"), count) << output.toStdString();
}
