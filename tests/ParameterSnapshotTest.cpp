/*
 * Checks the reader the audio thread uses against values stored straight into each parameter's raw
 * atomic. It then checks, with two running processors, that a NaN sent the way a host sends values
 * leaves the output unchanged. Each SnapshotCase is a sequence of writes applied to every
 * parameter in turn. The expected read for each write comes from that parameter's own range and
 * default and from the previous expected read. fieldOf maps an ID to its Snapshot field, so one
 * loop covers every parameter.
 */
#include "helpers/ProcessorFixture.h"
#include "params/ParameterIds.h"
#include "params/ParameterSnapshot.h"
#include "params/ParameterTable.h"

#include <cmath>
#include <limits>
#include <ostream>

// The audio thread's reading of the raw parameter values: a host's NaN or infinity reads as the
// last good value (the default before any), a finite value beyond the range as its nearer end,
// and a good value exactly as it is.
namespace
{
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr auto infinity = std::numeric_limits<float>::infinity();

/** What a raw value reads as, given the parameter's range, default and the last good read. */
enum class Expect
{
    theValue,
    theDefault,
    lastGood,
    rangeStart,
    rangeEnd
};

struct Write
{
    float raw; // NaN or infinity as written; finite values as a fraction of the range, or beyond it
    bool fractionOfRange;
    Expect expect;
};

struct SnapshotCase
{
    const char* name;
    std::vector<Write> writes;
};

std::ostream& operator<< (std::ostream& os, const SnapshotCase& c)
{
    return os << c.name;
}

// The writes in a case run in order, and lastGood starts at the default, so a NaN that comes first
// reads as the default. After 1.0e30 clamps to the range end, the NaN that follows reads as that
// end, not as 1.0e30.
const SnapshotCase snapshotCases[] = {
    {"NaNBeforeAnyGoodValueReadsAsTheDefault", {{notANumber, false, Expect::theDefault}}},
    {"InfinitiesBeforeAnyGoodValueReadAsTheDefault",
     {{infinity, false, Expect::theDefault}, {-infinity, false, Expect::theDefault}}},
    {"NaNAndInfinityAfterAGoodValueReadAsIt",
     {{0.25f, true, Expect::theValue},
      {notANumber, false, Expect::lastGood},
      {infinity, false, Expect::lastGood},
      {-infinity, false, Expect::lastGood},
      {0.75f, true, Expect::theValue}}},
    {"HugeAndNegativeAreClampedAndThenAreTheLastGood",
     {{1.0e30f, false, Expect::rangeEnd},
      {notANumber, false, Expect::lastGood},
      {-1.0e30f, false, Expect::rangeStart},
      {-1.0f, true, Expect::rangeStart},
      {2.0f, true, Expect::rangeEnd},
      {notANumber, false, Expect::lastGood}}},
    {"RangeEndsReadAsThemselves", {{0.0f, true, Expect::theValue}, {1.0f, true, Expect::theValue}}},
};

struct SnapshotReading : ::testing::TestWithParam<SnapshotCase>
{
};

/** The snapshot's field for a parameter ID. */
float fieldOf (const nebrisk::params::Snapshot& s, const juce::String& id)
{
    namespace p = nebrisk::params;
    // The array is rebuilt from the snapshot on each call. An ID with no entry fails the test
    // without stopping it and yields 0.
    const std::pair<const char*, float> fields[] = {{p::drive, s.drive},
                                                    {p::mix, s.mix},
                                                    {p::output, s.output},
                                                    {p::mode, s.mode},
                                                    {p::filterCutoff, s.filterCutoff},
                                                    {p::filterReso, s.filterReso},
                                                    {p::filterType, s.filterType},
                                                    {p::glitchOn, s.glitchOn},
                                                    {p::glitchChaos, s.glitchChaos}};

    for (const auto& [name, value] : fields)
        if (id == name)
            return value;

    ADD_FAILURE() << "no field for " << id;
    return 0.0f;
}
} // namespace

TEST_P (SnapshotReading, EveryParameterReadsFiniteAndInRange)
{
    // A fresh processor and reader for each parameter, so no earlier parameter's writes or last
    // good value carry over.
    for (const auto& info : nebrisk::params::parameterTable)
    {
        const auto* id = info.id;
        RavokDistortionProcessor processor;
        nebrisk::params::SnapshotReader reader (processor.parameters);
        // Storing into the raw atomic skips the parameter's setValue, so no clamping or snapping
        // happens before the reader sees the value.
        auto* raw = processor.parameters.getRawParameterValue (id);
        const auto* parameter = processor.parameters.getParameter (id);
        const auto& range = parameter->getNormalisableRange();
        // getDefaultValue is normalised; this maps it back to plain units, so drive's 0.5 on
        // 0..100 becomes 50.
        const auto defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
        auto lastGood = defaultValue;

        for (size_t w = 0; w < GetParam().writes.size(); ++w)
        {
            const auto& write = GetParam().writes[w];
            // A fraction maps onto the plain range: 0.25 on output's -24..6 gives -24 + 0.25 * 30
            // = -16.5, while -1.0 or 2.0 lands outside the range.
            const auto value = write.fractionOfRange ? range.start + write.raw * (range.end - range.start) : write.raw;
            raw->store (value);

            const auto expected = [&]
            {
                switch (write.expect)
                {
                    case Expect::theValue:
                        return value;
                    case Expect::theDefault:
                        return defaultValue;
                    case Expect::lastGood:
                        return lastGood;
                    case Expect::rangeStart:
                        return range.start;
                    case Expect::rangeEnd:
                        return range.end;
                }
                // Reached only on a value outside the enum; NaN never equals a read, so such a
                // case fails.
                return notANumber;
            }();

            // The block's snapshot and the per-use reads agree.
            const auto read = fieldOf (reader.read(), id);
            EXPECT_EQ (read, expected) << id << ", write " << w << " (" << value << ")";

            // glitchOn and glitchChaos also have their own accessors on the reader, checked only
            // while their parameter is the one being written.
            if (juce::String (id) == nebrisk::params::glitchOn)
            {
                EXPECT_EQ (reader.glitchOn(), expected) << id << ", write " << w;
            }

            if (juce::String (id) == nebrisk::params::glitchChaos)
            {
                EXPECT_EQ (reader.glitchChaos(), expected) << id << ", write " << w;
            }

            // The expected read, not the value written, becomes the last good one, so after a
            // clamp it is the range end.
            lastGood = expected;
        }
    }
}

// The generator names each instance after its case, so case names must hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P (Values, SnapshotReading, ::testing::ValuesIn (snapshotCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// A NaN from a host for two blocks changes nothing a listener hears: the processor runs on with
// the values it had, sample for sample the same as an untouched one.
TEST (SnapshotReading, NaNParametersLeaveTheOutputAsItWas)
{
    for (const auto& info : nebrisk::params::parameterTable)
    {
        const auto* id = info.id;
        std::unique_ptr<RavokDistortionProcessor> processors[2] = {std::make_unique<RavokDistortionProcessor>(),
                                                                   std::make_unique<RavokDistortionProcessor>()};

        for (auto& p : processors)
        {
            // Both processors get the same seed, sample rate, block size and glitch switch, and
            // the same pattern cells (0,0), (1,3), (2,6), (3,9) and (4,12) stored as 2. The only
            // difference between them is then the NaN written later.
            p->setRandomSeed (3);
            p->prepareToPlay (48000.0, 512);
            setPlain (*p, nebrisk::params::glitchOn, 1.0f);

            for (int row = 0; row < 5; ++row)
                p->glitchPattern[row][row * 3].store (2);
        }

        juce::AudioBuffer<float> buffers[2] = {juce::AudioBuffer<float> (2, 512), juce::AudioBuffer<float> (2, 512)};
        juce::MidiBuffer midi;
        juce::Random noise (11);
        int differing = 0;

        for (int b = 0; b < 60; ++b)
        {
            // The NaN goes in through setValueNotifyingHost, the normalised path, at block 20. At
            // block 22, processor 0's normalised value is put back, so blocks 20 and 21 run with
            // the NaN.
            if (b == 20)
                processors[1]->parameters.getParameter (id)->setValueNotifyingHost (notANumber);

            if (b == 22)
                processors[1]->parameters.getParameter (id)->setValueNotifyingHost (
                    processors[0]->parameters.getParameter (id)->getValue());

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffers[0].setSample (ch, i, 0.5f * (2.0f * noise.nextFloat() - 1.0f));

            // Both buffers get identical noise within ±0.5, since each processor overwrites its
            // buffer in place.
            buffers[1].makeCopyOf (buffers[0]);

            for (int k = 0; k < 2; ++k)
                processors[k]->processBlock (buffers[k], midi);

            // Exact comparison: a NaN in either output counts as differing, as NaN never equals
            // itself.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    differing += buffers[0].getSample (ch, i) == buffers[1].getSample (ch, i) ? 0 : 1;
        }

        EXPECT_EQ (differing, 0) << id << " NaN changed " << differing << " samples";
    }
}
