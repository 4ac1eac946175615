#pragma once

#include <QtGlobal>
#include <string>
#include <string_view>
#include <vector>

namespace mimora::helper {

// One word of a text as the full-text index keeps it.
struct WordToken {
    std::string text;        // folded (NFKC, case folded, Latin-style accents off), UTF-8
    qsizetype start = 0;     // where it stands in the text, in UTF-16 code units
    qsizetype end = 0;
    bool colocated = false;  // another form of the word before it, at the same place
    bool operator==(const WordToken&) const = default;
};

// A message is split for storing; a query for looking up what was stored.
enum class TokenUse { document, query };

// The words of `text`: ICU's word boundaries (dictionary segmentation where a script has
// no spaces between words, as Thai, Lao, Khmer and Burmese), split again at anything that
// is not a letter, digit or mark, so "parse_query" and "a.b" give two words each, as the
// query's words are split.
//
// Chinese, Japanese and Korean are kept as overlapping pairs of characters instead of
// dictionary words: a dictionary misses names and new words, and splits the same word
// differently in different sentences. A stored run gives at each character the pair that
// starts there and, colocated, the character alone, so that a one-character query is a
// lookup too. A query gives its pairs in a row (a phrase that holds at any place of a
// stored run) and, only when more words follow it, its last character alone, so that
// what follows stands at the right distance.
// `atEnd` says that nothing follows the text (a query cut into parts gives false for
// all but its last).
std::vector<WordToken> wordTokens(std::u16string_view text, TokenUse use, bool atEnd = true);

// Characters kept as pairs above.
bool isPairedScript(char32_t c);

} // namespace mimora::helper
