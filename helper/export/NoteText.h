#pragma once

#include <QString>

namespace mimora::helper {

// Conversation text as it goes into a note: shown as it was written, never read by
// Obsidian as markup of the vault. A chat may well contain "[[Some note]]", "#tag" or a
// "## Heading"; as live markup they would link to notes that do not exist, fill the tag
// list and outrank the note's own headings.

// Control characters dropped (tab and line feed kept), CR LF and a lone CR made one line
// feed, a lone surrogate made U+FFFD.
QString withoutControlCharacters(const QString& text);

// A message (or a pin's summary) as Markdown: its own Markdown kept, but outside code
// wikilinks and embeds escaped, tags escaped, headings demoted below `belowLevel`, and
// setext underlines kept from turning the line above into a heading. Fenced and inline
// code and indented code blocks stay as written; a fence left open is closed, so that
// the rest of the note is not swallowed by it.
QString markdownText(const QString& text, int belowLevel);

// One line of text inside a heading or a paragraph (a title): control characters and
// line breaks gone, wikilinks, embeds and tags escaped.
QString inlineText(const QString& text);

// A title as a front-matter property. Obsidian reads "[[x]]" in a text property as a link
// (to a note that does not exist), and properties know no escapes: a word joiner (U+2060)
// goes between two brackets in a row, which shows the same and links nowhere.
QString propertyText(const QString& text);

} // namespace mimora::helper
