#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "json_shapes.hpp"

namespace {

// Every seed of the fuzz corpus, decoded into every request shape: no crash,
// and each successful decode reads back unchanged after writing.
TEST(JsonFuzzCorpus, SeedsKeepTheWriteReadBackProperty) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(JSON_CORPUS_DIR)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string input{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const auto fault = shapes::AnyRoundTripFault(input);
    EXPECT_FALSE(fault.has_value()) << entry.path() << ": " << fault.value_or("");
    ++seeds;
  }
  EXPECT_GT(seeds, 0) << "no seeds in " << JSON_CORPUS_DIR;
}

}  // namespace
