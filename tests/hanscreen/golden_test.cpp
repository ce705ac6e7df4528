// The renderings of golden_cases() against the images kept in golden/.
// Regenerate them with the hanscreen_golden target after a change of the
// fonts or of the renderer, and look at them before committing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "golden_cases.h"

TEST(GoldenTest, RenderingsMatchTheKeptImages) {
    for (const golden_case& c : golden_cases()) {
        const std::string path = std::string(KALMOR_GOLDEN_DIR) + "/" + c.name + ".pbm";
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << "missing " << path;
        std::stringstream kept;
        kept << in.rdbuf();
        EXPECT_TRUE(kept.str() == render_golden(c)) << c.name << " differs from " << path;
    }
}
