/*
 * Turns UTF-16 text into the tokens the word index stores or looks up. wordTokens walks the code
 * points, skips those that are not word characters, and groups the rest into runs that are either
 * wholly paired script (Chinese, Japanese, Korean) or wholly not; a mark may continue either kind
 * of run. Paired runs become overlapping two-character tokens, and documents also get each single
 * character. ASCII runs are lower-cased directly, and other runs are cut at ICU word boundaries,
 * then case-folded with Latin, Greek and Cyrillic accents stripped. Each token keeps its start and
 * end in code units of the input, and the ICU objects live once per thread in unicode().
 */
#include "store/WordTokens.h"

#include <memory>
#include <optional>
#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

namespace mimora::helper {

namespace {

// A valid surrogate pair decodes to one code point with width 2 (D83D DE00 gives U+1F600); a lone
// surrogate is returned as it is, with width 1.
char32_t codePointAt(std::u16string_view s, size_t i, size_t* width) {
    const char16_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        *width = 2;
        return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
    }
    *width = 1;
    return c;
}

bool isMark(char32_t c) { return (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0; }

// Below 0x80 only letters and digits count, so ASCII punctuation always ends a run; beyond ASCII,
// any letter, number or mark counts.
bool isWordChar(char32_t c) {
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK | U_GC_M_MASK)) != 0;
}

// The accents of Latin, Greek and Cyrillic letters, which people leave off when they type
// ("cafe" for "café"). The marks of other scripts (Devanagari's vowel signs, the kana's
// voicing marks) are part of their letters and stay.
bool isAccent(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
           (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
           (c >= 0xFE20 && c <= 0xFE2F);
}

// The normalizers are ICU's shared instances and are not owned here; only the word iterator is
// owned.
struct Unicode {
    const icu::Normalizer2* foldCase = nullptr;
    const icu::Normalizer2* decompose = nullptr;
    const icu::Normalizer2* compose = nullptr;
    std::unique_ptr<icu::BreakIterator> words;
};

// One word iterator per thread: making one loads ICU's rules and dictionaries.
Unicode& unicode() {
    // All calls share one status, so after the first failure the later lookups give null, and the
    // iterator is dropped on any failure. folded and addWords then fall back to the raw text and
    // to whole runs.
    thread_local Unicode u = [] {
        Unicode made;
        UErrorCode status = U_ZERO_ERROR;
        made.foldCase = icu::Normalizer2::getNFKCCasefoldInstance(status);
        made.decompose = icu::Normalizer2::getNFDInstance(status);
        made.compose = icu::Normalizer2::getNFCInstance(status);
        made.words.reset(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            made.words.reset();
        return made;
    }();
    return u;
}

// Called only on ASCII runs, so casting each code unit to char loses nothing.
void foldAscii(std::u16string_view word, std::string& out) {
    out.clear();
    out.reserve(word.size());
    for (const char16_t c : word)
        out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
}

// Letters that may carry an accent (precomposed or combining): Latin, Greek, Cyrillic.
bool mayHoldAccent(const icu::UnicodeString& s) {
    // Tests single UTF-16 code units against these ranges, which lets folded skip the decompose
    // and compose steps for text of other scripts.
    for (int32_t i = 0; i < s.length(); ++i) {
        const char16_t c = s.charAt(i);
        if ((c >= 0x00C0 && c <= 0x052F) || (c >= 0x1AB0 && c <= 0x1FFF) || (c >= 0x20D0 && c <= 0x20FF) ||
            (c >= 0xFE20 && c <= 0xFE2F))
            return true;
    }
    return false;
}

icu::UnicodeString folded(std::u16string_view word) {
    Unicode& u = unicode();
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString raw(false, word.data(), static_cast<int32_t>(word.size()));
    // NFKC case folding, so full-width "ＡＢ" becomes "ab".
    icu::UnicodeString out = u.foldCase ? u.foldCase->normalize(raw, status) : raw;
    // Any failure, or a missing normalizer, gives back the unfolded word.
    if (U_FAILURE(status) || !u.decompose || !u.compose)
        return raw;
    if (!mayHoldAccent(out))
        return out;
    // Decomposing turns é into e plus U+0301, so dropping the accent leaves a plain e: "Café" ends
    // as "cafe".
    const icu::UnicodeString parts = u.decompose->normalize(out, status);
    icu::UnicodeString kept;
    bool dropped = false;
    for (int32_t i = 0; i < parts.length(); i = parts.moveIndex32(i, 1)) {
        const UChar32 c = parts.char32At(i);
        if (isAccent(static_cast<char32_t>(c)))
            dropped = true;
        else
            kept.append(c);
    }
    // Composes again only when an accent was dropped, so that the marks that are kept rejoin their
    // letters.
    if (dropped) {
        out = u.compose->normalize(kept, status);
        if (U_FAILURE(status))
            return raw;
    }
    return out;
}

std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// Plain UTF-8 in one to four bytes; U+00E9 gives C3 A9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A run of Chinese, Japanese or Korean characters as pairs (see wordTokens). `tail`
// notes a query's last character, dropped again when nothing follows it.
void addPairs(std::u16string_view text, size_t from, size_t to, TokenUse use,
              std::vector<WordToken>& out, std::optional<size_t>& tail) {
    // The run is folded as a whole, while spans keep each character's place in the unfolded text.
    const icu::UnicodeString run = folded(text.substr(from, to - from));
    std::vector<std::pair<size_t, size_t>> spans;
    for (size_t i = from; i < to;) {
        size_t width = 0;
        codePointAt(text, i, &width);
        spans.emplace_back(i, i + width);
        i += width;
    }
    std::vector<std::string> chars;
    for (int32_t i = 0; i < run.length(); i = run.moveIndex32(i, 1)) {
        chars.emplace_back();
        appendUtf8(chars.back(), static_cast<char32_t>(run.char32At(i)));
    }
    // Folding may join or split characters (half-width kana and their marks); then each
    // one is placed over the whole run.
    const bool placed = chars.size() == spans.size();
    const auto span = [&](size_t i, size_t last) {
        return placed ? std::pair{qsizetype(spans[i].first), qsizetype(spans[last].second)}
                      : std::pair{qsizetype(from), qsizetype(to)};
    };
    const size_t n = chars.size();
    if (n == 0)
        return;
    // A one-character query gives that character alone, with no tail recorded, so it survives at
    // the end.
    if (use == TokenUse::query && n == 1) {
        const auto [s, e] = span(0, 0);
        out.push_back({chars[0], s, e, false});
        return;
    }
    // Document 東京都 gives 東京, 東, 京都, 京, 都. Each single except the last is colocated with the pair
    // before it, so positions advance once per character, and a query's pairs 東京 京都 followed by
    // its own 都 land on the same positions.
    for (size_t i = 0; i < n; ++i) {
        if (i + 1 < n) {
            const auto [s, e] = span(i, i + 1);
            out.push_back({chars[i] + chars[i + 1], s, e, false});
        }
        const bool last = i + 1 == n;
        // A query keeps the single character only for the run's last one, as its tail: query 東京
        // gives 東京, 京.
        if (use == TokenUse::document || last) {
            const auto [s, e] = span(i, i);
            out.push_back({chars[i], s, e, !last});
            if (use == TokenUse::query)
                tail = out.size() - 1;
        }
    }
}

// A run of letters, digits and marks with something beyond ASCII in it, at ICU's word
// boundaries.
void addWords(std::u16string_view text, size_t from, size_t to, std::vector<WordToken>& out) {
    // Without an iterator, the whole run is kept as one word.
    icu::BreakIterator* words = unicode().words.get();
    std::vector<size_t> cuts{from};
    if (words) {
        UErrorCode status = U_ZERO_ERROR;
        UText ut = UTEXT_INITIALIZER;
        // The text covers only this run, so break positions count from its start and are shifted
        // by from.
        utext_openUChars(&ut, text.data() + from, static_cast<int64_t>(to - from), &status);
        words->setText(&ut, status);
        if (U_SUCCESS(status))
            for (int32_t at = words->next(); at != icu::BreakIterator::DONE; at = words->next())
                cuts.push_back(from + static_cast<size_t>(at));
        utext_close(&ut);
    }
    // Makes sure the last piece reaches the end of the run.
    if (cuts.back() != to)
        cuts.push_back(to);
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        const size_t s = cuts[k], e = cuts[k + 1];
        // Empty pieces, and pieces that fold to nothing, make no token.
        if (e <= s)
            continue;
        std::string word = utf8(folded(text.substr(s, e - s)));
        if (!word.empty())
            out.push_back({std::move(word), qsizetype(s), qsizetype(e), false});
    }
}

} // namespace

bool isPairedScript(char32_t c) {
    return (c >= 0x3005 && c <= 0x3007) ||   // iteration and closing marks, ideographic zero
           (c >= 0x3040 && c <= 0x30FF) ||   // Hiragana, Katakana
           (c >= 0x3400 && c <= 0x4DBF) ||   // CJK extension A
           (c >= 0x4E00 && c <= 0x9FFF) ||   // CJK unified ideographs
           (c >= 0xAC00 && c <= 0xD7AF) ||   // Hangul syllables
           (c >= 0xF900 && c <= 0xFAFF) ||   // CJK compatibility ideographs
           (c >= 0xFF66 && c <= 0xFF9F) ||   // half-width Katakana
           (c >= 0x20000 && c <= 0x2FA1F);   // CJK extensions B and later
}

std::vector<WordToken> wordTokens(std::u16string_view text, TokenUse use, bool atEnd) {
    std::vector<WordToken> out;
    std::optional<size_t> tail;
    std::string scratch;
    for (size_t i = 0; i < text.size();) {
        size_t width = 0;
        char32_t c = codePointAt(text, i, &width);
        if (!isWordChar(c)) {
            i += width;
            continue;
        }
        const size_t start = i;
        const bool paired = isPairedScript(c);
        bool ascii = true;
        while (i < text.size()) {
            c = codePointAt(text, i, &width);
            // A run ends at a non-word character, or where paired and unpaired script meet, unless
            // the character there is a mark.
            if (!isWordChar(c) || (isPairedScript(c) != paired && !isMark(c)))
                break;
            ascii = ascii && c < 0x80;
            i += width;
        }
        if (paired) {
            addPairs(text, start, i, use, out, tail);
        } else if (ascii) {
            // ICU never splits a run of ASCII letters and digits.
            foldAscii(text.substr(start, i - start), scratch);
            out.push_back({scratch, qsizetype(start), qsizetype(i), false});
        } else {
            addWords(text, start, i, out);
        }
    }
    // The tail goes only if it is the very last token of text ending the query: 東京 alone ends as
    // 東京, while in 東京 tower the 京 stays because later tokens follow it.
    if (atEnd && tail && *tail + 1 == out.size())
        out.pop_back();
    return out;
}

} // namespace mimora::helper
