// The renderings of golden_cases() against the images kept in golden/.
// Regenerate them with the hanscreen_golden target after a change of the
// fonts or of the renderer, and look at them before committing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "golden_cases.h"

TEST(GoldenTest, RenderingsMatchTheKeptImages) {
    std::ifstream sum(std::string(KALMOR_GOLDEN_DIR) + "/fonts.sum");
    std::string kept_digest;
    sum >> kept_digest;
    const bool fonts_changed = kept_digest != font_digest();
    for (const golden_case& c : golden_cases()) {
        const std::string path = std::string(KALMOR_GOLDEN_DIR) + "/" + c.name + ".pbm";
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << "missing " << path;
        std::stringstream kept;
        kept << in.rdbuf();
        EXPECT_TRUE(kept.str() == render_golden(c))
            << c.name << " differs from " << path
            << (fonts_changed ? "; the fonts have changed since the images were made: rebuild the target "
                                "hanscreen_golden and look at the new images"
                              : "");
    }
}
