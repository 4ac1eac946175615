#pragma once

namespace mimora::helper {

class Database;

// Registers `weighted_bm25(message_fts, holding1, holding2, …)` on the connection: Okapi
// BM25 as FTS5's own `bm25` scores it (lower is better), except that the number of
// messages holding each phrase, which weighs the phrase, is given by the caller. FTS5's
// `bm25` counts them by reading each phrase's whole list, which for a word in most
// messages costs more than the rest of a search together; the caller can estimate the
// counts from a bounded look instead.
//
// `weighted_bm25_within(index, rows, tokens, holding1, …)` scores a part of the messages
// with its own index (the short messages) as the whole index would: `rows` and `tokens`
// are the whole index's totals, which `index_totals(index)` gives as "rows tokens".
void registerWeightedRank(Database& db);

// The weight BM25 gives a phrase found in `holding` of `rows` messages.
double inverseDocumentFrequency(double rows, double holding);

} // namespace mimora::helper
