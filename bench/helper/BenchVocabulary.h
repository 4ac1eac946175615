#pragma once

// The words the search benchmarks write their stores with: pronounceable pseudo-words,
// distinct by construction, drawn by Zipf's law (s = 1) as natural language is.
#include <QString>
#include <random>
#include <vector>

namespace mimora::bench {

inline std::vector<QString> makeVocabulary(int size) {
    const char* onsets[] = {"b", "d", "f", "g", "k", "l", "m", "n", "p", "r", "s", "t", "v", "z", "br", "st", "tr", "pl"};
    const char* vowels[] = {"a", "e", "i", "o", "u", "ai", "ou"};
    std::vector<QString> words;
    for (int i = 0; static_cast<int>(words.size()) < size; ++i) {
        QString w;
        int n = i;
        do {
            w += QLatin1String(onsets[n % 18]);
            n /= 18;
            w += QLatin1String(vowels[n % 7]);
            n /= 7;
        } while (n > 0);
        words.push_back(w);
    }
    return words;
}

// Word ranks, the first the most frequent.
inline std::discrete_distribution<int> zipfRanks(int size) {
    std::vector<double> weights(static_cast<size_t>(size));
    for (int r = 0; r < size; ++r)
        weights[static_cast<size_t>(r)] = 1.0 / (r + 1);
    return std::discrete_distribution<int>(weights.begin(), weights.end());
}

} // namespace mimora::bench
