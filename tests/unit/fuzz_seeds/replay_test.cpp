#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// A target reports a finding by aborting, so a failing seed ends this test
// with the seed's name as the last line of its output.
TEST(FuzzSeeds, EverySeedRunsCleanly) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(SEED_DIR)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string input{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::fprintf(stderr, "seed %s\n", entry.path().filename().c_str());
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()), 0);
    ++seeds;
  }
  EXPECT_GT(seeds, 0) << "no seeds in " << SEED_DIR;
}

}  // namespace
