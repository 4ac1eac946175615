#include "store/WordTokenizer.h"

#include "store/Database.h"
#include "store/WordTokens.h"

#include <sqlite3.h>
#include <string>
#include <vector>

namespace mimora::helper {

namespace {

int create(void*, const char**, int, Fts5Tokenizer** out) {
    // Stateless: the ICU objects are per thread (see wordTokens).
    static int self = 0;
    *out = reinterpret_cast<Fts5Tokenizer*>(&self);
    return SQLITE_OK;
}

void destroy(Fts5Tokenizer*) {}

using TokenSink = int (*)(void*, int, const char*, int, int, int);

// UTF-8 to UTF-16, with the byte offset of every code unit (and of the end); a byte that
// starts no valid sequence stands for U+FFFD.
void decode(const unsigned char* s, int length, std::u16string& out, std::vector<int>& offsets) {
    out.clear();
    offsets.clear();
    for (int i = 0; i < length;) {
        const unsigned char b = s[i];
        int need = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        char32_t c = need == 0 ? b : need == 1 ? b & 0x1F : need == 2 ? b & 0x0F : b & 0x07;
        bool ok = need >= 0 && i + need < length;
        for (int k = 1; ok && k <= need; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (s[i + k] & 0x3F);
        }
        if (!ok || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            c = 0xFFFD;
            need = 0;
        }
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            offsets.push_back(i);
            offsets.push_back(i);
        } else {
            out += static_cast<char16_t>(c);
            offsets.push_back(i);
        }
        i += need + 1;
    }
    offsets.push_back(length);
}

bool isAsciiWordByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Messages are mostly ASCII words with a few others among them. The ASCII words are the
// runs of letters and digits (ICU never splits one), lower-cased here without a UTF-16
// copy; each stretch between ASCII blanks or punctuation that holds anything else goes
// through wordTokens. ASCII punctuation ends every word and run, so cutting there splits
// nothing that wordTokens would keep together.
int tokenize(Fts5Tokenizer*, void* context, int flags, const char* text, int length, TokenSink sink) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    // A document is split for storing, anything else (a query) for looking up.
    const TokenUse use = (flags & (FTS5_TOKENIZE_DOCUMENT | FTS5_TOKENIZE_AUX)) ? TokenUse::document : TokenUse::query;
    thread_local std::string word;
    thread_local std::u16string utf16;
    thread_local std::vector<int> offsets;
    for (int i = 0; i < length;) {
        if (bytes[i] < 0x80 && !isAsciiWordByte(bytes[i])) {
            ++i;
            continue;
        }
        const int start = i;
        bool ascii = true;
        for (; i < length && (bytes[i] >= 0x80 || isAsciiWordByte(bytes[i])); ++i)
            ascii = ascii && bytes[i] < 0x80;
        if (ascii) {
            const char* token = text + start;
            for (int k = start; k < i; ++k) {
                if (bytes[k] >= 'A' && bytes[k] <= 'Z') {
                    word.assign(text + start, static_cast<size_t>(i - start));
                    for (char& c : word)
                        if (c >= 'A' && c <= 'Z')
                            c = static_cast<char>(c + 32);
                    token = word.data();
                    break;
                }
            }
            if (const int rc = sink(context, 0, token, i - start, start, i); rc != SQLITE_OK)
                return rc;
            continue;
        }
        decode(bytes + start, i - start, utf16, offsets);
        // A query's last character of Chinese, Japanese or Korean is left out only at the
        // very end (see wordTokens): a stretch before the end keeps it.
        const bool last = i >= length || [&] {
            for (int k = i; k < length; ++k)
                if (bytes[k] >= 0x80 || isAsciiWordByte(bytes[k]))
                    return false;
            return true;
        }();
        for (const WordToken& t : wordTokens(utf16, use, last)) {
            const int rc = sink(context, t.colocated ? FTS5_TOKEN_COLOCATED : 0, t.text.data(),
                                static_cast<int>(t.text.size()), start + offsets[static_cast<size_t>(t.start)],
                                start + offsets[static_cast<size_t>(t.end)]);
            if (rc != SQLITE_OK)
                return rc;
        }
    }
    return SQLITE_OK;
}

} // namespace

void registerWordTokenizer(Database& db) {
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db.handle(), "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK)
        throw SqliteError("the full-text extension is missing");
    sqlite3_bind_pointer(statement, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    fts5_tokenizer tokenizer{&create, &destroy, &tokenize};
    if (!api || api->xCreateTokenizer(api, kWordTokenizerName, nullptr, &tokenizer, nullptr) != SQLITE_OK)
        throw SqliteError("cannot register the word tokenizer");
}

} // namespace mimora::helper
