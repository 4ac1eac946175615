#pragma once

namespace mimora::helper {

class Database;

// The name the full-text tables give in `tokenize = '…'`.
inline constexpr const char* kWordTokenizerName = "mimora_words";

// Registers the word tokenizer (wordTokens) with FTS5 on the connection. Every
// connection that opens the memory database needs it before it touches the word index,
// a message insert included (the trigger writes to the index); Database does it on open.
void registerWordTokenizer(Database& db);

} // namespace mimora::helper
