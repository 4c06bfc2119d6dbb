#include "Vyr/FileSystem/BufferedFileInputStream.h"

#include "VolumeTestSupport.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

using vyr::BufferedFileInputStream;
using vyr::test::TempFolder;

namespace
{
constexpr int kFileBytes = 10'000;

/** One step of a stream's use: a read of `count` bytes, or with seek set a move to `count`. */
struct Step
{
    bool seek;
    std::int64_t count;
};

struct StreamCase
{
    const char* name;
    std::vector<Step> steps;
};

Step Read(std::int64_t count)
{
    return {false, count};
}
Step Seek(std::int64_t position)
{
    return {true, position};
}

/** What a stream answered to one step and where it stood after it. */
struct Answer
{
    std::int64_t result;
    std::vector<char> bytes;
    std::int64_t position;
    bool exhausted;

    bool operator==(const Answer&) const = default;
};

void PrintTo(const Answer& answer, std::ostream* out)
{
    *out << "{result " << answer.result << ", " << answer.bytes.size() << " bytes from "
         << (answer.bytes.empty() ? -1 : static_cast<int>(static_cast<unsigned char>(answer.bytes[0])))
         << ", at " << answer.position << (answer.exhausted ? ", exhausted}" : "}");
}

std::vector<Answer> Play(juce::InputStream& stream, const std::vector<Step>& steps)
{
    std::vector<Answer> answers;
    for (const Step& step : steps)
    {
        Answer answer{};
        if (step.seek)
            answer.result = stream.setPosition(step.count) ? 1 : 0;
        else
        {
            answer.bytes.assign(static_cast<std::size_t>(step.count), '\0');
            answer.result = stream.read(answer.bytes.data(), static_cast<int>(step.count));
            answer.bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(answer.result, 0)));
        }
        answer.position = stream.getPosition();
        answer.exhausted = stream.isExhausted();
        answers.push_back(std::move(answer));
    }
    return answers;
}

// Header walks, seeks around and into the block, reads that straddle its end, reads of a block or more from
// inside it, the file's end and positions past it: every answer is the plain file stream's.
TEST(BufferedFileInputStream, EveryReadAndSeekAnswersAsThePlainFileStream)
{
    TempFolder folder;
    const juce::File file = folder.Child("pattern.bin");
    juce::MemoryBlock content(kFileBytes);
    for (int k = 0; k < kFileBytes; ++k)
        static_cast<char*>(content.getData())[k] = static_cast<char>(k % 251);
    ASSERT_TRUE(file.replaceWithData(content.getData(), content.getSize()));

    const std::vector<StreamCase> cases = {
        {"chunk walk",
         {Read(4), Read(4), Read(4), Seek(36), Read(4), Read(4), Seek(104), Read(8), Seek(0), Read(12)}},
        {"across the block's end", {Seek(4090), Read(4), Read(4), Read(4), Seek(4094), Read(6)}},
        {"large read from inside the block", {Read(10), Read(5000), Read(3), Seek(2), Read(4096), Read(1)}},
        {"a block exactly", {Read(4096), Read(4096), Read(4096), Read(4)}},
        {"the end", {Seek(kFileBytes - 3), Read(8), Read(8), Seek(kFileBytes), Read(1)}},
        {"past the end", {Seek(kFileBytes + 50), Read(4), Seek(kFileBytes - 1), Read(4), Seek(5), Read(2)}},
        {"backwards", {Seek(9000), Read(4), Seek(8000), Read(4), Seek(8996), Read(8), Seek(0), Read(2)}},
        {"nothing asked", {Read(0), Seek(7), Read(0), Read(3)}},
        {"a negative position", {Read(6), Seek(-4), Read(4), Seek(3), Read(3)}},
    };
    for (const StreamCase& streamCase : cases)
    {
        SCOPED_TRACE(streamCase.name);
        juce::FileInputStream plain(file);
        BufferedFileInputStream buffered(file);
        ASSERT_TRUE(plain.openedOk());
        ASSERT_TRUE(buffered.openedOk());
        EXPECT_EQ(Play(plain, streamCase.steps), Play(buffered, streamCase.steps));
    }
}
} // namespace
