#include "PictureDecodeSize.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <string>

namespace kiv {
namespace {

struct TDecodeSizeCase
{
    const char* Name;
    QSize Full;
    bool DecodesInEighths;
    QSize Decoded;
};

class PictureDecodeSizeTest : public testing::TestWithParam<TDecodeSizeCase>
{
};

TEST_P(PictureDecodeSizeTest, FitsTheLimitAtASizeTheReaderMakesDirectly)
{
    const TDecodeSizeCase& c = GetParam();
    const QSize decoded = PictureDecodeSize(c.Full, 2048, c.DecodesInEighths);
    EXPECT_EQ(decoded, c.Decoded) << decoded.width() << " x " << decoded.height();
}

INSTANTIATE_TEST_SUITE_P(
    Table, PictureDecodeSizeTest,
    testing::Values(
        TDecodeSizeCase{"fits", {2048, 1536}, true, {2048, 1536}},
        TDecodeSizeCase{"unknown size", {}, true, {}},
        // 30 megapixels: a quarter, not the 2048 that would need 3/8 and a resampling pass.
        TDecodeSizeCase{"camera jpeg", {6720, 4480}, true, {1680, 1120}},
        TDecodeSizeCase{"12 megapixel jpeg", {4000, 3000}, true, {2000, 1500}},
        TDecodeSizeCase{"panorama jpeg", {4800, 1200}, true, {1800, 450}},
        TDecodeSizeCase{"portrait jpeg", {3000, 4000}, true, {1500, 2000}},
        // Sides that eighths do not divide round down: never above the limit.
        TDecodeSizeCase{"odd jpeg", {6721, 4481}, true, {1680, 1120}},
        TDecodeSizeCase{"exactly twice the limit", {4096, 1024}, true, {2048, 512}},
        // Even an eighth is too large: fitted as any other picture.
        TDecodeSizeCase{"beyond eighths", {20000, 100}, true, {2048, 10}},
        TDecodeSizeCase{"thin line", {40000, 1}, true, {2048, 1}},
        TDecodeSizeCase{"png", {6720, 4480}, false, {2048, 1365}}),
    [](const testing::TestParamInfo<TDecodeSizeCase>& pInfo) {
        std::string name = pInfo.param.Name;
        std::replace_if(
            name.begin(), name.end(),
            [](char pChar) { return std::isalnum(static_cast<unsigned char>(pChar)) == 0; }, '_');
        return name;
    });

} // namespace
} // namespace kiv
