// The LV2 wrapper's pieces that need no host: host values made safe, the Turtle numbers, the
// block-length options, the state text and a state JUCE's LV2 client saved
// (tests/ParameterTest.cpp holds the ports and the Turtle to the parameter table).
#include "PluginProcessor.h"
#include "formats/lv2/Lv2Numbers.h"
#include "formats/lv2/Lv2Ports.h"
#include "formats/lv2/Lv2StateText.h"
#include "formats/lv2/Lv2Turtle.h"
#include "params/ParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace params = nebrisk::params;
namespace lv2 = nebrisk::lv2;

//==============================================================================
TEST (Lv2Format, HostValuesAreMadeSafe)
{
    // One row per check: an index into parameterTable, the raw value a host sent, and what
    // sanitisePlain must return, where nullopt means the value is refused outright.
    struct Case
    {
        int index;
        float value;
        std::optional<float> expected;
    };

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    // NaN and both infinities are refused. Finite values are clamped into the entry's range (150
    // becomes 100 at index 0, -99 becomes -24 at index 2). Index 3 rounds to the nearest whole
    // value before clamping (2.6 to 3, 1.49 to 1, 7 to 3), index 7 rounds 0.5 up, and index 4
    // lifts 5 to 20.
    const Case cases[] = {
        {0, 80.0f, 80.0f},   {0, nan, std::nullopt}, {0, inf, std::nullopt}, {0, -inf, std::nullopt},
        {0, 150.0f, 100.0f}, {2, -99.0f, -24.0f},    {3, 2.6f, 3.0f},        {3, 1.49f, 1.0f},
        {3, 7.0f, 3.0f},     {6, -1.0f, 0.0f},       {7, 0.49f, 0.0f},       {7, 0.5f, 1.0f},
        {4, 5.0f, 20.0f},    {5, 0.71f, 0.71f},
    };

    // A failure prints the parameter's id and the value sent, since the rows carry no names.
    for (const auto& c : cases)
        EXPECT_EQ (params::sanitisePlain (params::parameterTable[c.index], c.value), c.expected)
            << params::parameterTable[c.index].id << " " << c.value;
}

TEST (Lv2Format, TurtleNumbersReadBackExactly)
{
    // 1/3 has no short decimal form, so it tests exact float round-tripping; 0 and 6 are whole
    // numbers that must still be written with a dot.
    for (const auto value : {0.707f, 20000.0f, -24.0f, 0.1f, 1.0f / 3.0f, 0.0f, 6.0f})
    {
        const auto text = lv2::turtleNumber (value);
        EXPECT_TRUE (text.containsChar ('.')) << text;
        // The text is parsed as a double and then narrowed, so turtleNumber must write enough
        // digits for the narrowing to land on the very same float.
        EXPECT_EQ ((float) std::strtod (text.toRawUTF8(), nullptr), value) << text;
    }
}

//==============================================================================
namespace
{
/** A urid:map over a table, and options as hosts pass them. */
struct Options
{
    // Every URI seen so far, keyed to the URID it was given.
    std::map<std::string, LV2_URID> urids;
    // On first sight a URI gets the table's new size as its URID, so numbering starts at 1.
    // Because emplace keeps an existing entry, a repeated URI gets its old number back.
    LV2_URID_Map map{this, [] (LV2_URID_Map_Handle h, const char* uri)
                     {
                         auto& table = static_cast<Options*> (h)->urids;
                         return table.emplace (uri, (LV2_URID) table.size() + 1).first->second;
                     }};

    LV2_URID urid (const char* uri) { return map.map (this, uri); }
};
} // namespace

TEST (Lv2Format, BlockLengthIsReadByTypeAndSize)
{
    Options o;
    // The atom type URIDs come from the same map, so they agree with the keys the test maps below.
    const auto numbers = lv2::NumberTypes::map (o.map);
    const auto maxKey = o.urid ("http://lv2plug.in/ns/ext/buf-size#maxBlockLength");
    const auto nominalKey = o.urid ("http://lv2plug.in/ns/ext/buf-size#nominalBlockLength");

    const std::int32_t int4 = 512;
    // huge is 2^40 samples.
    const std::int64_t int8 = 8192, huge = std::int64_t (1) << 40, zero = 0;
    const float float4 = 256.0f, fraction = 100.5f;
    const double double8 = 128.0;
    const std::int16_t short2 = 64;

    struct Case
    {
        const char* what;
        LV2_URID key, type;
        std::uint32_t size;
        const void* value;
        int expected;
    };

    // The 8-byte Int row shows that the value is read by its stated size, not only by its type.
    // Every row expecting fallbackBlockLength is refused: too few bytes, a fractional float, zero,
    // 2^40 samples, or a Long given only 4 bytes.
    const Case cases[] = {
        {"Int of 4 bytes", maxKey, numbers.atomInt, 4, &int4, 512},
        {"Int of 8 bytes (Audacity 3.2)", maxKey, numbers.atomInt, 8, &int8, 8192},
        {"Long", maxKey, numbers.atomLong, 8, &int8, 8192},
        {"Float", maxKey, numbers.atomFloat, 4, &float4, 256},
        {"Double", maxKey, numbers.atomDouble, 8, &double8, 128},
        {"nominal only", nominalKey, numbers.atomInt, 4, &int4, 512},
        {"Int of 2 bytes", maxKey, numbers.atomInt, 2, &short2, lv2::fallbackBlockLength},
        {"Float with a fraction", maxKey, numbers.atomFloat, 4, &fraction, lv2::fallbackBlockLength},
        {"zero", maxKey, numbers.atomLong, 8, &zero, lv2::fallbackBlockLength},
        {"implausibly long", maxKey, numbers.atomLong, 8, &huge, lv2::fallbackBlockLength},
        {"Long claimed with 4 bytes", maxKey, numbers.atomLong, 4, &int4, lv2::fallbackBlockLength},
    };

    for (const auto& c : cases)
    {
        // The list ends with an all-zero entry holding a null value, which is where the reader
        // stops.
        const LV2_Options_Option options[] = {{LV2_OPTIONS_INSTANCE, 0, c.key, c.size, c.type, c.value},
                                              {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        EXPECT_EQ (lv2::blockLengthFromOptions (options, numbers, maxKey, nominalKey), c.expected) << c.what;
    }

    // No options at all also yields the fallback.
    EXPECT_EQ (lv2::blockLengthFromOptions (nullptr, numbers, maxKey, nominalKey), lv2::fallbackBlockLength);
}

//==============================================================================
TEST (Lv2Format, StateTextIsJucesBase64)
{
    // The fixed seed makes every run use the same bytes.
    juce::Random random (7);

    // Sizes 0, 7, …, 196 include the empty block and lengths with each remainder modulo 3, so
    // every base64 tail shape is covered.
    for (int size = 0; size < 200; size += 7)
    {
        juce::MemoryBlock block ((size_t) size);

        for (int i = 0; i < size; ++i)
            static_cast<char*> (block.getData())[i] = (char) random.nextInt (256);

        const auto text = lv2::encodeStateText (block);
        EXPECT_EQ (text, block.toBase64Encoding());

        juce::MemoryBlock decoded, byJuce;
        juce::String error;
        // Hosts hand the text back with its NUL.
        ASSERT_TRUE (lv2::decodeStateText (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, decoded, error)) << error;
        ASSERT_TRUE (byJuce.fromBase64Encoding (text));
        // JUCE compares two empty blocks with memcmp on null pointers, which UBSan stops at.
        auto same = [] (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
        { return a.getSize() == b.getSize() && (a.isEmpty() || a == b); };
        EXPECT_TRUE (same (decoded, block)) << "size " << size;
        EXPECT_TRUE (same (decoded, byJuce)) << "size " << size;
    }
}

TEST (Lv2Format, MalformedStateTextIsRefused)
{
    // Ten zero bytes give the well-formed text that the damaged cases below are cut from.
    juce::MemoryBlock block (10, true);
    const auto good = block.toBase64Encoding().toStdString(); // "10.............."

    // In the over-cap case, the body is the exact character count for that many bytes, 8 bits per
    // byte at 6 per character rounded up (10 bytes give (80+5)/6 = 14). So only the count itself
    // can cause the refusal.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"no count", ".AAAA"},
        {"no dot", "10"},
        {"a count only", "10."},
        {"one character short", good.substr (0, good.size() - 1)},
        {"one character more", good + "A"},
        {"a foreign character", good.substr (0, good.size() - 1) + "="},
        {"a space inside", good.substr (0, 5) + " " + good.substr (6)},
        {"a count past the cap", std::to_string (lv2::maxStateTextBytes + 1) + "." +
                                     std::string (((lv2::maxStateTextBytes + 1) * 8 + 5) / 6, 'A')},
        {"a count of eleven digits", "99999999999.AAAA"},
        {"a negative count", "-4.AAAAAA"},
    };

    for (const auto& [what, text] : cases)
    {
        // The nine bytes already in the block show that a refusal empties the output rather than
        // leaving stale data.
        juce::MemoryBlock decoded ("left over", 9);
        juce::String error;
        EXPECT_FALSE (lv2::decodeStateText (text.data(), text.size(), decoded, error)) << what;
        EXPECT_TRUE (error.isNotEmpty()) << what;
        EXPECT_EQ (decoded.getSize(), 0u) << what;
    }

    juce::MemoryBlock decoded;
    juce::String error;
    // The undamaged text still decodes, so each refusal above is due to its damage alone.
    EXPECT_TRUE (lv2::decodeStateText (good.data(), good.size(), decoded, error)) << error;
}

//==============================================================================
namespace
{
// Returns the first quoted string after ":StateString>", or an empty string when the key or either
// quote is missing.
juce::String stateTextIn (const juce::File& ttl)
{
    const auto text = ttl.loadFileAsString();
    const auto key = text.indexOf (":StateString>");
    const auto open = text.indexOfChar (key, '"');
    const auto close = text.indexOfChar (open + 1, '"');
    return key < 0 || open < 0 || close < 0 ? juce::String() : text.substring (open + 1, close);
}

// The seed, rate, block size and noise are all fixed, so two calls differ only in the state that
// is restored.
juce::AudioBuffer<float> renderWithState (const juce::MemoryBlock& block)
{
    RavokDistortionProcessor processor;
    processor.setRandomSeed (3);
    processor.prepareToPlay (48000.0, 512);
    EXPECT_TRUE (processor.restoreState (block.getData(), (int) block.getSize()));

    juce::AudioBuffer<float> all (2, 48000);
    juce::Random noise (11);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < all.getNumSamples(); ++i)
            all.setSample (ch, i, noise.nextFloat() - 0.5f);

    juce::MidiBuffer midi;

    for (int start = 0; start < all.getNumSamples(); start += 512)
    {
        // Each piece points into the channels of all at offset start, so processing writes the
        // result in place. The last piece is 384 samples, since 48000 − 93·512 = 384.
        juce::AudioBuffer<float> piece (all.getArrayOfWritePointers(), 2, start,
                                        std::min (512, all.getNumSamples() - start));
        processor.processBlock (piece, midi);
    }

    return all;
}
} // namespace

// The preset JUCE's LV2 client saved in an Ardour session decodes to the block JUCE decodes,
// restores, and plays what the same preset's saved state plays.
TEST (Lv2Format, StateSavedByJucesClientPlaysTheSame)
{
    const auto text = stateTextIn (juce::File (NEBRISK_TEST_DATA_DIR).getChildFile ("juce_lv2_state/state.ttl"));
    ASSERT_TRUE (text.isNotEmpty());

    juce::MemoryBlock ours, byJuce;
    juce::String error;
    // This length leaves out the NUL, so the decoder is shown to accept the text both with and
    // without its terminator.
    ASSERT_TRUE (lv2::decodeStateText (text.toRawUTF8(), text.getNumBytesAsUTF8(), ours, error)) << error;
    ASSERT_TRUE (byJuce.fromBase64Encoding (text));
    EXPECT_EQ (ours, byJuce);

    juce::MemoryBlock preset;
    ASSERT_TRUE (
        juce::File (NEBRISK_PRESETS_STATE_DIR).getChildFile ("rewind-and-brake.state").loadFileAsData (preset));

    // Both renders use the same seeds, so any difference comes from the restored state.
    const auto fromSession = renderWithState (ours);
    const auto fromPreset = renderWithState (preset);

    // The samples are compared for exact equality, not within a tolerance.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < fromSession.getNumSamples(); ++i)
            ASSERT_EQ (fromSession.getSample (ch, i), fromPreset.getSample (ch, i))
                << "channel " << ch << " sample " << i;
}
