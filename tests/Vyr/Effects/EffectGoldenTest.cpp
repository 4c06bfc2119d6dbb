// Golden values: sixteen samples of each catalog effect's output for seeded noise, rendered as a layer
// insert after a warm-up of 4,000 samples, for the output that no formula the other tests check pins down.
//
// When a change is meant to alter an effect's sound, run this suite with the environment variable
// VYR_REGENERATE_GOLDEN=1 (for example `VYR_REGENERATE_GOLDEN=1 ./vyr_effects_tests
// --gtest_filter='*Golden*'`): each case prints its fresh values instead of comparing them. Paste them over
// the old ones below, and say in the commit message why the sound changed.
#include "support/EffectKit/EffectCatalog.h"
#include "support/EffectKit/EffectKit.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
constexpr std::size_t kOffset = 4000;

const std::map<std::string, std::vector<float>>& Expected()
{
    static const std::map<std::string, std::vector<float>> values = {
        {"Compressor",
         {-0.235026762f, 0.0472337343f, -0.0524617024f, -0.0339539647f, 0.127896443f, -0.137695357f,
          0.287382722f, 0.207394809f, -0.033093337f, 0.0671686977f, -0.233393908f, -0.0152047193f,
          0.12297675f, -0.278669387f, 0.0963020846f, -0.162901402f}},
        {"Gate",
         {-0.466255099f, 0.0937121511f, -0.104093432f, -0.067376554f, 0.253813148f, -0.273282796f,
          0.57041508f, 0.411685526f, -0.0656970143f, 0.133355021f, -0.463414162f, -0.030192256f, 0.244217932f,
          -0.553453505f, 0.191277981f, -0.323587298f}},
        {"SimpleDelay",
         {-0.0924185216f, -0.223162591f, -0.351061851f, 0.0195985213f, 0.23636511f, -0.0487531722f,
          0.184282124f, 0.179265648f, 0.063298583f, 0.301014543f, -0.335301608f, -0.17496179f, 0.32133162f,
          -0.236174256f, -0.164415687f, -0.252756417f}},
        {"Drive1x",
         {-0.761307359f, 0.274067342f, -0.297861606f, -0.208719909f, 0.553956032f, -0.578596711f,
          0.829004765f, 0.718704283f, -0.204288796f, 0.359722465f, -0.759225965f, -0.102066927f, 0.541244507f,
          -0.819013834f, 0.463395149f, -0.63592279f}},
        {"Drive4x",
         {0.402867258f, -0.0383229256f, 0.181844682f, 0.994411051f, -1.37433076f, 0.117257535f,
          -0.0626418218f, 0.179217726f, -0.297485352f, 0.735630274f, -0.211080357f, 1.07712245f,
          0.0101017058f, -0.600661218f, 0.100755319f, -0.6448614f}},
        {"Drive16x",
         {-0.518119574f, 0.75475353f, -0.635228217f, 1.43447685f, -0.819596529f, -0.540236413f, 0.097031951f,
          0.134688094f, -0.231430084f, 0.374872208f, 0.238842309f, 0.310365945f, 0.978991508f, -0.891883254f,
          0.129974991f, -0.491664648f}},
        {"TwoBandEq",
         {-0.237307146f, -0.0196527392f, -0.0733309835f, -0.0690025985f, 0.150572211f, -0.131722748f,
          0.341343194f, 0.399799109f, 0.0917628109f, 0.120626755f, -0.27034238f, -0.110667847f, 0.134654924f,
          -0.324063063f, 0.0200989246f, -0.206530705f}},
        {"Tremolo",
         {-0.116571113f, 0.023456011f, -0.0260838568f, -0.0169023462f, 0.0637443289f, -0.0687113255f,
          0.143580362f, 0.103742629f, -0.0165738817f, 0.0336801857f, -0.117171034f, -0.00764243864f,
          0.0618868992f, -0.140407369f, 0.0485807545f, -0.0822774321f}},
        {"EffectRack",
         {-0.579683065f, 0.118940637f, -0.128454119f, -0.0831882209f, 0.319316477f, -0.340317309f,
          0.71673733f, 0.521708846f, -0.0747803226f, 0.174719021f, -0.574150145f, -0.0332320333f,
          0.311451077f, -0.689671457f, 0.242707491f, -0.403514564f}},
    };
    return values;
}

TEST(EffectGoldenTest, EveryCatalogEffect)
{
    for (const vyr::test::effects::EffectCase& effect : vyr::test::effects::EffectCatalog())
    {
        const auto found = Expected().find(effect.label);
        const std::vector<float> expected = found != Expected().end() ? found->second : std::vector<float>{};
        vyr::test::effects::CheckGolden(effect.label, effect.type, effect.options, kOffset, expected);
    }
}
} // namespace
