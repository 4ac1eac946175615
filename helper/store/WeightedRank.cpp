/*
 * Adds FTS5 auxiliary functions for BM25 ranking where the caller supplies, for each phrase, how
 * many messages hold it. scoreBm25 does the work for both scoring functions: it takes the
 * collection's row and token totals from its arguments or from the index, then finds the current
 * row's length and counts each phrase's hits in that row. It sums one BM25 term per phrase and
 * returns the sum negated, so lower sorts first. index_totals returns the index's totals as text,
 * ready to be passed on to weighted_bm25_within. registerWeightedRank gets the fts5_api pointer
 * through a pointer-binding query and throws SqliteError when it cannot register.
 */
#include "store/WeightedRank.h"

#include "store/Database.h"

#include <algorithm>
#include <cmath>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace mimora::helper {

namespace {

// FTS5's own constants, so that scores agree with `bm25` where the weights do.
constexpr double kK1 = 1.2;
// kB sets how much a row's length counts: 0 would ignore length, 1 would scale fully by it.
constexpr double kB = 0.75;

// `given` leading arguments are the message and token totals to score by; without them,
// the index's own.
void scoreBm25(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result, int argc,
               sqlite3_value** argv, int given) {
    const int phrases = api->xPhraseCount(fts);
    sqlite3_int64 rows = 0;
    sqlite3_int64 tokens = 0;
    int rc = SQLITE_OK;
    // Only weighted_bm25_within passes given == 2; its first two arguments are consumed here, so
    // argv then starts at the first holding count.
    if (given == 2 && argc >= 2) {
        rows = sqlite3_value_int64(argv[0]);
        tokens = sqlite3_value_int64(argv[1]);
        argv += 2;
        argc -= 2;
    } else {
        rc = api->xRowCount(fts, &rows);
        if (rc == SQLITE_OK)
            rc = api->xColumnTotalSize(fts, -1, &tokens);
    }
    int length = 0;
    if (rc == SQLITE_OK)
        rc = api->xColumnSize(fts, -1, &length);
    int instances = 0;
    if (rc == SQLITE_OK)
        rc = api->xInstCount(fts, &instances);
    // Hits per phrase in this row only; an instance whose phrase index is out of range is ignored.
    std::vector<int> frequency(static_cast<size_t>(std::max(phrases, 0)), 0);
    for (int i = 0; rc == SQLITE_OK && i < instances; ++i) {
        int phrase = 0, column = 0, offset = 0;
        rc = api->xInst(fts, i, &phrase, &column, &offset);
        if (rc == SQLITE_OK && phrase >= 0 && phrase < phrases)
            ++frequency[static_cast<size_t>(phrase)];
    }
    // Any failed API call ends the call with that SQLite error instead of a partial score.
    if (rc != SQLITE_OK) {
        sqlite3_result_error_code(result, rc);
        return;
    }
    // With 100 rows of 1000 tokens the average is 10, so a row of 20 tokens gives norm = 1.2 ×
    // (0.25 + 0.75 × 2) = 2.1. A phrase found once then scores weight × 2.2 / 3.1, about 0.71 ×
    // weight.
    const double average = rows > 0 ? static_cast<double>(tokens) / static_cast<double>(rows) : 1.0;
    const double norm = kK1 * (1.0 - kB + kB * length / std::max(average, 1.0));
    double score = 0;
    for (int p = 0; p < phrases; ++p) {
        // A phrase without a count given counts as a rare one.
        const double holding = p < argc ? std::clamp(sqlite3_value_double(argv[p]), 0.0,
                                                     static_cast<double>(rows))
                                        : 1.0;
        const double weight = inverseDocumentFrequency(static_cast<double>(rows), holding);
        const double f = frequency[static_cast<size_t>(p)];
        score += weight * (f * (kK1 + 1.0)) / (f + norm);
    }
    // Negated like FTS5's bm25, so that ascending order puts the best match first.
    sqlite3_result_double(result, -score);
}

void weightedBm25(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result, int argc,
                  sqlite3_value** argv) {
    scoreBm25(api, fts, result, argc, argv, 0);
}

void weightedBm25Within(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result,
                        int argc, sqlite3_value** argv) {
    // Without both totals, scoreBm25 would read holding counts as the totals, so the call fails
    // with a message instead.
    if (argc < 2) {
        sqlite3_result_error(result, "weighted_bm25_within: the totals are missing", -1);
        return;
    }
    scoreBm25(api, fts, result, argc, argv, 2);
}

void indexTotals(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result, int,
                 sqlite3_value**) {
    sqlite3_int64 rows = 0;
    sqlite3_int64 tokens = 0;
    int rc = api->xRowCount(fts, &rows);
    if (rc == SQLITE_OK)
        rc = api->xColumnTotalSize(fts, -1, &tokens);
    if (rc != SQLITE_OK) {
        sqlite3_result_error_code(result, rc);
        return;
    }
    // For example, 1000 rows holding 25000 tokens give "1000 25000".
    const std::string text = std::to_string(rows) + ' ' + std::to_string(tokens);
    // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because the local string is
    // gone once this function returns.
    sqlite3_result_text(result, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

} // namespace

double inverseDocumentFrequency(double rows, double holding) {
    // As FTS5 has it: never below a small positive value, so that a phrase in most
    // messages still counts for something.
    return std::max(std::log((rows - holding + 0.5) / (holding + 0.5)), 1e-6);
}

void registerWeightedRank(Database& db) {
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db.handle(), "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK)
        throw SqliteError("the full-text extension is missing");
    // FTS5 answers SELECT fts5(?) by writing its API pointer through a pointer bound with the type
    // "fts5_api_ptr"; if FTS5 is absent, api stays null.
    sqlite3_bind_pointer(statement, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    if (!api || api->iVersion < 2)
        throw SqliteError("the full-text extension is too old");
    // The functions are registered with no user data and no destructor; a failure for any one of
    // them throws.
    if (api->xCreateFunction(api, "weighted_bm25", nullptr, &weightedBm25, nullptr) != SQLITE_OK ||
        api->xCreateFunction(api, "weighted_bm25_within", nullptr, &weightedBm25Within, nullptr) != SQLITE_OK ||
        api->xCreateFunction(api, "index_totals", nullptr, &indexTotals, nullptr) != SQLITE_OK)
        throw SqliteError("cannot register the ranking function");
}

} // namespace mimora::helper
