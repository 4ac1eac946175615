#include "recall/VectorCodes.h"
#include "recall/VectorKernels.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>
#include <vector>

using namespace mimora::helper;

namespace {

std::vector<float> randomVector(std::mt19937_64& rng, int dims) {
    std::normal_distribution<float> normal;
    std::vector<float> v(static_cast<std::size_t>(dims));
    for (float& x : v)
        x = normal(rng);
    return v;
}

double cosine(const std::vector<float>& a, const std::vector<float>& b) {
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return ab / std::sqrt(aa * bb);
}

} // namespace

// The first-stage keys, in whatever form this processor runs them, against their
// definition: for widths that fill whole registers, end in a part of one, and are too wide
// to keep the query in registers.
TEST(VectorKernels, KeysAndDotsMatchTheirDefinition) {
    std::mt19937_64 rng(3);
    for (const int words : {1, 2, 8, 12, 33}) {
        const std::size_t count = 37;
        std::vector<std::uint64_t> signs(count * std::size_t(words)), planes(4 * std::size_t(words));
        for (auto& s : signs)
            s = rng();
        for (auto& p : planes)
            p = rng();
        std::vector<std::int32_t> keys(count - 5);
        signPlaneKeys(signs.data(), words, 5, count, planes.data(), keys.data());
        for (std::size_t i = 5; i < count; ++i) {
            std::int32_t weighted = 0, set = 0;
            for (int bit = 0; bit < 64 * words; ++bit) {
                const std::size_t w = std::size_t(bit / 64);
                if (!((signs[i * std::size_t(words) + w] >> (bit % 64)) & 1))
                    continue;
                ++set;
                for (int p = 0; p < 4; ++p)
                    weighted += std::int32_t((planes[std::size_t(p * words) + w] >> (bit % 64)) & 1) << p;
            }
            ASSERT_EQ(keys[i - 5], 2 * weighted - 15 * set) << "words " << words << " vector " << i;
        }
    }
    for (const int n : {1, 31, 768, 1000}) {
        std::vector<std::int8_t> a(static_cast<std::size_t>(n)), b(static_cast<std::size_t>(n));
        std::int32_t expected = 0;
        for (int i = 0; i < n; ++i) {
            a[std::size_t(i)] = std::int8_t(int(rng() % 255) - 127);
            b[std::size_t(i)] = std::int8_t(int(rng() % 255) - 127);
            expected += a[std::size_t(i)] * b[std::size_t(i)];
        }
        EXPECT_EQ(dotInt8(a.data(), b.data(), n), expected) << n;
    }
}

// Enough vectors that the first stage passes on only a share of them, with a width that is
// not a whole number of words: a slightly moved copy of a stored vector finds that vector
// first, results come most similar first, and the similarities are close to the cosines.
TEST(VectorCodes, FindsNearVectorsAmongManyAndScoresThemClosely) {
    constexpr int kDims = 200;
    std::mt19937_64 rng(11);
    std::vector<std::vector<float>> stored;
    VectorCodes codes(kDims);
    for (int i = 0; i < 30000; ++i) {
        stored.push_back(randomVector(rng, kDims));
        codes.add(1000 + i, stored.back().data());
    }
    std::normal_distribution<float> noise(0.0f, 0.3f);
    for (int q = 0; q < 20; ++q) {
        const std::size_t target = std::size_t(rng() % stored.size());
        std::vector<float> query = stored[target];
        for (float& x : query)
            x += noise(rng);
        const auto found = codes.nearest(query.data(), 5);
        ASSERT_EQ(found.size(), 5u);
        EXPECT_EQ(found.front().first, qint64(1000 + target)) << "query " << q;
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (i > 0) {
                EXPECT_GE(found[i - 1].second, found[i].second);
            }
            EXPECT_NEAR(found[i].second, cosine(query, stored[std::size_t(found[i].first - 1000)]), 0.02);
        }
    }
    // More asked for than stored, a vector of zeros stored or asked: no failure.
    VectorCodes few(kDims);
    few.add(1, stored[0].data());
    few.add(2, std::vector<float>(kDims, 0.0f).data());
    EXPECT_EQ(few.nearest(stored[0].data(), 10).front().first, 1);
    EXPECT_EQ(few.nearest(stored[0].data(), 10).size(), 2u);
    EXPECT_TRUE(few.nearest(std::vector<float>(kDims, 0.0f).data(), 10).empty());
}

// The file holds everything a search needs; a file cut short, or of another width, is
// refused rather than read in part.
TEST(VectorCodes, FileRoundTripAndRefusals) {
    constexpr int kDims = 96;
    std::mt19937_64 rng(5);
    VectorCodes codes(kDims);
    std::vector<std::vector<float>> stored;
    for (int i = 0; i < 500; ++i) {
        stored.push_back(randomVector(rng, kDims));
        codes.add(i * 7, stored.back().data());
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("codes.index");
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(codes.writeTo(fd));
    ::close(fd);

    const auto read = VectorCodes::readFrom(path, kDims);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->size(), codes.size());
    for (int q = 0; q < 10; ++q)
        EXPECT_EQ(read->nearest(stored[std::size_t(q)].data(), 3), codes.nearest(stored[std::size_t(q)].data(), 3));

    EXPECT_FALSE(VectorCodes::readFrom(path, kDims + 1).has_value());
    ASSERT_EQ(::truncate(name.constData(), QFileInfo(path).size() - 1), 0);
    EXPECT_FALSE(VectorCodes::readFrom(path, kDims).has_value());
    ASSERT_EQ(::truncate(name.constData(), 10), 0);
    EXPECT_FALSE(VectorCodes::readFrom(path, kDims).has_value());
}
